// TimelineWnd Motion Graph drawing (the value axis, one curve per shown single-channel row, the
// active curve's keys) and Sequencer drawing (one bar row per visible layer, groups expanded).
#include "src/timelinewnd.h"

#include "lib_quro/animbool.h"
#include "lib_quro/animchannel.h"
#include "lib_quro/animval.h"
#include "lib_quro/animvec2.h"
#include "lib_quro/animvec3.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_graphics.h"
#include "rv_platform/rv_app.h"
#include "rv_widgets/rv_basewidget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// DrawString at the pen: any horizontal code other than 0 and 4 starts the text there, any vertical
// code other than 3 and 4 puts the baseline on it.
constexpr RV_textAlignment kFromPen = RV_Graphics::kAlignTop;

// Halves go away from zero on both sides, 2.5 to 3 and -2.5 to -3, so rounding is symmetric about
// zero.
int RoundHalfAway(double v)
{
    return static_cast<int>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
}

// Multiplies red, green and blue and keeps alpha. With factor 0.65 a channel of 200 becomes 130;
// the clamp makes a factor above 1 saturate at 255 instead of wrapping in the uint8_t cast.
rgb_color Scaled(const rgb_color& c, float factor)
{
    auto channel = [factor](uint8_t x) {
        return static_cast<uint8_t>(std::clamp(RoundHalfAway(x * factor), 0, 255));
    };
    return rgb_color{channel(c.r), channel(c.g), channel(c.b), c.a};
}

}  // namespace

// Writes color on each call, black when the id has no entry. The result is the shown flag, so
// false covers both an unlisted channel and a hidden one.
bool TimelineWnd::GetChannelColor(int id, rgb_color* color) const
{
    *color = RV_ColorOps::Black;
    for (const GraphChannel& entry : fGraphChannels) {
        if (entry.id == id) {
            *color = entry.color;
            return entry.shown;
        }
    }
    return false;
}

// Maps a displayed value to an image row. The value in the middle of the view is -fGraphCenter,
// and the factor 1.1 leaves a margin. With height 220, scale 10 and centre 0, k is -20, so 5 lands
// on row 10 and -5 on row 210. GraphGeometry computes the same k for the mouse code; change both
// together or clicks miss the drawn keys.
int TimelineWnd::GraphY(float value, int height) const
{
    const float k = (-0.5f * height) / (0.5f * fGraphScale * 1.1f);
    return RoundHalfAway((value + fGraphCenter) * k + height * 0.5);
}

void TimelineWnd::DrawCurveMode(RV_image* image, bool)
{
    QuroLayer* layer = fDoc ? fDoc->SelLayer() : nullptr;
    if (!layer || !image || !image->pixels)
        return;
    const int h = image->height;
    const int right = image->width - 1;
    int first = 0;
    int last = 0;
    VisibleFrameRange(&first, &last);
    const int fw = fFrameWidth;
    // The first visible frame sits one frame width in from the left edge: with first 10 and fw 8,
    // frame 10 is at x 8 and frame 12 at x 24.
    auto tick = [first, fw](int f) { return (f - first + 1) * fw; };

    RV_Graphics g(image);
    g.BeginDraw();
    g.SetFont(RV_App::gRegularFont);
    // Offsets from the middle of the view, not values. GraphY adds fGraphCenter back, so panning
    // leaves the lines in place and changes the labels: scale 10 and centre -3 give 3.00, 8.00,
    // -2.00, 5.50 and 0.50.
    const float lines[] = {0, fGraphScale / 2, -fGraphScale / 2, fGraphScale / 4, -fGraphScale / 4};
    for (float u : lines) {
        const int y = GraphY(u - fGraphCenter, h);
        char label[64];
        snprintf(label, sizeof label, "%0.2f", u - fGraphCenter);
        g.SetColor(Scaled(RV_ColorOps::WidgetShadow, 0.65f));
        g.MoveTo(2, y + 6);
        g.DrawString(label, kFromPen, kFromPen);
        g.SetColor(RV_ColorOps::WidgetFill);
        // Columns 0 to 31 are left to the label; an image too narrow for that gets no line rather
        // than an inverted rectangle.
        if (right >= 32)
            g.FillRect(RV_Rect(32, y, right, y));
    }

    const int o = layer->TotalTimingOffset();
    g.SetSmoothing(true);
    for (int i = 0; i < fRowCount; ++i) {
        rgb_color color;
        // GetChannelColor both filters out hidden curves and fills color for the drawing below.
        if (!IsChannelVisible(i) || !fRows[i].showsInGraph || !GetChannelColor(fRows[i].channelID, &color) ||
            fRows[i].subChannelCount != 1)
            continue;
        AnimChannel* channel = RowChannel(i, 0);
        if (!channel)
            continue;
        // Channels are read at timeline frame plus this shift, while x positions and key marks use
        // the plain timeline frame.
        const int s = RowShift(i);
        g.SetColor(color);
        float previous[3] = {0, 0, 0};
        for (int f = first; f <= last; ++f) {
            float values[3];
            const int n = PlotValues(channel, f + s, values);
            for (int c = 0; c < n; ++c) {
                // Single-value channels go through DisplayValue so angles can be plotted in
                // degrees; bool and vector values are plotted raw.
                const float v =
                    channel->ChannelType() == CHANNEL_VAL ? DisplayValue(i, values[c]) : values[c];
                // A segment needs a preceding sample, so the first frame just fills previous and
                // its initial zeros are not drawn.
                if (f > first) {
                    // Components of a vector share the row's colour and differ by pen width: 1 for
                    // x, 2 for y, 3 for z.
                    g.SetPenWidth(c + 1);
                    g.DrawLine(static_cast<float>(tick(f - 1)), static_cast<float>(GraphY(previous[c], h)),
                               static_cast<float>(tick(f)), static_cast<float>(GraphY(v, h)));
                }
                previous[c] = v;
            }
        }
        g.SetPenWidth(1);
        // Keys are drawn for the active curve alone. The count test also protects GetKeyWhen
        // below, which would otherwise get index -1.
        if (fRows[i].channelID != fGraphActiveID || channel->CountKeys() < 1)
            continue;
        // Converted back to timeline frames: a last key at channel frame 30 with a shift of 10
        // ends the scan at 20.
        const int lastKey = channel->GetKeyWhen(channel->CountKeys() - 1) - s;
        for (int f = first; f <= std::min(last, lastKey) && f < fFrameCapacity; ++f) {
            // The range test has to come before the fKeyMarks lookup, which f would index out of
            // bounds when negative.
            if (f < 0 || !(fKeyMarks[i][f] & kKeyBit))
                continue;
            float values[3];
            const int n = PlotValues(channel, f + s, values);
            for (int c = 0; c < n; ++c) {
                const float v =
                    channel->ChannelType() == CHANNEL_VAL ? DisplayValue(i, values[c]) : values[c];
                DrawCurveKey(&g, tick(f), GraphY(v, h), i, f, o);
            }
        }
    }
    g.SetSmoothing(false);
    g.EndDraw();
}

// ---------------------------------------------------------------------------------------------
// Sequencer
// ---------------------------------------------------------------------------------------------

void TimelineWnd::DrawSeqMode(RV_image* image, bool)
{
    // Cleared before the early return, so the row count is zero when nothing can be drawn.
    // DrawSeqLayer counts the rows again.
    fSeqRowCount = 0;
    if (!fDoc || !image || !image->pixels)
        return;
    RV_Graphics g(image);
    g.BeginDraw();
    RV_Point pen(0, -fRowScrollOffset);
    // Runs from the last index down, which puts the last layer in the top row. The pen is shared
    // by reference, so each drawn layer pushes the next one down; hidden layers take no row.
    for (int i = fDoc->CountLayers() - 1; i >= 0; --i) {
        QuroLayer* layer = fDoc->Layer(i);
        if (layer && layer->IsVisible())
            DrawSeqLayer(&g, layer, pen);
    }
    g.EndDraw();
}

// Draws one row at the pen, moves the pen down, then recurses into an expanded group, so children
// follow directly below their parent.
void TimelineWnd::DrawSeqLayer(RV_Graphics* g, QuroLayer* layer, RV_Point& pen)
{
    ++fSeqRowCount;
    int first = 0;
    int last = 0;
    VisibleFrameRange(&first, &last);
    const int fw = fFrameWidth;
    auto tick = [first, fw](int f) { return (f - first + 1) * fw; };
    const int o = layer->TotalTimingOffset();
    const int n = layer->LayerDuration();
    const int r = RV_BaseWidget::TinyCornerRadius();
    // Layer frame is timeline frame plus o, so layer frame 1 sits at 1 - o: an offset of -4 starts
    // the bar at timeline frame 5.
    RV_Rect bar(tick(1 - o), pen.y, 0, pen.y + fLayerRowHeight - 1);
    // A duration of 24 at 8 pixels per frame spans 23 * 8 = 184 pixels. A duration of zero or less
    // has no end, and the large count runs the bar far past the view.
    bar.right = bar.left + (n > 0 ? (n - 1) : 999999) * fw;
    const bool selected = layer == fDoc->SelLayer();
    const rgb_color fill = RV_ColorOps::WidgetFill;
    const rgb_color mid{static_cast<uint8_t>((fill.r + RV_ColorOps::WidgetShadow.r) / 2),
                        static_cast<uint8_t>((fill.g + RV_ColorOps::WidgetShadow.g) / 2),
                        static_cast<uint8_t>((fill.b + RV_ColorOps::WidgetShadow.b) / 2), 255};
    auto piece = [&](int left, int right) {
        const RV_Rect p(left, bar.top, right, bar.bottom);
        if (selected) {
            g->SetColor(RV_ColorOps::Selection);
            g->FillRoundedRect(p, r);
        } else {
            g->RoundedGradientFill(p, r, true, fill, mid);
        }
        g->SetColor(RV_ColorOps::WidgetOutline);
        g->FrameRoundedRect(p, r);
    };

    g->SetSmoothing(true);
    // Pieces where the visibility keys switch the layer on (sound-based pieces need decoded audio).
    AnimBool& vis = layer->fVisibility;
    const int keys = vis.CountKeys();
    // The loop below starts pieces at keys, so an open-ended layer that is already on at timeline
    // frame 0 needs this extra piece up to its first key.
    if (n == -1 && keys > 0 && vis.GetKeyWhen(0) != o && vis.GetValue(o))
        piece(tick(0), tick(vis.GetKeyWhen(0) - o));
    // Each key that switches on gives a piece up to the next key, the last one up to the end of
    // the bar. With offset 0 and keys 1 on, 10 off, 20 on, the pieces are 1 to 10 and 20 to
    // bar.right.
    for (int i = 0; i < keys; ++i) {
        const int when = vis.GetKeyWhen(i);
        if (!vis.GetValue(when))
            continue;
        piece(tick(when - o), i + 1 < keys ? tick(vis.GetKeyWhen(i + 1) - o) : bar.right);
    }
    g->SetSmoothing(false);

    // The green marker is centred one frame before the bar, on timeline frame -o, which is layer
    // frame 0.
    if (o != 0 && n == -1) {
        g->SetColor(0, 128, 0, 255);
        g->FillRect(RV_Rect(bar.left - fw - 2, bar.top + r, bar.left - fw + 2, bar.bottom - r));
    }

    // Keeps the name in view when the bar starts left of the visible range: bar.left -300 with fw
    // 8 gives x0 8 and text at 16.
    const int x0 = std::max(bar.left + 8, fw);
    if (selected) {
        g->SetFont(RV_App::gBoldFont);
        g->SetColor(RV_ColorOps::SelectedText);
    } else {
        g->SetFont(layer->IsRenderOnly() ? RV_App::gItalicFont : RV_App::gRegularFont);
        g->SetColor(layer->IsRenderOnly() || layer->IsEditOnly() ? RV_ColorOps::DisabledText
                                                                 : RV_ColorOps::Text);
    }
    g->DrawString(layer->Name(), RV_Rect(x0 + 8, bar.top, bar.right, bar.bottom), RV_Graphics::kAlignLeft,
                  RV_Graphics::kAlignCenter);
    // Has to happen before the recursion, or the first child would be drawn over this row.
    pen.y += fLayerRowHeight;

    if (!layer->IsGroupType())
        return;
    auto* group = dynamic_cast<GroupLayer*>(layer);
    if (!group || !group->IsExpanded())
        return;
    const bool ordered = group->IsLayerOrdered();
    for (int i = group->CountLayers() - 1; i >= 0; --i) {
        QuroLayer* child = ordered ? group->LayerByDepth(i) : group->Layer(i);
        if (child && child->IsVisible())
            DrawSeqLayer(g, child, pen);
    }
}
