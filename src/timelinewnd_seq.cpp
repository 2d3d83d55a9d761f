// TimelineWnd Sequencer drawing: one bar row per visible layer, groups expanded.
#include "src/timelinewnd.h"

#include "lib_quro/animbool.h"
#include "lib_quro/animstring.h"
#include "lib_quro/audiolayer.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "lib_quro/switchlayer.h"
#include "rv_base/rv_graphics.h"
#include "rv_movieio/rv_soundextractor.h"
#include "rv_platform/rv_app.h"
#include "rv_widgets/rv_basewidget.h"
#include "src/timelinewnd_round.h"

#include <algorithm>
#include <cstring>

namespace {

using timelinewnd_detail::RoundHalfAway;

// The icon of a layer type, or null for types without one.
const RV_image* TypeIcon(int type)
{
    // Indexed directly by the layer type, so the order of the names must follow the type numbers.
    // Slot 0 is filler; the range check below keeps it and anything past 10 from being read.
    static constexpr const char* kNames[] = {nullptr,       "mesh_type",   "image_type",    "group_type",
                                             "bone_type",   "switch_type", "particle_type", "note_type",
                                             "mesh3d_type", "audio_type",  "patch_type"};
    if (type < 1 || type > 10 || !RV_App::gApp)
        return nullptr;
    return RV_App::gApp->ResourceImage(kNames[type]);
}

// A multiple of the 8-pixel stripe period, so the stripes join without a break where two tiles
// meet.
constexpr int kMoverSize = 16;

// The x of a frame's left edge in the view, the first visible frame at one frame width in.
struct FrameTicks {
    int first, fw;
    // With first = 10 and fw = 8, frame 10 lies at x = 8 and frame 12 at x = 24. Frames before the
    // first visible one give 0 or less.
    int operator()(int f) const { return (f - first + 1) * fw; }
};

// Where a switch parent selects the layer by name, a span over the layer's bar.
void DrawSwitchSpans(RV_Graphics* g, QuroLayer* layer, const FrameTicks& tick, const RV_Rect& bar, int r)
{
    QuroLayer* parent = layer->Parent();
    auto* sw =
        parent && parent->LayerType() == QuroLayer::LT_SWITCH ? dynamic_cast<SwitchLayer*>(parent) : nullptr;
    if (!sw)
        return;
    AnimString* values = sw->SwitchValues();
    // The switch keys are in the parent's time, so the parent's offset, not the layer's own, turns
    // them into view frames.
    const int po = parent->TotalTimingOffset();
    const rgb_color sel = RV_ColorOps::Selection;
    // Green and blue change places, so the span stands out from a selected bar wherever those two
    // channels differ.
    const rgb_color span{sel.r, sel.b, sel.g, sel.a};
    const int keys = values->CountKeys();
    for (int i = 0; i < keys; ++i) {
        int a = values->GetKeyWhen(i);
        const bool hasNext = i + 1 < keys;
        // A key before frame 1 counts as starting at frame 1, unless the next key has taken over
        // by then. Keys at -5 and 1 skip the first; keys at -5 and 10 draw the first from frame 1.
        if (a < 1) {
            if (hasNext && values->GetKeyWhen(i + 1) <= 1)
                continue;
            a = 1;
        }
        const char* chosen = values->GetValue(a);
        if (!chosen || std::strcmp(chosen, layer->Name()) != 0)
            continue;
        // A value holds until the next key, and the last one runs to the end of the layer's bar.
        const int right = hasNext ? tick(values->GetKeyWhen(i + 1) - po) : bar.right;
        g->SetColor(span);
        g->FillRoundedRect(RV_Rect(tick(a - po), bar.top + 2, right, bar.bottom - 2), r);
    }
}

// The sound's level per visible frame, a bar centred on the row.
void DrawSoundLevel(RV_Graphics* g, AudioLayer* audio, RV_SoundExtractor* sound, int first, int last,
                    const FrameTicks& tick, const RV_Rect& bar, float secondsPerFrame)
{
    const int fw = tick.fw;
    const float rate = audio->PlaybackRate();
    const float peak = audio->MaxAmplitude();
    const int cy = (bar.top + bar.bottom) / 2;
    // A level equal to the peak reaches a little under half the row each way: a height of 21 gives
    // 10 pixels above and below the centre, so the bar stays inside its row.
    const double scale = bar.Height() / 2.1 / peak;
    const rgb_color a = RV_ColorOps::DisabledText;
    const rgb_color b = RV_ColorOps::WindowBackground;
    g->SetColor(static_cast<uint8_t>((a.r + b.r) / 2), static_cast<uint8_t>((a.g + b.g) / 2),
                static_cast<uint8_t>((a.b + b.b) / 2), 255);
    for (int f = first; f <= last; ++f) {
        const double t = static_cast<double>(audio->FrameToAudioTime(f - 1, secondsPerFrame)) * rate;
        const int h = RoundHalfAway(sound->GetRMSAmplitude(t, secondsPerFrame) * scale);
        if (h > 0)
            g->FillRect(RV_Rect(tick(f), cy - h, tick(f) + fw - 1, cy + h));
    }
}

// The layer's type icon and name at the bar's start, but never left of the first frame.
void DrawLayerLabel(RV_Graphics* g, QuroLayer* layer, const RV_Rect& bar, int rowTop, int rowHeight, int fw,
                    bool selected)
{
    // The first visible frame starts at x = fw. With bar.left = -200 and fw = 8 the label starts
    // at 8, so a bar scrolled off to the left still shows its name.
    const int x0 = std::max(bar.left + 8, fw);
    int textLeft = x0 + 8;
    if (const RV_image* icon = TypeIcon(layer->LayerType())) {
        g->BlitAlpha(icon, static_cast<float>(x0),
                     static_cast<float>(rowTop + rowHeight / 2 - icon->height / 2), false);
        textLeft += icon->width;
    }
    // Selection wins over the other styles. Otherwise render-only layers are italic and dimmed,
    // while edit-only layers are dimmed in the regular font.
    if (selected) {
        g->SetFont(RV_App::gBoldFont);
        g->SetColor(RV_ColorOps::SelectedText);
    } else {
        g->SetFont(layer->IsRenderOnly() ? RV_App::gItalicFont : RV_App::gRegularFont);
        g->SetColor(layer->IsRenderOnly() || layer->IsEditOnly() ? RV_ColorOps::DisabledText
                                                                 : RV_ColorOps::Text);
    }
    g->DrawString(layer->Name(), RV_Rect(textLeft, bar.top, bar.right, bar.bottom), RV_Graphics::kAlignLeft,
                  RV_Graphics::kAlignCenter);
}

}  // namespace

const RV_BaseImage& TimelineWnd::MoverImage()
{
    // Built on first use and kept in the member. A failed Initialize still returns the image, so
    // callers must test IsValid, as TileMover does.
    if (!fMoverImage.IsValid() && fMoverImage.Initialize(kMoverSize, kMoverSize, 32) == 0) {
        // Translucent white stripes, 3 of every 8 pixels, rising to the right.
        for (int y = 0; y < kMoverSize; ++y) {
            for (int x = 0; x < kMoverSize; ++x) {
                uint8_t* p = fMoverImage.PixelPtr(x, y);
                // x + y is constant along a diagonal, which makes the stripes slant. The first
                // byte holds the opacity, 110 on a stripe and 0 between.
                const bool stripe = (x + y) % 8 < 3;
                p[0] = stripe ? 110 : 0;
                p[1] = p[2] = p[3] = 255;
            }
        }
    }
    return fMoverImage;
}

void TimelineWnd::TileMover(RV_Graphics* g, RV_Rect r, int shift)
{
    // Clamping to the image first bounds the tiling loops, because an endless layer's piece can
    // reach far beyond the right edge.
    const RV_image* target = g->Image();
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, target->width - 1);
    r.bottom = std::min(r.bottom, target->height - 1);
    const RV_BaseImage& mover = MoverImage();
    // A piece wholly outside the image has crossed edges after the clamp and is dropped before any
    // clip is set.
    if (r.left > r.right || r.top > r.bottom || !mover.IsValid())
        return;
    g->SetClipRect(r);
    // The pattern's origin, moved left by whole tiles until it covers the rectangle.
    int x0 = r.left + shift;
    // With r.left = 100 and shift = 40, x0 goes from 140 back three tiles to 92. With shift = -40
    // the division gives -2, so x0 goes from 60 forward to 92. Moving by whole tiles keeps the
    // stripes in phase.
    x0 -= ((x0 - r.left) / kMoverSize + (x0 > r.left ? 1 : 0)) * kMoverSize;
    for (int y = r.top; y <= r.bottom; y += kMoverSize) {
        for (int x = x0; x <= r.right; x += kMoverSize)
            g->BlitAlpha(mover.Image(), static_cast<float>(x), static_cast<float>(y), false);
    }
    g->ClearClipRect();
}

void TimelineWnd::DrawSeqMode(RV_image* image, bool)
{
    // Reset ahead of the early return, so a call that draws nothing leaves no stale count.
    // DrawSeqLayer adds one for each row, children included.
    fSeqRowCount = 0;
    if (!fDoc || !image || !image->pixels)
        return;
    RV_Graphics g(image);
    g.BeginDraw();
    RV_Point pen(0, -fRowScrollOffset);
    // Layers are walked from the last to the first, so the highest index takes the top row.
    for (int i = fDoc->CountLayers() - 1; i >= 0; --i) {
        QuroLayer* layer = fDoc->Layer(i);
        if (layer && layer->IsVisible())
            DrawSeqLayer(&g, layer, pen);
    }
    g.EndDraw();
}

void TimelineWnd::DrawSeqLayer(RV_Graphics* g, QuroLayer* layer, RV_Point& pen)
{
    // The pen is shared by the whole recursion: each call draws one row at pen.y and moves it
    // down, which places the next layer or child below.
    ++fSeqRowCount;
    int first = 0;
    int last = 0;
    VisibleFrameRange(&first, &last);
    const int fw = fFrameWidth;
    const FrameTicks tick{first, fw};
    // View frame f is layer time f + o, so a key at time k is drawn at frame k - o. An offset of
    // -10 puts the layer's frame 1 at view frame 11.
    const int o = layer->TotalTimingOffset();
    const int n = layer->LayerDuration();
    const int r = RV_BaseWidget::TinyCornerRadius();
    const float fps = fDoc->Fps() > 0.0f ? fDoc->Fps() : 24.0f;
    const float secondsPerFrame = 1.0f / fps;
    RV_Rect bar(tick(1 - o), pen.y, 0, pen.y + fLayerRowHeight - 1);
    // A duration of 24 ends the bar 23 frame widths after its start. A duration of zero or less
    // gives a bar that runs on far past the view.
    bar.right = bar.left + (n > 0 ? (n - 1) : 999999) * fw;
    const bool selected = layer == fDoc->SelLayer();
    const rgb_color fill = RV_ColorOps::WidgetFill;
    const rgb_color mid{static_cast<uint8_t>((fill.r + RV_ColorOps::WidgetShadow.r) / 2),
                        static_cast<uint8_t>((fill.g + RV_ColorOps::WidgetShadow.g) / 2),
                        static_cast<uint8_t>((fill.b + RV_ColorOps::WidgetShadow.b) / 2), 255};
    const bool moving = fDraggingLayer && fDragLayer == layer && !fLayerUndoPending;
    // patternShift: where the mover pattern starts, from the inset piece's left edge (-r: the
    // piece's own left edge).
    auto piece = [&](int left, int right, int patternShift) {
        const RV_Rect p(left, bar.top, right, bar.bottom);
        if (selected) {
            g->SetColor(RV_ColorOps::Selection);
            g->FillRoundedRect(p, r);
            // The inset by the corner radius keeps the square-edged stripes inside the rounded
            // outline.
            if (moving)
                TileMover(g, RV_Rect(p.left + r, p.top + r, p.right - r, p.bottom - r), patternShift);
        } else {
            g->RoundedGradientFill(p, r, true, fill, mid);
        }
        g->SetColor(RV_ColorOps::WidgetOutline);
        g->FrameRoundedRect(p, r);
    };

    g->SetSmoothing(true);
    AnimBool& vis = layer->fVisibility;
    auto* audio = layer->IsAudioType() ? dynamic_cast<AudioLayer*>(layer) : nullptr;
    RV_SoundExtractor* sound = audio ? audio->AudioData() : nullptr;
    if (sound) {
        // Pieces where the sound plays; runs cut by the view's edges end outside it.
        const double duration = sound->Duration();
        auto time = [&](int f) { return static_cast<double>(audio->FrameToAudioTime(f, secondsPerFrame)); };
        const double before = time(first - 1);
        // A sound already under way before the first visible frame starts as running. The tiny
        // negative tolerance lets a start time rounded just below zero count as zero.
        bool running = before >= -0.000001 && before < duration;
        int start = first - 4;
        for (int f = first; f <= last; ++f) {
            const double t = time(f);
            const bool on = vis.GetValue(f + o);
            if (!running && t >= -0.000001 && t < duration && on) {
                running = true;
                start = f;
            } else if (running && (t > duration || !on)) {
                running = false;
                piece(tick(start), tick(f), -r);
            }
        }
        if (running)
            piece(tick(start), tick(last + 4), -r);
    } else {
        // Pieces where the visibility keys switch the layer on.
        const int keys = vis.CountKeys();
        // View frame 0 is layer time o. If the layer is visible there and its first key lies
        // elsewhere, this piece fills the stretch up to that key, which the loop below would leave
        // out.
        if (n == -1 && keys > 0 && vis.GetKeyWhen(0) != o && vis.GetValue(o))
            piece(tick(0), tick(vis.GetKeyWhen(0) - o), -o * fw);
        for (int i = 0; i < keys; ++i) {
            const int when = vis.GetKeyWhen(i);
            if (!vis.GetValue(when))
                continue;
            // With no offset, keys on at 1, off at 20 and on at 40 give two pieces: frames 1 to
            // 20, and 40 to the bar's end.
            piece(tick(when - o), i + 1 < keys ? tick(vis.GetKeyWhen(i + 1) - o) : bar.right, -r);
        }
    }

    DrawSwitchSpans(g, layer, tick, bar, r);
    g->SetSmoothing(false);

    // The sound's level per frame (audio layers only; a movie's soundtrack shows none).
    if (sound && layer->LayerType() == QuroLayer::LT_AUDIO)
        DrawSoundLevel(g, audio, sound, first, last, tick, bar, secondsPerFrame);

    // The mark is centred one frame width left of the bar, at the layer's own frame 0, to show how
    // far the layer has been shifted.
    if (o != 0 && n == -1) {
        g->SetColor(0, 128, 0, 255);
        g->FillRect(RV_Rect(bar.left - fw - 2, bar.top + r, bar.left - fw + 2, bar.bottom - r));
    }

    // The label comes after the pieces, spans and levels so that they don't cover it.
    DrawLayerLabel(g, layer, bar, pen.y, fLayerRowHeight, fw, selected);
    pen.y += fLayerRowHeight;

    if (!layer->IsGroupType())
        return;
    auto* group = dynamic_cast<GroupLayer*>(layer);
    if (!group || !group->IsExpanded())
        return;
    const bool ordered = group->IsLayerOrdered();
    for (int i = group->CountLayers() - 1; i >= 0; --i) {
        // Children follow the same last-to-first order as top-level layers, by depth when the
        // group orders them and by index otherwise.
        QuroLayer* child = ordered ? group->LayerByDepth(i) : group->Layer(i);
        if (child && child->IsVisible())
            DrawSeqLayer(g, child, pen);
    }
}
