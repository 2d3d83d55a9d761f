// LayerPreview: a small view that shows a whole document rendered as it is exported, or one layer
// drawn as the editing view draws it without any editing decoration. Owns its drawing surface and
// scratch image; borrows the document and the layer, which the embedding dialog owns.
#pragma once

#include "lib_quro/xgraphics.h"
#include "rv_base/rv_baseimage.h"
#include "rv_platform/rv_view.h"

class QuroDoc;
class QuroLayer;

// Drawing (view pixels, y down): nothing before SetLayer; then the document's background with
// alpha 0, the document's frame 0 through the render manager (whole-document mode) or the layer
// in centred view mode (the view's height spans 2 units), and a frame in the widget outline colour.
class LayerPreview : public RV_View {
public:
    // Whole-document mode sets the document's frame size to the view's size when it draws: the
    // caller passes a document it owns for the preview.
    explicit LayerPreview(bool wholeDocument);
    ~LayerPreview() override;

    void Refresh() override;
    void InitBackground() override;
    void DrawMe();

    // Stores both and redraws; the layer is ignored in whole-document mode.
    void SetLayer(QuroDoc* doc, QuroLayer* layer);
    // Takes effect at the next redraw.
    void EnableAntialiasing(bool on) { fAntialiasing = on; }
    bool WholeDocument() const { return fWholeDocument; }

private:
    bool AttachSurface();

    bool fWholeDocument;
    QuroDoc* fDoc;      // borrows; null until SetLayer
    QuroLayer* fLayer;  // borrows
    bool fAntialiasing;
    XGraphics fGraphics;         // attached to the view's part of the window image
    RV_BaseImage fScratchImage;  // owns: 32-bit, the surface's size
    RV_image fViewPixels;        // descriptor of the view's pixels
};
