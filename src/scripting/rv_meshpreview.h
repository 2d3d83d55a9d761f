// RV_MeshPreview: a view of script dialogs that draws a vector mesh of its own, which a script fills
// with points and curves and turns into shapes. Owns its document (which owns the one vector
// layer), its document drawing surface and the layer's 32-bit drawing image.
#pragma once

#include "lib_quro/xgraphics.h"
#include "rv_base/rv_baseimage.h"
#include "rv_platform/rv_view.h"

#include <memory>

class M_Mesh;
class MeshLayer;
class QuroDoc;

class RV_MeshPreview : public RV_View {
public:
    // The view and its document both width x height pixels; an empty vector layer added to the
    // document at its current frame.
    RV_MeshPreview(int width, int height);
    ~RV_MeshPreview() override;

    M_Mesh* Mesh();
    QuroDoc* Doc() const { return fDoc.get(); }
    XGraphics* Surface() { return &fGraphics; }

    // View rotation 0, offset and zoom that fit the mesh's transformed points (the document frame
    // with fewer than two points); nothing before the view has been shown. No redraw.
    void AutoZoom();
    // A shape from the selected segments (for a filled one only those without dead ends, at least
    // three); true when the mesh gained a shape or a filled shape with the same edges was selected.
    bool CreateShape(bool filled);

    // Draws, then puts the view on the screen.
    void Refresh() override;
    // Attaches the surface to the view's pixels, sizes the drawing image to it, and draws.
    void InitBackground() override;

private:
    bool AttachSurface();
    // The background colour, the layer as plain drawing at quick-render display quality, the
    // widget-outline frame. Nothing without a surface.
    void Draw();

    std::unique_ptr<QuroDoc> fDoc;  // owns; owns fLayer
    MeshLayer* fLayer;              // borrows from fDoc
    XGraphics fGraphics;            // attached to fViewPixels
    RV_BaseImage fImage;            // the layer's 32-bit drawing image, the surface's size
    RV_image fViewPixels;           // the view's part of the layer image (shares its pixels)
    bool fAttached;
};

// The script factory: a new preview of the size, following its container's left and top edges.
RV_MeshPreview* WF_MeshPreview(int width, int height);
