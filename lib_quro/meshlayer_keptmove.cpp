// MeshLayer: what the editing view's held drag of every point asks of the layer when it moves the
// picture it kept of it by whole pixels instead of drawing it (QuroView::MoveLayerPicture): whether
// that picture stands for a draw now, and the point markers and origin axis drawn apart over it;
// and what a pan asks before it moves the artwork it kept (ArtworkMovesWhole).
#include "lib_quro/meshlayer.h"

#include "lib_quro/meshlayer_drawshared.h"
#include "lib_quro/meshlayer_viewcache.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/xgraphics.h"

bool MeshLayer::ArtworkMovesWhole(MeshLayerViewCaches* caches, uint64_t drag)
{
    if (!HeldMoveMay(caches, drag))
        return false;
    return CacheFor(caches)->PlainArtwork(fMesh, drag, fSpans);
}

bool MeshLayer::KeptPictureStands(QuroDoc* doc, XGraphics* g, const QuroLayerDrawMode& mode, int32_t* x,
                                  int32_t* y)
{
    if (!doc || !g || !HeldMoveMay(mode.fViewCaches, mode.fRigid))
        return false;
    MeshLayerViewCache* cache = CacheFor(mode.fViewCaches);
    if (!cache->KeptPictureMay(fMesh, mode.fRigid, fSpans))
        return false;
    // The layer at the frame, as DrawMe takes it.
    fMesh.PurgeCurveLengths();
    fMesh.CacheProfileCurves(doc);
    SetCurFrameFromDoc(doc);
    // Where each shape and line may draw now, for the edge bands drawn apart at each move.
    std::vector<RV_Rect> unused;
    if (!EditDamage(doc, g, mode.fViewCaches, &unused) || !cache->HasBoundsFor(fMesh))
        return false;
    g->Push();
    RV_Matrix parentFromLayer;
    GetLayerTransform(doc->CurFrame(), &parentFromLayer, doc);
    g->ApplyMatrix(parentFromLayer);
    const uint32_t drawMode = g->DrawMode();
    const bool stands = cache->KeptPictureStands(fMesh, mode.fRigid, g, drawMode, &fSpans, x, y);
    g->Pop();
    return stands;
}

bool MeshLayer::KeptPictureMoved(QuroDoc* doc, XGraphics* g, const QuroLayerDrawMode& mode, int32_t* x,
                                 int32_t* y, std::vector<RV_Rect>* marks, RV_BBox* selected)
{
    if (!doc || !g || !HeldMoveMay(mode.fViewCaches, mode.fRigid))
        return false;
    MeshLayerViewCache* cache = CacheFor(mode.fViewCaches);
    // The points at the frame, where the drag keyed them.
    SetCurFrameFromDoc(doc);
    g->Push();
    RV_Matrix parentFromLayer;
    GetLayerTransform(doc->CurFrame(), &parentFromLayer, doc);
    g->ApplyMatrix(parentFromLayer);
    const bool still = cache->KeptPictureStill(fMesh, mode.fRigid, fSpans, g, x, y, marks, selected);
    g->Pop();
    // Every shape moves along with the picture, its outline not worked out again.
    if (still)
        fCounts.movedShapes += fMesh.GetNumShapes();
    return still;
}

void MeshLayer::DrawOverlayPoints(QuroDoc* doc, XGraphics* g, QuroDrawStatus* status,
                                  MeshLayerViewCaches* caches, const std::vector<RV_Rect>* region)
{
    if (!g || !ConstructionCurvesOn())
        return;
    LayerDraw draw;
    std::vector<int> markers;
    if (region && caches) {
        draw.region = region;
        CacheFor(caches)->KeptMarkersIn(*region, &markers);
        draw.markers = &markers;
    }
    const bool smoothing = g->Smoothing();
    g->Push();
    RV_Matrix parentFromLayer;
    GetLayerTransform(doc ? doc->CurFrame() : 0, &parentFromLayer, doc);
    g->ApplyMatrix(parentFromLayer);
    g->SetSmoothing(false);
    QuroLayerDrawMode mode;
    mode.fType = kDrawOverlay;
    DrawPoints(draw, doc, g, mode, status);
    g->Pop();
    g->SetSmoothing(smoothing);
}

void MeshLayer::DrawOverlayAxis(QuroDoc* doc, XGraphics* g)
{
    if (!g)
        return;
    const bool smoothing = g->Smoothing();
    g->Push();
    RV_Matrix parentFromLayer;
    GetLayerTransform(doc ? doc->CurFrame() : 0, &parentFromLayer, doc);
    g->ApplyMatrix(parentFromLayer);
    DrawAxisHere(g);
    g->Pop();
    g->SetSmoothing(smoothing);
}

void MeshLayer::DrawAxisHere(XGraphics* g)
{
    if (!ConstructionCurvesOn())
        return;
    g->SetSmoothing(true);
    g->SetColor(QuroGlobals::InacCol);
    g->DrawAxis(fOrigin.x, fOrigin.y);
}
