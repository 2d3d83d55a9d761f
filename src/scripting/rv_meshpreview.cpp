/*
 * Shows a private one-layer document inside a dialog and lets a script build shapes in its mesh.
 * The document has the view's size, and its drawing surface is attached again to the view's pixels
 * before each drawing, because the drawing goes straight into them. InitBackground also sizes the
 * layer's work image, so it has to come before the first useful Refresh or AutoZoom. CreateShape
 * and AutoZoom change only the mesh and the surface's view settings; a Refresh makes the result
 * visible.
 */
#include "src/scripting/rv_meshpreview.h"

#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_records.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_graphics.h"
#include "rv_base/rv_matrix.h"

#include <algorithm>

namespace {

constexpr unsigned kRvMeshpreviewPreviewFlags = FOLLOW_LEFT | FOLLOW_TOP;
constexpr int32_t kPreviewQuality = QuroLayer::QUALITY_QUICK_RENDER;
constexpr float kBezierTolerance = 2.0f;

// Same number of edges with the same curve and segment at every position.
bool SameEdges(const M_Shape* a, const M_Shape* b)
{
    // The comparison goes position by position, so the same edges in another order count as
    // different.
    if (a->GetNumEdges() != b->GetNumEdges())
        return false;
    for (int i = 0; i < a->GetNumEdges(); ++i) {
        int ca = -1, sa = -1, cb = -1, sb = -1;
        a->GetEdge(i, &ca, &sa);
        b->GetEdge(i, &cb, &sb);
        if (ca != cb || sa != sb)
            return false;
    }
    return true;
}

}  // namespace

RV_MeshPreview::RV_MeshPreview(int width, int height)
    : RV_View(kRvMeshpreviewPreviewFlags),
      fDoc(std::make_unique<QuroDoc>()),
      fLayer(new MeshLayer),
      fViewPixels(),
      fAttached(false)
{
    SetShape(width, height);
    fDoc->SetShape(width, height);
    // From here the document owns the layer; fLayer stays as a plain pointer and must not be
    // deleted separately.
    fDoc->AddLayer(fLayer, true);
}

// Members go in reverse order: the image, the surface, then the document with its layer.
RV_MeshPreview::~RV_MeshPreview() = default;

M_Mesh* RV_MeshPreview::Mesh()
{
    return fLayer ? fLayer->Mesh() : nullptr;
}

bool RV_MeshPreview::AttachSurface()
{
    RV_image* image = ViewImage();
    if (!image || !image->pixels || image->width <= 0 || image->height <= 0)
        return false;
    // The surface keeps working on this description after the call, so it is copied into a member
    // that lives as long as the surface.
    fViewPixels = *image;
    fAttached = fGraphics.AttachToImage(&fViewPixels) == 0;
    return fAttached;
}

void RV_MeshPreview::InitBackground()
{
    if (AttachSurface()) {
        // The work image is made again only when its size or depth no longer fits, so repeated
        // calls at one size keep it.
        if (fImage.Width() != fGraphics.Width() || fImage.Height() != fGraphics.Height() ||
            fImage.PixelBits() != 32)
            fImage.Initialize(fGraphics.Width(), fGraphics.Height(), 32);
        Draw();
    }
    RV_View::InitBackground();
}

void RV_MeshPreview::Refresh()
{
    if (AttachSurface())
        Draw();
    RV_View::Refresh();
}

void RV_MeshPreview::Draw()
{
    if (!fAttached || !fImage.IsValid())
        return;
    fGraphics.Clear(QuroGlobals::BackCol);
    // The quality setting is global and shared with other drawing, so it is replaced only for this
    // layer and put back afterwards.
    const int32_t savedFlags = QuroGlobals::QualityFlags;
    QuroGlobals::QualityFlags = kPreviewQuality;
    fGraphics.SetViewMode(RV_viewMode::kCentred);
    fGraphics.BeginDraw();
    fGraphics.SetBezierTolerance(kBezierTolerance);
    QuroLayerDrawMode mode;
    mode.fType = kDrawPlain;
    QuroDrawStatus status;
    status.fStatus = 0;
    status.fValue = -1.0f;
    fLayer->DrawMe(fDoc.get(), &fGraphics, fImage.Image(), &mode, nullptr, &status, nullptr);
    fGraphics.EndDraw();
    QuroGlobals::QualityFlags = savedFlags;
    // The frame comes after EndDraw and through the view's own graphics, so it lies on top of the
    // layer and ignores the zoom and offset.
    if (RV_Graphics* g = ViewGraphics()) {
        g->SetColor(RV_ColorOps::WidgetOutline);
        g->FrameRect(Bounds());
    }
}

void RV_MeshPreview::AutoZoom()
{
    if (!fAttached)
        return;
    fGraphics.SetViewRotation(0.0f);
    const float aspect = static_cast<float>(fDoc->Width()) / static_cast<float>(fDoc->Height());
    RV_Vector2 lo(-aspect, -1.0f);
    RV_Vector2 hi(aspect, 1.0f);
    M_Mesh* mesh = Mesh();
    // One point has no extent to fit, so the box stays the document frame: for 200 x 100 pixels
    // that is -2 to 2 across and -1 to 1 up.
    if (mesh->GetNumPoints() >= 2) {
        RV_Matrix worldFromLayer;
        fLayer->GetFullTransform(fDoc->CurFrame(), &worldFromLayer, fDoc.get());
        // The box starts inside out, so the first point sets all four sides.
        lo.Set(1000000.0f, 1000000.0f);
        hi.Set(-1000000.0f, -1000000.0f);
        for (int i = 0; i < mesh->GetNumPoints(); ++i) {
            RV_Vector2 p = mesh->GetPoint(i)->fPos;
            worldFromLayer.Transform(p);
            lo.Set(std::min(lo.x, p.x), std::min(lo.y, p.y));
            hi.Set(std::max(hi.x, p.x), std::max(hi.y, p.y));
        }
    }
    // The offset brings the box's centre to the origin; hx and hy below are then half its width
    // and height.
    const RV_Vector2 offset(-(lo.x + hi.x) / 2.0f, -(lo.y + hi.y) / 2.0f);
    const float hx = hi.x + offset.x;
    const float hy = hi.y + offset.y;
    float zoom = 0.9f;
    // A box without width or height, such as points on one horizontal line, would divide by zero
    // and keeps 0.9.
    if (hx != 0.0f && hy != 0.0f) {
        const float surfaceAspect =
            static_cast<float>(fGraphics.Width()) / static_cast<float>(fGraphics.Height());
        // The tighter direction decides, with a tenth left as margin. On a 200 x 100 surface, a
        // box from (0, 0) to (1, 0.5) has hx 0.5 and hy 0.25, so the zoom is 0.9 * min(4, 4) =
        // 3.6. Very large boxes stop at 0.01.
        zoom = std::max(0.9f * std::min(surfaceAspect / hx, 1.0f / hy), 0.01f);
    }
    fGraphics.SetViewOffset(offset.x, offset.y);
    fGraphics.SetViewZoom(zoom);
}

bool RV_MeshPreview::CreateShape(bool filled)
{
    M_Mesh* mesh = Mesh();
    if (!mesh)
        return false;
    // Dead ends are evaluated before the loops that read them; the closing call with false is
    // reached whether or not a shape is made.
    mesh->EvaluateDeadEnds(true);
    int count = 0;
    for (int c = 0; c < mesh->GetNumCurves(); ++c) {
        const M_Curve* curve = mesh->GetCurve(c);
        for (int s = 0; s < curve->GetNumSegments(); ++s) {
            if (curve->IsSegmentSelected(s) && !(filled && curve->IsSegmentDeadEnd(s)))
                ++count;
        }
    }
    bool added = false;
    // The count only decides whether a shape is made: two usable segments cannot enclose a fill,
    // while an outline needs just one. The loop below adds the selected dead-end segments too.
    if (count > 0 && !(filled && count <= 2)) {
        auto shape = std::make_unique<M_Shape>(0);
        if (M_Shape* properties = QuroGlobals::NewShapeProperties)
            shape->CopyStyleProperties(properties);
        shape->SetCurFrame(0);
        shape->fHasFill = filled;
        shape->fHasOutline = true;
        for (int c = 0; c < mesh->GetNumCurves(); ++c) {
            const M_Curve* curve = mesh->GetCurve(c);
            for (int s = 0; s < curve->GetNumSegments(); ++s) {
                if (curve->IsSegmentSelected(s))
                    shape->AddEdge(c, s, curve->GetPoint(s)->fDeadEnd ? M_Shape::kEdgeDeadEnd : 0);
            }
        }
        for (int i = 0; i < mesh->GetNumShapes(); ++i)
            mesh->GetShape(i)->fSelected = false;
        // A filled shape with the same edges is reused, as the document's shape creation does.
        M_Shape* same = nullptr;
        // An outline request also finds a filled shape with its edges and selects that one instead
        // of adding a second.
        for (int i = 0; i < mesh->GetNumShapes() && !same; ++i) {
            M_Shape* existing = mesh->GetShape(i);
            if (existing->fHasFill && SameEdges(existing, shape.get()))
                same = existing;
        }
        if (same) {
            same->fSelected = true;
        } else {
            // The mesh takes over the new shape; when an existing one is reused, the unused
            // candidate is freed on return.
            mesh->AddShape(shape.release());
        }
        added = true;
    }
    mesh->EvaluateDeadEnds(false);
    return added;
}

RV_MeshPreview* WF_MeshPreview(int width, int height)
{
    return new RV_MeshPreview(width, height);
}
