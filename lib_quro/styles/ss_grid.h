// SS_EffectGrid: the deformable grid the gradient with stops and the image texture draw through:
// 1.15 times the shape's box in layer units, cut into cells of about 6 (rendering) or 16 (editing)
// pixels, each corner bent by a parent skeleton when bones move the layer and mapped to a rasteriser
// vertex; and the effect area of the scratch under the shape's rectangle, combined into the canvas at
// the end. Borrows the drawing context, the scratch image, the layer and its skeleton.
#pragma once

#include "lib_quro/m_shapestyles.h"
#include "rv_base/rv_matrix.h"
#include "rv_base/rv_raster.h"

class M_Skeleton;

// Whether one of the bone tools is current, so that bones bend artwork at frame 0 too.
bool SS_BoneToolCurrent(const QuroDoc* doc);

class SS_EffectGrid {
public:
    // How the effect area goes into the canvas: painted where the canvas has coverage (editing),
    // blended keeping the canvas alpha, or written with the smaller of both alphas.
    enum Combine { kOnCoverage, kBlend, kMinAlpha };

    // Pushes g's transform and sets up the grid; false (nothing pushed) when the scratch has no part
    // under bounds. copyCanvas: the effect area starts as the canvas under bounds, else transparent.
    bool Begin(XGraphics* g, const RV_image* scratch, RV_Rect bounds, RV_BBox box, QuroDoc* doc,
               MeshLayer* layer, bool rendering, bool copyCanvas);
    // Pops g's transform and combines the effect area within the canvas.
    void End(Combine how);

    // A rasteriser bound to the scratch at the canvas's size (vertices are in canvas view units).
    void BindRaster(RV_Raster* raster) const;
    // The undeformed layer point at grid fractions (a, b): a from left to right, b from top down.
    RV_Vector2 Point(float a, float b) const;
    // p bent (when bones do), mapped to a whole pixel and written as a vertex's position; the other
    // slots cleared, weight and shade 1. False when p cannot be shown (behind the eye).
    bool Vertex(RV_Vector2 p, float* vertex) const;

    int Columns() const { return fColumns; }
    int Rows() const { return fRows; }
    float Cx() const { return fCx; }
    float Cy() const { return fCy; }

private:
    XGraphics* fG = nullptr;  // borrows
    const RV_image* fScratch = nullptr;
    RV_image fCanvas{};
    RV_Rect fBounds;
    float fCx = 0.0f, fCy = 0.0f, fW = 0.0f, fH = 0.0f;
    int fColumns = 1, fRows = 1;
    M_Skeleton* fSkeleton = nullptr;  // borrows; null when bones do not bend the layer
    RV_Matrix fParentFromLayer, fLayerFromParent;
};
