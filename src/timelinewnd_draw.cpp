// TimelineWnd drawing: the frame ruler, the onion strip, the key area with its seconds grid and
// current-frame line, the Channels mode rows with their key marks, and the name column.
//
//   DrawMe(quick)
//     ruler (clipped to the playback strip on a quick step), ranges, marks, ticks, onion strip
//     key area background + seconds grid ....... skipped on a quick forward step
//     QuickColumn .............................. quick only: the old line erased from fBackImage
//     current-frame line
//     mode content (DrawStandardMode) .......... skipped on a quick forward step
//     name column .............................. full draws only
#include "src/timelinewnd.h"

#include "lib_quro/animbool.h"
#include "lib_quro/animchannel.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_colorvector.h"
#include "rv_base/rv_font.h"
#include "rv_base/rv_graphics.h"
#include "rv_platform/rv_app.h"
#include "rv_widgets/rv_scrollbar.h"
#include "src/timeline_keyimages.h"
#include "src/timelinewnd_round.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

using timelinewnd_detail::RoundHalfAway;

// Weighted mean of two colours on red, green and blue as floats; the alpha is the first colour's.
rgb_color Mix(const rgb_color& a, float wa, const rgb_color& b, float wb)
{
    const float sum = wa + wb;
    auto channel = [&](uint8_t x, uint8_t y) {
        // The weights need not sum to 1. Mixing 255 and 0 with weights 1 and 4 gives 0.2, which is
        // 51.
        const float v = (x / 255.0f * wa + y / 255.0f * wb) / sum;
        return static_cast<uint8_t>(std::clamp(RoundHalfAway(v * 255.0f), 0, 255));
    };
    return rgb_color{channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), a.a};
}

// Multiplies red, green and blue and keeps the alpha. Factor 0.65 turns 200 into 130; the clamp
// keeps larger factors from wrapping in the byte.
rgb_color TimelinewndDrawScaled(const rgb_color& c, float factor)
{
    auto channel = [factor](uint8_t x) {
        return static_cast<uint8_t>(std::clamp(RoundHalfAway(x * factor), 0, 255));
    };
    return rgb_color{channel(c.r), channel(c.g), channel(c.b), c.a};
}

// The colour is taken by value, so changing its alpha leaves the shared palette colour as it was.
rgb_color WithAlpha(rgb_color c, uint8_t alpha)
{
    c.a = alpha;
    return c;
}

// Runs in view coordinates (inclusive ends).
void HRun(RV_Graphics* g, int x0, int x1, int y)
{
    // Callers may give the ends in either order: the cycle arrow in DrawCurveKey runs left or
    // right depending on where its target lies.
    if (x1 < x0)
        std::swap(x0, x1);
    g->FillRect(RV_Rect(x0, y, x1, y));
}

void VRun(RV_Graphics* g, int x, int y0, int y1)
{
    if (y1 < y0)
        std::swap(y0, y1);
    g->FillRect(RV_Rect(x, y0, x, y1));
}

void FillTriangle(RV_Graphics* g, RV_Vector2 a, RV_Vector2 b, RV_Vector2 c)
{
    // The caller's smoothing state is put back at the end, since the pixel runs drawn afterwards
    // share this graphics object.
    const bool smoothing = g->Smoothing();
    g->SetSmoothing(true);
    g->BeginShape();
    g->AddLine(a, b);
    g->AddLine(b, c);
    g->AddLine(c, a);
    g->EndShape();
    g->SetSmoothing(smoothing);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Ruler arithmetic
// ---------------------------------------------------------------------------------------------

int TimelineWnd::RulerLabelStep(int frameWidth)
{
    // Narrower frames get sparser labels: widths 8, 4, 2 and 1 give steps 6, 12, 24 and 48, which
    // keeps labels 48 pixels apart. The max guards against division by zero.
    return 6 * (8 / std::max(1, frameWidth));
}

double TimelineWnd::FirstSecondMark(int first, float fps)
{
    // Without a usable frame rate there are no seconds to count, so the first frame itself is
    // returned.
    if (fps <= 0)
        return first;
    // Rounds to the nearest whole second, then moves on one second if that lies before the range.
    // At 24 fps, first 30 gives 24 and then 48, while first 40 gives 48 at once. The mark stays a
    // double so a fractional rate keeps its exact position.
    double s = RoundHalfAway(first / fps) * static_cast<double>(fps);
    // The rounded mark is compared because that is the frame where the grid line gets drawn.
    if (RoundHalfAway(s) < first)
        s += fps;
    return s;
}

RV_String TimelineWnd::SecondsLabel(double mark, float fps, bool smpte)
{
    char text[48];
    if (smpte) {
        // The mark is turned into whole seconds before it is split. Mark 1800 at 24 fps is 75
        // seconds, shown as 00:01:15:00; the frame part is fixed at 00 because marks fall on full
        // seconds.
        const int n = fps > 0 ? RoundHalfAway(mark / fps) : 0;
        snprintf(text, sizeof text, "%02d:%02d:%02d:00", n / 3600, (n / 60) % 60, n % 60);
    } else {
        const int d = RoundHalfAway(mark);
        snprintf(text, sizeof text, "%d", fps > 0 ? RoundHalfAway(d / fps) : 0);
    }
    return RV_String(text);
}

int TimelineWnd::TickX(int frame, int first) const
{
    // The added 1 puts a frame's tick one frame width in from the left edge: at width 8 the first
    // visible frame sits at 8, not at 0. DrawStandardMode's tick repeats this rule and must stay
    // equal to it.
    return KeyframeRect().left + (frame - first + 1) * fFrameWidth;
}

// ---------------------------------------------------------------------------------------------
// Whole palette
// ---------------------------------------------------------------------------------------------

void TimelineWnd::DrawMe(bool quick)
{
    if (!fDoc)
        return;
    RV_Graphics* g = ViewGraphics();
    if (!g)
        return;
    int first = 0;
    int last = 0;
    VisibleFrameRange(&first, &last);
    // Just a quick step to a later frame can reuse the pixels on screen. A quick step backwards
    // repaints the background and the mode content like a full draw.
    const bool forward = quick && fFrame > fPrevFrame;
    const RV_Rect t = TimeRect();
    const RV_Rect k = KeyframeRect();

    if (forward) {
        // The strip spans the old and the new line with one frame to spare on each side. Stepping
        // from 10 to 11 at width 8 with first 0 clips 80 to 104, and the lines lie at 88 and 96.
        int left = k.left + (fPrevFrame - first) * fFrameWidth;
        int right = k.left + (fFrame - first + 2) * fFrameWidth;
        // The marker above the line reaches four pixels to each side, more than a frame of 1 or 2
        // pixels covers, so the strip is widened. At width 2 it starts 5 pixels left of the old
        // line.
        if (fFrameWidth < 3) {
            left -= 3;
            right += 3;
        }
        // Four pixels above the ruler's bottom is the top row of the current-frame marker, so the
        // strip takes in the whole marker.
        if (right >= left)
            g->SetClipRect(RV_Rect(left, t.bottom - 4, right, k.bottom));
    }
    DrawRuler(g, first, last, forward);
    if (!forward)
        DrawKeyAreaBackground(g, first, last);
    // Must run before the line below is drawn: it saves the pixels under the new position, and a
    // later call would save the red line itself.
    if (quick)
        QuickColumn(first, last);
    const int c = fDoc->CurFrame();
    // The line starts at the top of the onion strip and is left out when the current frame is
    // scrolled out of view.
    if (c >= first && c <= last) {
        g->SetColor(RV_ColorOps::Red);
        VRun(g, TickX(c, first), k.top - fOnionStripHeight, k.bottom);
    }
    if (!forward) {
        RV_Rect area(k.left, k.top + fHeaderHeight, k.right, k.bottom);
        // FillImage gets the rectangle with the view offset added. The mode routines then draw in
        // the image's own coordinates, where y 0 is the first row below the header.
        const RV_Vector2 offset = g->ViewOffset();
        area.OffsetBy(RoundHalfAway(offset.x), RoundHalfAway(offset.y));
        RV_image image;
        // An empty area is rejected before the call, and a result other than 0 skips the mode
        // content.
        if (area.right >= area.left && area.bottom >= area.top && g->FillImage(&image, area) == 0) {
            if (fMode == kChannelsMode)
                DrawStandardMode(&image, quick);
            else if (fMode == kGraphMode)
                DrawCurveMode(&image, quick);
            else
                DrawSeqMode(&image, quick);
        }
    }
    g->ClearClipRect();
    g->EndDraw();
    // Runs after EndDraw because the name column opens its own graphics object on the view's
    // image.
    if (!quick)
        DrawChannelColumn();
}

void TimelineWnd::DrawRuler(RV_Graphics* g, int first, int last, bool quickClip)
{
    const RV_Rect t = TimeRect();
    const RV_Rect k = KeyframeRect();
    const RV_Rect onion = OnionRect();
    const int fw = fFrameWidth;
    QuroLayer* layer = fDoc->SelLayer();
    // Document frame plus this offset gives the layer's frame; without a selected layer it is 0.
    const int o = layer ? layer->TotalTimingOffset() : 0;

    g->RoundedGradientFill(t, 0, true, RV_ColorOps::ButtonGradient1, RV_ColorOps::ButtonGradient2);
    g->SetColor(RV_ColorOps::WidgetShadow);
    HRun(g, t.left, t.right, t.top);
    HRun(g, t.left, t.right, t.bottom);

    const int start = fDoc->StartFrame();
    // Drawn just when the playback range overlaps the visible one. An end that lies outside is
    // replaced by the ruler's edge, so the band runs to the border.
    if (start <= last && fEndFrame >= first) {
        const int x0 = start < first ? t.left : TickX(start, first);
        const int x1 = fEndFrame > last ? t.right : TickX(fEndFrame, first);
        g->SetColor(WithAlpha(RV_ColorOps::Selection, 128));
        g->FillRect(RV_Rect(x0, t.top + 1, x1, t.bottom - 1));
    }
    (void)quickClip;

    // Keeps triangles and ovals near the ends of the range inside the ruler.
    g->SetClipRect(t);
    // The start and end triangles are shown just while no pose name is set, that is, while the
    // layer's main timeline is in use.
    if (layer && (!layer->CurrentPose() || !layer->CurrentPose()[0])) {
        const float mid = (t.top + t.bottom) / 2;
        g->SetColor(0, 128, 0, 255);
        // Layer frame 1 lies at document frame 1 - o: an offset of 5 puts the green triangle at
        // frame -4. The red one below marks the layer's last frame in the same way and points back
        // to the left.
        const float xs = static_cast<float>(TickX(1 - o, first));
        FillTriangle(g, RV_Vector2(xs, t.top + 1.0f), RV_Vector2(xs, t.bottom - 1.0f),
                     RV_Vector2(xs + fRulerHeight, mid));
        // A duration of 0 gets no end triangle.
        const int duration = layer->LayerDuration();
        if (duration > 0) {
            g->SetColor(128, 0, 0, 255);
            const float xe = static_cast<float>(TickX(duration - o, first));
            FillTriangle(g, RV_Vector2(xe, t.top + 1.0f), RV_Vector2(xe, t.bottom - 1.0f),
                         RV_Vector2(xe - fRulerHeight, mid));
        }
    }
    if (fShiftingLayer) {
        const int every = 12 * (8 / fw);
        const bool smoothing = g->Smoothing();
        g->SetSmoothing(true);
        g->SetColor(0, 128, 0, 255);
        const int half = fRulerHeight / 2;
        for (int f = first; f <= last; ++f) {
            // The dots sit on multiples of layer frames, so they travel with the layer while it is
            // shifted. At width 8 the spacing is 12, and offset 5 puts dots at frames 7 and 19.
            if ((f + o) % every != 0)
                continue;
            const int x = TickX(f, first);
            g->FillOval(RV_Rect(x - half + 5, t.top + 5, x - half + fRulerHeight - 1 - 5,
                                t.top + fRulerHeight - 1 - 5));
        }
        g->SetSmoothing(smoothing);
    }

    // The clip now reaches down to the bottom of the key area, because the onion strip is drawn
    // under it as well as the ruler marks.
    g->SetClipRect(RV_Rect(t.left, t.top, t.right, k.bottom));
    // A play start or end of 0 or less draws no mark.
    if (gPlayStart > 0 && gPlayStart >= first && gPlayStart <= last) {
        const int x = TickX(gPlayStart, first);
        g->SetColor(0, 255, 0, 192);
        g->FillRect(RV_Rect(x - fw / 2, t.top + 1, x + fw / 2, t.bottom - 1));
    }
    if (gPlayEnd > 0 && gPlayEnd >= first && gPlayEnd <= last) {
        const int x = TickX(gPlayEnd, first);
        g->SetColor(255, 0, 0, 192);
        g->FillRect(RV_Rect(x - fw / 2, t.top + 1, x + fw / 2, t.bottom - 1));
    }
    const int c = fDoc->CurFrame();
    if (c >= first && c <= last) {
        const int x = TickX(c, first);
        g->SetColor(RV_ColorOps::Red);
        // Four rows 3, 5, 7 and 9 pixels wide from the bottom up form a triangle that points down
        // at the current-frame line.
        for (int i = 1; i <= 4; ++i)
            HRun(g, x - i, x + i, t.bottom - i);
    }

    const int step = RulerLabelStep(fw);
    g->SetFont(RV_App::gRegularFont);
    for (int f = first; f <= last; ++f) {
        const int x = TickX(f, first);
        g->SetColor(RV_ColorOps::WidgetOutline);
        // Unlabelled frames get a short tick; those on a multiple of the step get a longer tick
        // and a number.
        if (f % step != 0) {
            VRun(g, x, t.bottom - 1, t.bottom);
            continue;
        }
        VRun(g, x, t.bottom - 3, t.bottom);
        char label[16];
        // 16 bytes hold any 32-bit frame number, with its sign and the terminator.
        snprintf(label, sizeof label, "%d", f);
        g->SetColor(f == 0 ? RV_ColorOps::Red : RV_ColorOps::Text);
        g->DrawString(label, RV_Rect(x - 16, t.top + 1, x + 16, t.bottom), RV_Graphics::kAlignCenter,
                      RV_Graphics::kAlignTop);
    }

    g->RoundedGradientFill(onion, 0, true, RV_ColorOps::ButtonGradient2, RV_ColorOps::ButtonGradient1);
    g->SetColor(RV_ColorOps::WidgetShadow);
    HRun(g, onion.left, onion.right, onion.bottom);
    for (int f = first; f <= last; ++f)
        VRun(g, TickX(f, first), onion.top + 6, onion.bottom - 6);
    g->SetColor(WithAlpha(RV_ColorOps::WidgetOutline, 128));
    // The smaller of the two limits ends the loop, so a larger gMaxOnions does not read past
    // kOnionSlots entries.
    for (int i = 0; i < gMaxOnions && i < kOnionSlots; ++i) {
        const int f = gOnionFrame[i];
        if (f < first || f > last)
            continue;
        const int x = TickX(f, first);
        // The inset leaves a gap between neighbouring onion frames: at width 8 the box covers x -
        // 3 to x + 3 and the next one starts at x + 5.
        g->FillRect(RV_Rect(x - fw / 2 + 1, onion.top + 2, x + fw / 2 - 1, onion.bottom - 2));
    }
}

void TimelineWnd::DrawKeyAreaBackground(RV_Graphics* g, int first, int last)
{
    const RV_Rect k = KeyframeRect();
    QuroLayer* layer = fDoc->SelLayer();
    const bool editingAction = layer && layer->CurrentPose() && layer->CurrentPose()[0];
    // A layer with a pose name set gets a different background, the same test that hides the start
    // and end triangles in the ruler.
    g->SetColor(editingAction ? RV_ColorOps::TextBackground : RV_ColorOps::WindowBackground);
    g->FillRect(k);
    if (fMode != kSequencerMode && layer) {
        const int o = layer->TotalTimingOffset();
        const rgb_color hidden = Mix(RV_ColorOps::Red, 1, RV_ColorOps::WindowBackground, 4);
        const rgb_color wave = Mix(RV_ColorOps::DisabledText, 1, RV_ColorOps::WindowBackground, 1);
        const int midY = k.top + k.Height() / 2;
        for (int f = first; f <= last; ++f) {
            // Each cell is placed around its tick, not between two ticks. At width 8 the first
            // cell covers 5 to 12 and its tick is at 8, so shading and sound level line up with
            // the key marks.
            const int left = k.left + (f - first) * fFrameWidth + fFrameWidth / 2 + 1;
            // The last cell is cut at the right edge of the key area.
            const int right = std::min(k.right, left + fFrameWidth - 1);
            if (right < left)
                continue;
            // Visibility is keyed by layer frame and needs the offset, while the sound levels
            // below are indexed by document frame and must not get it.
            if (!layer->fVisibility.GetValue(f + o)) {
                g->SetColor(hidden);
                g->FillRect(RV_Rect(left, k.top, right, k.bottom));
            }
            // The visible range can run past the stored levels, so the size is tested before the
            // element is read.
            if (fHasWaveform && f < static_cast<int>(fWaveform.size()) && fWaveform[f] > 0.000001f) {
                // The level is drawn the same height above and below the middle. The loudest
                // frame, 1 / 1.1, in an area 110 high gives 50 pixels each way and leaves about 5
                // free at the top and bottom.
                const int h = RoundHalfAway(fWaveform[f] * k.Height() / 2.0);
                g->SetColor(wave);
                g->FillRect(RV_Rect(left, midY - h, right, midY + h));
            }
        }
    }
    // Comes last so that the grid lines stay visible over hidden frames and sound levels.
    DrawSecondsGrid(g, first, last);
}

void TimelineWnd::DrawSecondsGrid(RV_Graphics* g, int first, int last)
{
    const float fps = fDoc->Fps();
    // A rate of 0 would leave the mark in the loop below standing still, and the loop would not
    // end.
    if (fps <= 0)
        return;
    const RV_Rect k = KeyframeRect();
    const rgb_color shade = TimelinewndDrawScaled(RV_ColorOps::WidgetShadow, 0.65f);
    g->SetFont(RV_App::gRegularFont);
    // The mark advances as a double and is rounded just for drawing, so a fractional rate does not
    // drift: 29.97 fps gives lines at frames 30 and 60.
    for (double s = FirstSecondMark(first, fps); s <= last; s += fps) {
        const int d = RoundHalfAway(s);
        const int x = TickX(d, first);
        g->SetColor(shade);
        // Lines start below the header, which holds the seconds labels.
        VRun(g, x, k.top + fHeaderHeight, k.bottom);
        g->SetColor(RV_ColorOps::WidgetFill);
        VRun(g, x + 1, k.top + fHeaderHeight, k.bottom);
        g->SetColor(shade);
        g->DrawString(SecondsLabel(s, fps, QuroGlobals::UseSMPTE),
                      RV_Rect(x - 8, k.top, x + 8, k.top + fHeaderHeight), RV_Graphics::kAlignCenter,
                      RV_Graphics::kAlignCenter);
    }
}

// The one-pixel column under the current-frame line: the old one put back, the new one saved.
void TimelineWnd::QuickColumn(int first, int last)
{
    RV_image* view = ViewImage();
    // The column is copied as four bytes per pixel, so another depth cannot use it.
    if (!view || view->depth != 32)
        return;
    const RV_Rect k = KeyframeRect();
    const int height = k.Height();
    if (height <= 0)
        return;
    // The buffer is one pixel wide and as high as the key area. When the height changes, the
    // stored column no longer fits and a zeroed one takes its place.
    if (fBackImage.Width() != 1 || fBackImage.Height() != height || fBackImage.PixelBits() != 32) {
        if (fBackImage.Initialize(1, height, 32) != 0)
            return;
        for (int y = 0; y < height; ++y)
            std::memset(fBackImage.RowPtr(y), 0, 4);
    }
    // The view image may start right of or below the view's top-left when the view is clipped.
    RV_Rect visible = Bounds();
    ClipToLayer(visible);
    const RV_Rect frame = LayerFrame();
    // Translates view coordinates into image coordinates. If the visible part starts 10 pixels
    // right of the frame, dx is -10 and view x 50 is image column 40.
    const int dx = frame.left - visible.left;
    const int dy = frame.top - visible.top;
    auto column = [&](int frameNumber, bool save) {
        const int x = TickX(frameNumber, first) + dx;
        // A column outside the image is skipped whole; rows outside are skipped one by one below,
        // so both copies stay inside the pixel buffer.
        if (x < 0 || x >= view->width)
            return;
        for (int y = 0; y < height; ++y) {
            const int vy = k.top + y + dy;
            if (vy < 0 || vy >= view->height)
                continue;
            uint8_t* pixel =
                view->pixels + static_cast<size_t>(vy) * view->rowBytes + static_cast<size_t>(x) * 4;
            uint8_t* saved = fBackImage.RowPtr(y);
            if (save)
                std::memcpy(saved, pixel, 4);
            else
                std::memcpy(pixel, saved, 4);
        }
    };
    // Putting the old column back has to come before the save, because one buffer serves both. On
    // a step backwards the background has just been repainted, so there is no old line to erase.
    if (fFrame > fPrevFrame && fPrevFrame >= first && fPrevFrame <= last)
        column(fPrevFrame, false);
    const int c = fDoc->CurFrame();
    if (c >= first && c <= last)
        column(c, true);
}

void TimelineWnd::DrawChannelColumn()
{
    RV_image* view = ViewImage();
    if (!view)
        return;
    RV_Rect names = ChannelRect();
    RV_Rect visible = Bounds();
    ClipToLayer(visible);
    const RV_Rect frame = LayerFrame();
    // Moves the column from view to image coordinates, as in QuickColumn, before the clamps below
    // cut it to the image.
    names.OffsetBy(frame.left - visible.left, frame.top - visible.top);
    names.left = std::max(names.left, 0);
    names.top = std::max(names.top, 0);
    // The rectangle's edges are inclusive, so the last valid ones are width - 1 and height - 1.
    names.right = std::min(names.right, view->width - 1);
    names.bottom = std::min(names.bottom, view->height - 1);
    if (names.right < names.left || names.bottom < names.top)
        return;
    RV_image sub;
    RV_BaseImage holder;
    const int bytes = view->pixelBytes;
    // The sub-image points into the view's own pixels, so nothing has to be copied back. It keeps
    // the view's rowBytes, since a step down must cross a full view row and not just the column's
    // width.
    sub.pixels = view->pixels + static_cast<size_t>(names.top) * view->rowBytes +
                 static_cast<size_t>(names.left) * bytes;
    sub.width = names.Width();
    sub.height = names.Height();
    sub.depth = view->depth;
    sub.pixelBytes = view->pixelBytes;
    sub.rowBytes = view->rowBytes;
    RV_Graphics g(&sub);
    g.BeginDraw();
    g.Clear(RV_ColorOps::WindowBackground);
    // In sequencer mode the column stays blank after the clear.
    if (fMode != kSequencerMode) {
        // This walk must advance exactly like the one in DrawStandardMode: same scroll offset,
        // hidden rows skipped, one extra row after a separator. Otherwise names and key rows drift
        // apart.
        int y = -fRowScrollOffset;
        for (int i = 0; i < fRowCount; ++i) {
            if (!IsChannelVisible(i))
                continue;
            if (fMode == kGraphMode && !fRows[i].showsInGraph) {
                // A row left out of the graph takes no height itself, but its separator still
                // leaves the gap between groups.
                if (fRows[i].separatorAfter)
                    y += kRowHeight;
                continue;
            }
            if (fMode == kGraphMode) {
                for (const GraphChannel& entry : fGraphChannels) {
                    // Just a curve that is switched on gets a colour patch behind its icon; the
                    // active one also gets a black and a white frame.
                    if (entry.id != fRows[i].channelID || !entry.shown)
                        continue;
                    g.SetColor(entry.color);
                    g.FillRect(RV_Rect(0, y, 23, y + 16));
                    if (entry.id == fGraphActiveID) {
                        g.SetColor(RV_ColorOps::Black);
                        g.FrameRect(RV_Rect(0, y, 23, y + 16));
                        g.SetColor(RV_ColorOps::White);
                        g.FrameRect(RV_Rect(1, y + 1, 22, y + 15));
                    }
                    break;
                }
            }
            if (fRows[i].icon)
                g.BlitAlpha(fRows[i].icon, 0, static_cast<float>(y), false);
            y += kRowHeight;
            if (fRows[i].separatorAfter)
                y += kRowHeight;
        }
    }
    g.EndDraw();
}

// ---------------------------------------------------------------------------------------------
// Channels mode
// ---------------------------------------------------------------------------------------------

void TimelineWnd::DrawStandardMode(RV_image* image, bool quick)
{
    (void)quick;
    QuroLayer* layer = fDoc ? fDoc->SelLayer() : nullptr;
    if (!layer || !image || !image->pixels)
        return;
    const int o = layer->TotalTimingOffset();
    int first = 0;
    int last = 0;
    VisibleFrameRange(&first, &last);
    const int fw = fFrameWidth;
    const int right = image->width - 1;
    RV_Graphics g(image);
    g.BeginDraw();
    // The same positions as TickX without the key area's left edge, because the image starts
    // there.
    auto tick = [first, fw](int f) { return (f - first + 1) * fw; };
    auto bar = [&g](int xa, int xb, int y, const rgb_color& colour) {
        // A background row above and below sets the two-pixel bar off from the sound levels and
        // shading behind it.
        g.SetColor(RV_ColorOps::WindowBackground);
        HRun(&g, xa, xb, y - 1);
        HRun(&g, xa, xb, y + 2);
        g.SetColor(colour);
        HRun(&g, xa, xb, y);
        HRun(&g, xa, xb, y + 1);
    };
    // The x where bars begin: the tick of frame 1 while frame 0 or 1 is the first visible,
    // otherwise the left edge. At width 8 that is 16, 8 or 0.
    const int x0 = first == 0 ? 2 * fw : first == 1 ? fw : 0;
    int top = -fRowScrollOffset;
    for (int i = 0; i < fRowCount; ++i) {
        if (!IsChannelVisible(i))
            continue;
        const QuroLayerChannel& info = fRows[i];
        const int y = top + 8;
        if (info.drawSwitchBar) {
            AnimBool* flag = nullptr;
            // The first boolean sub-channel drives the bar. The type test is what permits the
            // static_cast.
            for (int j = 0; j < info.subChannelCount && !flag; ++j) {
                AnimChannel* channel = layer->Channel(i, j, fDoc);
                if (channel && channel->ChannelType() == CHANNEL_BOOL)
                    flag = static_cast<AnimBool*>(channel);
            }
            if (flag) {
                const rgb_color colour =
                    info.switchBarGreen ? rgb_color{152, 203, 102, 255} : RV_ColorOps::WidgetShadow;
                // Starts at frame 1 to match x0, so frame 0 does not open a run.
                const int f0 = first == 0 ? 1 : first;
                // -1 means no run is open. With first 1 and width 8, a flag on for frames 3 to 5
                // opens at 3 and closes at 6, which draws a bar from 24 to 48.
                int runStart = -1;
                for (int f = f0; f <= last; ++f) {
                    const bool on = flag->GetValue(f + o);
                    if (on && runStart < 0)
                        runStart = f;
                    if (!on && runStart >= 0) {
                        // A run that is already on at the first tested frame starts at x0, so it
                        // reaches the left edge and does not appear to begin in view.
                        bar(runStart == f0 ? x0 : tick(runStart), tick(f), y, colour);
                        runStart = -1;
                    }
                }
                // A run still open after the loop is closed at the last visible frame; without
                // this it would not be drawn.
                if (runStart >= 0)
                    bar(runStart == f0 ? x0 : tick(runStart), tick(last), y, colour);
            }
        } else {
            // Rows without a switch get an unbroken line over the whole width.
            bar(x0, right, y,
                info.selectionBased ? rgb_color{223, 153, 153, 255} : RV_ColorOps::WidgetShadow);
        }
        // The capacity bound keeps the index inside the row's marks when the view shows more
        // frames. Keys are drawn after the bar so that they lie on top of it.
        for (int f = first; f <= last && f < fFrameCapacity; ++f) {
            if (fKeyMarks[i][f] & kKeyBit)
                DrawCurveKey(&g, tick(f), y, i, f, o);
        }
        top += info.separatorAfter ? 2 * kRowHeight : kRowHeight;
    }
    g.EndDraw();
}

void TimelineWnd::DrawCurveKey(RV_Graphics* g, int x, int y, int row, int frame, int offset)
{
    const uint8_t m = KeyMark(row, frame);
    const int fw = fFrameWidth;
    // Camera rows are keyed by document frame, so the layer's offset must not be added for them.
    const int s = IsCameraRow(fRows[row].channelID) ? 0 : offset;
    const bool selected = (m & kSelectedBit) != 0;
    if (m & kCycleBit) {
        const int e = KeyExtent(row, frame);
        // An extent is either the target's document frame or, at -10000 and below, a layer frame k
        // stored as -10000 - k. At frame 30, extent 20 goes back 10 frames. With s 5, -10012 gives
        // 30 + 5 - 12 = 23, so the arrow ends at document frame 7, which is layer frame 12.
        const int n = e <= -10000 ? e + frame + s + 10000 : frame - e;
        const int gx = x - n * fw;
        // An arrow that does not lead left of its key is drawn in a paler red.
        g->SetColor(gx < x ? RV_ColorOps::Red : Mix(RV_ColorOps::Red, 1, RV_ColorOps::WindowBackground, 3));
        HRun(g, gx, x + 1, y - 6);
        HRun(g, gx, x + 1, y - 5);
        VRun(g, x, y - 4, y);
        VRun(g, x + 1, y - 4, y);
        VRun(g, gx, y - 4, y + 1);
        VRun(g, gx + 1, y - 4, y + 1);
        // Three rows 8, 6 and 4 pixels wide make the arrowhead that points down at the target
        // frame.
        HRun(g, gx - 3, gx + 4, y - 2);
        HRun(g, gx - 2, gx + 3, y - 1);
        HRun(g, gx - 1, gx + 2, y);
    }
    if (m & kReferenceBit) {
        const int e = KeyExtent(row, frame);
        // The box runs from the key to the frame where the pose ends, one frame width per frame.
        const RV_Rect box(x, y - 6, x + (e - frame) * fw, y + 7);
        g->SetColor(WithAlpha(RV_ColorOps::Red, 64));
        // The fill is inset so its translucent red does not lie under the outline. When the extent
        // equals the key's frame there is no inside, and it is skipped.
        if (box.right - 1 >= box.left + 1)
            g->FillRect(RV_Rect(box.left + 1, box.top + 1, box.right - 1, box.bottom - 1));
        g->SetColor(RV_ColorOps::Red);
        HRun(g, box.left, box.right, box.top);
        HRun(g, box.left, box.right, box.bottom);
        VRun(g, box.left, box.top, box.bottom);
        VRun(g, box.right, box.top, box.bottom);
        QuroLayer* layer = fDoc ? fDoc->SelLayer() : nullptr;
        const char* name = nullptr;
        if (layer) {
            for (AnimChannel* channel : layer->EntryChannels(row, fDoc)) {
                // A row can hold several channels; the first one with a pose key on this frame and
                // a non-null name supplies the label. The key's val1, rounded, is the index handed
                // to PoseName.
                if (channel->GetKeyInterpMode(frame + s) != INTERP_POSE)
                    continue;
                InterpSetting interp;
                channel->GetKeyInterp(frame + s, interp);
                name = channel->PoseName(AnimChannel::RoundToInt(interp.val1));
                if (name)
                    break;
            }
        }
        if (name && name[0]) {
            RV_Rect text = box;
            // The text starts one frame in, past the key image drawn later, and the clip cuts a
            // long name at the box.
            text.left += fw;
            g->SetClipRect(box);
            g->SetFont(RV_App::gItalicFont);
            g->SetColor(RV_ColorOps::Red);
            g->DrawString(name, text, RV_Graphics::kAlignLeft, RV_Graphics::kAlignCenter);
            g->ClearClipRect();
        }
        if (e > frame) {
            const int r = box.right;
            g->SetColor(RV_ColorOps::Red);
            // Five columns that grow from 2 to 10 pixels away from the right edge form an
            // arrowhead pointing right.
            for (int i = 1; i <= 5; ++i)
                VRun(g, r - i, y - (i - 1), y + i);
        }
    }
    if (m & (kCycleBit | kReferenceBit)) {
        // Cycle and pose keys use their image at any frame width. A key with both bits shows the
        // cycle image.
        const RV_image* image = KeyframeImage((m & kCycleBit) ? INTERP_CYCLE : INTERP_POSE, selected);
        g->BlitAlpha(image, static_cast<float>(x - 3), static_cast<float>(y - 4), false);
        return;
    }
    // The other key images are used just at a frame width of 8. Other widths get the oval below,
    // which scales with the frame but shows selection alone, not the interpolation mode.
    if (fw == 8) {
        g->BlitAlpha(KeyframeImage(KeyInterp(row, frame), selected), static_cast<float>(x - 3),
                     static_cast<float>(y - 3), false);
        return;
    }
    const bool smoothing = g->Smoothing();
    const float tolerance = g->BezierTolerance();
    g->SetSmoothing(true);
    g->SetBezierTolerance(1);
    // The oval is one frame wide and placed around the tick: at width 4 it runs from x - 1 to x +
    // 3.
    const RV_Rect oval(x + 1 - fw / 2, y - 3, x + 1 - fw / 2 + fw, y + 5);
    g->SetColor(selected ? rgb_color{255, 0, 0, 255} : rgb_color{154, 175, 194, 255});
    g->FillOval(oval);
    g->SetColor(23, 47, 90, 255);
    g->FrameOval(oval);
    // Both settings go back to what they were, as the same graphics object draws the remaining
    // rows.
    g->SetSmoothing(smoothing);
    g->SetBezierTolerance(tolerance);
}

// ---------------------------------------------------------------------------------------------
// Key images
// ---------------------------------------------------------------------------------------------

const RV_image* TimelineWnd::KeyframeImage(int mode, bool selected) const
{
    int kind = kKeySmooth;
    switch (mode) {
        case INTERP_LINEAR:
            kind = kKeyLinear;
            break;
        case INTERP_EASE:
            kind = kKeyEase;
            break;
        case INTERP_STEP:
            kind = kKeyStep;
            break;
        case INTERP_NOISY:
            kind = kKeyNoisy;
            break;
        case INTERP_CYCLE:
            kind = kKeyCycle;
            break;
        case INTERP_POSE:
            kind = kKeyReference;
            break;
        case INTERP_EASE_IN:
            kind = kKeyEaseIn;
            break;
        case INTERP_EASE_OUT:
            kind = kKeyEaseOut;
            break;
        // Smooth keys and modes without an image of their own both get the smooth image, so the
        // index below stays valid.
        default:
            kind = kKeySmooth;
            break;
    }
    // Images are stored in pairs, plain at kind * 2 and selected right after it. LoadKeyImages
    // fills the array in the same layout, so the two must change together.
    return fKeyImages[kind * 2 + (selected ? 1 : 0)].Image();
}

void TimelineWnd::LoadKeyImages()
{
    // Draws both states of each key kind once into the array, so that drawing a key later is just
    // a blit.
    for (int kind = 0; kind < kKeyKindCount; ++kind) {
        DrawTimelineKeyImage(&fKeyImages[kind * 2], kind, false);
        DrawTimelineKeyImage(&fKeyImages[kind * 2 + 1], kind, true);
    }
    DrawTimelineZoomImage(&fZoomImages[0], false);
    DrawTimelineZoomImage(&fZoomImages[1], true);
}
