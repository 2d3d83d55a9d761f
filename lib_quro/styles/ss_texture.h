// SS_Texture (effect id 6): the older texture effect: an image file tiled at a fixed size or
// stretched over the shape's box, mapped through a 40 x 40 grid that bends with a parent skeleton.
// SS_TextureDlog edits it. The effect owns its path and its share of the cached texture and borrows
// every image it processes; the dialog owns its private copy and borrows the document's effect.
#pragma once

#include "lib_quro/m_shapestyles.h"
#include "lib_quro/styles/styledlog.h"
#include "rv_base/rv_path.h"
#include "rv_imageio/rv_cachedimage.h"

class SS_Texture : public M_ShapeStyle {
public:
    SS_Texture() {}

    int StyleID() const override { return 6; }
    bool Load(RV_IoStream* stream) override;
    void Save(RV_IoStream* stream) override;
    void Edit(rgb_color shapeColor, rgb_color backColor, float lineWidth, RV_Wnd* owner,
              QuroDoc* doc) override;
    void Process(const RV_image* image, RV_Rect bounds, const RV_image* scratch, QuroDoc* doc,
                 float scale) override;
    void Process2(XGraphics* g, const RV_image* image, RV_Rect bounds, RV_BBox box, const RV_image* scratch,
                  QuroDoc* doc, MeshLayer* layer, float scale, M_Shape* shape, bool rendering) override;

    // Loads the texture unless it is loaded; false when the path is empty or the file unreadable
    // (retried on the next call).
    bool NeedTexture();
    // The image freed, so the next render loads the path again.
    void ResetCache() { fImage.Free(); }

    RV_Path fPath;
    RV_CachedImage fImage;  // empty until first used
    int fFillMode = 0;      // 0 tile, 1 stretch
};

// The texture file (a button that opens the file dialog and then shows the file's name) and the
// fill mode (Tile or Stretch).
class SS_TextureDlog : public TextureStyleDlog<SS_Texture> {
public:
    static constexpr int kStretchCode = kOtherModeCode;

    SS_TextureDlog(RV_Wnd* owner, QuroDoc* doc, rgb_color shapeColor, rgb_color backColor, float lineWidth,
                   SS_Texture* docStyle);

    RV_RadioButton*& fStretch = fOtherMode;  // the Stretch button
};
