// SS_Sketchy (effect id 7): rounds and thickens an outline: alpha blurred, then sharpened through a
// level table; colours stay. SS_SketchyDlog edits it. The effect owns its setting and borrows
// images; the level table is shared by the class and built once. The dialog owns its private copy
// and borrows the document's effect.
#pragma once

#include "lib_quro/m_shapestyles.h"
#include "lib_quro/styles/styledlog.h"

#include <cstdint>
#include <mutex>

class SS_Sketchy : public M_ShapeStyle {
public:
    SS_Sketchy();

    int StyleID() const override { return 7; }
    bool Load(RV_IoStream* stream) override;
    void Save(RV_IoStream* stream) override;
    void Edit(rgb_color shapeColor, rgb_color backColor, float lineWidth, RV_Wnd* owner,
              QuroDoc* doc) override;
    void Process(const RV_image* image, RV_Rect bounds, const RV_image* scratch, QuroDoc* doc,
                 float scale) override;

    float fRadius = 0.004166667f;  // blur radius, fraction of the document height

    // Alpha up to 56 -> 0, from 120 on -> 255.
    static uint8_t fLevelTable[256];
    static std::once_flag fLevelTableInit;
};

// The blur radius, copied member by member.
class SS_SketchyDlog : public StyleDlog {
public:
    SS_SketchyDlog(RV_Wnd* owner, QuroDoc* doc, rgb_color shapeColor, rgb_color backColor, float lineWidth,
                   SS_Sketchy* docStyle);

    void AddControls(RV_LayoutView* layout) override;
    void UpdateData(bool store) override;
    // Radius 1 to 8 document pixels.
    bool ValidateData() override;
    void ApplyStyle() override;

    SS_Sketchy* fDocStyle;  // borrows
    SS_Sketchy fStyleCopy;
    RV_TextControl* fRadius = nullptr;
};
