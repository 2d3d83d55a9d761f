// TimelineWnd Motion Graph drawing: the value axis, one curve per shown single-channel row, the
// active curve's keys.
#include "src/timelinewnd.h"

#include "lib_quro/animchannel.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_graphics.h"
#include "rv_platform/rv_app.h"
#include "src/timelinewnd_round.h"

#include <algorithm>
#include <cstdio>

namespace {

using timelinewnd_detail::RoundHalfAway;

// DrawString at the pen: any horizontal code other than 0 and 4 starts the text there, any vertical
// code other than 3 and 4 puts the baseline on it.
constexpr RV_textAlignment kFromPen = RV_Graphics::kAlignTop;

// Each colour channel is multiplied, rounded and held to 0–255, so a factor above 1 cannot wrap
// the byte; alpha passes through. At 0.65 a channel of 200 becomes 130.
rgb_color TimelinewndGraphScaled(const rgb_color& c, float factor)
{
    auto channel = [factor](uint8_t x) {
        return static_cast<uint8_t>(std::clamp(RoundHalfAway(x * factor), 0, 255));
    };
    return rgb_color{channel(c.r), channel(c.g), channel(c.b), c.a};
}

}  // namespace

// The result says whether the channel is shown, not whether it was found: a hidden entry still
// fills in its colour but returns false. An unknown id gives black and false.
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

// Larger values lie higher, and the value at mid-height is -fGraphCenter. The 1.1 leaves a margin
// above and below the fGraphScale range. With height 220, scale 2 and centre 0, value 1 maps to y
// 10 and value -1 to y 210. fGraphScale must not be zero.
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
    // A frame's x is the right edge of its cell: with first 10 and width 8, frame 10 is at 8 and
    // frame 12 at 24.
    auto tick = [first, fw](int f) { return (f - first + 1) * fw; };

    RV_Graphics g(image);
    g.BeginDraw();
    g.SetFont(RV_App::gRegularFont);
    const float lines[] = {0, fGraphScale / 2, -fGraphScale / 2, fGraphScale / 4, -fGraphScale / 4};
    for (float u : lines) {
        // GraphY adds fGraphCenter back, so the five lines stay at fixed heights while their
        // labels change as the centre moves.
        const int y = GraphY(u - fGraphCenter, h);
        char label[64];
        snprintf(label, sizeof label, "%0.2f", u - fGraphCenter);
        g.SetColor(TimelinewndGraphScaled(RV_ColorOps::WidgetShadow, 0.65f));
        g.MoveTo(2, y + 6);
        g.DrawString(label, kFromPen, kFromPen);
        g.SetColor(RV_ColorOps::WidgetFill);
        if (right >= 32)
            g.FillRect(RV_Rect(32, y, right, y));
    }

    const int o = layer->TotalTimingOffset();
    g.SetSmoothing(true);
    for (int i = 0; i < fRowCount; ++i) {
        rgb_color color;
        // GetChannelColor also fills in the colour used below. Rows with several sub-channels draw
        // no curve, so sub-channel 0 is the whole row from here on.
        if (!IsChannelVisible(i) || !fRows[i].showsInGraph || !GetChannelColor(fRows[i].channelID, &color) ||
            fRows[i].subChannelCount != 1)
            continue;
        AnimChannel* channel = RowChannel(i, 0);
        if (!channel)
            continue;
        const int s = RowShift(i);
        g.SetColor(color);
        float previous[3] = {0, 0, 0};
        for (int f = first; f <= last; ++f) {
            float values[3];
            const int n = PlotValues(channel, f + s, values);
            for (int c = 0; c < n; ++c) {
                const float v =
                    channel->ChannelType() == CHANNEL_VAL ? DisplayValue(i, values[c]) : values[c];
                // The first visible frame only fills previous, since a segment needs two points.
                if (f > first) {
                    // Pen width tells the components of a vector apart: 1 for the first, 2 for the
                    // second, 3 for the third.
                    g.SetPenWidth(c + 1);
                    g.DrawLine(static_cast<float>(tick(f - 1)), static_cast<float>(GraphY(previous[c], h)),
                               static_cast<float>(tick(f)), static_cast<float>(GraphY(v, h)));
                }
                previous[c] = v;
            }
        }
        g.SetPenWidth(1);
        if (fRows[i].channelID != fGraphActiveID || channel->CountKeys() < 1)
            continue;
        // The last key's time is brought back to timeline frames, so the scan can stop there
        // instead of running to the edge of the view.
        const int lastKey = channel->GetKeyWhen(channel->CountKeys() - 1) - s;
        for (int f = first; f <= std::min(last, lastKey) && f < fFrameCapacity; ++f) {
            if (f < 0 || !(fKeyMarks[i][f] & kKeyBit))
                continue;
            float values[3];
            const int n = PlotValues(channel, f + s, values);
            for (int c = 0; c < n; ++c) {
                // This must match the conversion used for the curve, or the keys would sit off
                // their line.
                const float v =
                    channel->ChannelType() == CHANNEL_VAL ? DisplayValue(i, values[c]) : values[c];
                DrawCurveKey(&g, tick(f), GraphY(v, h), i, f, o);
            }
        }
    }
    g.SetSmoothing(false);
    g.EndDraw();
}
