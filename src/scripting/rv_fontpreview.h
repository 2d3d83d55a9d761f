// RV_FontPreview: a view of script dialogs (and the Insert Text dialog) that draws a sample text in
// a font named as the text builder's font table lists it. Owns its two texts; opens the font for
// each drawing and closes it again.
#pragma once

#include "rv_base/rv_colorvector.h"
#include "rv_base/rv_string.h"
#include "rv_platform/rv_view.h"

class RV_Graphics;

class RV_FontPreview : public RV_View {
public:
    RV_FontPreview(int width, int height);

    // Null stores an empty text; neither redraws.
    void SetFontName(const char* name);
    void SetPreviewText(const char* text);
    const RV_String& FontName() const { return fFontName; }
    const RV_String& PreviewText() const { return fPreviewText; }

    // Draws, then puts the view on the screen.
    void Refresh() override;
    void InitBackground() override;

    // The text colour: the new-shape properties' fill colour (their own style, overridden by an
    // inherited style that defines a fill the own style does not, the second winning), else the
    // default fill colour.
    static rgb_color TextColour();

private:
    // Background (white for a dark text colour, black for a light one), the text at half the view
    // height, centred, and the widget-outline frame. Nothing when the view has no surface.
    void Draw();

    RV_String fPreviewText;
    RV_String fFontName;
};

// The script factory: a new preview of the size, following its container's left and top edges.
RV_FontPreview* WF_FontPreview(int width, int height);
