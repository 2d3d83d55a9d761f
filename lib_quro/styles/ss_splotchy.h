// SS_Splotchy (effect id 1): mottles a shape's colour with turbulence-warped smooth noise, anchored
// to the shape's bounds; SS_SplotchyDlog edits it. The effect owns its settings and borrows every
// image it processes; the dialog owns its private copy and borrows the document's effect and its
// controls.
#pragma once

#include "lib_quro/m_shapestyles.h"
#include "lib_quro/styles/styledlog.h"

class SS_Splotchy : public M_ShapeStyle {
public:
    SS_Splotchy() {}

    int StyleID() const override { return 1; }
    bool Load(RV_IoStream* stream) override;
    void Save(RV_IoStream* stream) override;
    void Edit(rgb_color shapeColor, rgb_color backColor, float lineWidth, RV_Wnd* owner,
              QuroDoc* doc) override;
    void Process(const RV_image* image, RV_Rect bounds, const RV_image* scratch, QuroDoc* doc,
                 float scale) override;

    int fMagnitude = 24;         // noise amplitude in colour levels
    float fScale = 0.13333334f;  // blotch size, fraction of the document height
    bool fMonochrome = true;     // vary only the brightness
};

// Magnitude, blotch size and monochrome, copied member by member.
class SS_SplotchyDlog : public StyleDlog {
public:
    SS_SplotchyDlog(RV_Wnd* owner, QuroDoc* doc, rgb_color shapeColor, rgb_color backColor, float lineWidth,
                    SS_Splotchy* docStyle);

    void AddControls(RV_LayoutView* layout) override;
    void UpdateData(bool store) override;
    // Magnitude 1 to 128 levels, scale 1 to 256 document pixels.
    bool ValidateData() override;
    void ApplyStyle() override;

    SS_Splotchy* fDocStyle;  // borrows
    SS_Splotchy fStyleCopy;
    RV_TextControl* fMagnitude = nullptr;
    RV_TextControl* fScale = nullptr;
    RV_CheckBox* fMonochrome = nullptr;
};
