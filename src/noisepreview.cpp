/*
 * Draws one frame of a small sample shape, filled and then stroked, with the noise settings read
 * afresh from the dialog at each drawn tick. A tick takes the window lock, advances the phase,
 * reads the settings, paints and releases the lock. Fill and strokes share amplitude and
 * wavelength but have separate switches, so noise is turned on and off around each of them. The
 * phase in fCounter carries over between ticks.
 */
#include "src/noisepreview.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_graphics.h"
#include "rv_base/rv_vector.h"
#include "rv_platform/rv_wnd.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/layerdlog.h"

#include <algorithm>

namespace {

// The noise boxes and fields of the dialog, by position.
enum { kNoisyOutlines, kNoisyFills, kAnimated };
enum { kOffset, kScale, kLines };

constexpr int kLockTimeoutMs = 10;

bool NoisepreviewChecked(RV_CheckBox* box)
{
    return box && box->Value();
}

int Clamped(RV_TextControl* field, int lo, int hi)
{
    // A missing field counts as the lower bound; with a range of 1 to 16, an entry of 40 gives 16.
    return std::clamp(field ? field->IntValue() : lo, lo, hi);
}

// A closed rounded outline of radius 0.625 around the centre: four cubic quarter arcs.
void Segments(RV_Vector2 segments[4][4])
{
    static const float kPoints[4][4][2] = {
        {{-0.5f, 0.0f}, {-0.5f, 0.3f}, {-0.3f, 0.5f}, {0.0f, 0.5f}},
        {{-0.5f, 0.0f}, {-0.5f, -0.3f}, {-0.3f, -0.5f}, {0.0f, -0.5f}},
        {{0.5f, 0.0f}, {0.5f, 0.3f}, {0.3f, 0.5f}, {0.0f, 0.5f}},
        {{0.5f, 0.0f}, {0.5f, -0.3f}, {0.3f, -0.5f}, {0.0f, -0.5f}},
    };
    for (int s = 0; s < 4; ++s)
        for (int p = 0; p < 4; ++p)
            segments[s][p].Set(kPoints[s][p][0] * 1.25f, kPoints[s][p][1] * 1.25f);
}

}  // namespace

NoisePreview::NoisePreview(LayerDlog* dialog, float fps)
    : RV_AnimatedWidget(fps, true, true, false, 3), fDialog(dialog)
{
    SetShape(kWidth, kHeight);
    SetPreferredSize(kWidth, kHeight);
}

void NoisePreview::DrawFrame(RV_Graphics* g, int, float, float)
{
    if (!fDialog)
        return;
    // Outside a window there is no lock to take and no other thread drawing.
    RV_Wnd* wnd = fDialog->Window();
    // Giving up here skips the whole tick, so the phase does not move. Past this point nothing may
    // return before the Unlock at the end, or the window would stay locked.
    if (wnd && !wnd->Lock(kLockTimeoutMs))
        return;
    const bool outlines = NoisepreviewChecked(fDialog->NoiseBox(kNoisyOutlines));
    const bool fills = NoisepreviewChecked(fDialog->NoiseBox(kNoisyFills));
    // With animation on, 1023 steps to 1024 and the next tick goes to 0. With it off the phase is
    // held at 0, so the first animated frame uses 1.
    if (!NoisepreviewChecked(fDialog->NoiseBox(kAnimated)))
        fCounter = 0;
    else if (++fCounter > kPhaseEnd)
        fCounter = 0;
    const int amplitude = Clamped(fDialog->NoiseField(kOffset), 1, 1024);
    const int wavelength = Clamped(fDialog->NoiseField(kScale), 1, 1024);
    // Without noise, further strokes would land exactly on the first, so one is enough.
    const int lines = outlines ? Clamped(fDialog->NoiseField(kLines), 1, 16) : 1;

    if (g) {
        RV_Vector2 segments[4][4];
        Segments(segments);
        const RV_Point size = Shape();
        g->SetColor(RV_ColorOps::TextBackground);
        g->FillRect(RV_Rect(0, 0, size.x - 1, size.y - 1));

        g->SetViewMode(RV_viewMode::kCentred);
        g->BeginDraw();
        g->SetBezierTolerance(2.0f);
        g->SetSmoothing(true);
        if (fills)
            g->EnableBezierNoise(amplitude, wavelength, fCounter);
        g->SetColor(RV_ColorOps::Selection);
        g->BeginShape();
        for (RV_Vector2* segment : segments)
            g->AddBezier(segment);
        g->EndShape();
        // Left on, the fill's noise would also bend the strokes below when the outlines box is
        // off.
        g->DisableBezierNoise();
        g->SetColor(RV_ColorOps::Text);
        for (int i = 0; i < lines; ++i) {
            // Each stroke runs 7 phases ahead of the one before, which makes the outlines differ:
            // at phase 10, three lines use 10, 17 and 24.
            if (outlines)
                g->EnableBezierNoise(amplitude, wavelength, fCounter + 7 * i);
            for (RV_Vector2* segment : segments)
                g->DrawBezier(segment);
            g->DisableBezierNoise();
        }
        g->EndDraw();
        g->SetSmoothing(false);
        // The border is given in pixels, so the centred view mode has to be left first.
        g->SetViewMode(RV_viewMode::kPixels);
        g->BeginDraw();
        g->SetColor(RV_ColorOps::WidgetOutline);
        g->FrameRect(Bounds());
        g->EndDraw();
        fLastLines = lines;
    }
    if (wnd)
        wnd->Unlock();
}
