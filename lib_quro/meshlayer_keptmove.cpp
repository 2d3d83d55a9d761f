// MeshLayer: what the editing view's held drag of every point asks of the layer when it moves the
// picture it kept of it by whole pixels instead of drawing it (QuroView::MoveLayerPicture): whether
// that picture stands for a draw now, and the origin axis drawn apart over it.
#include "lib_quro/meshlayer.h"

#include "lib_quro/m_shape.h"
#include "lib_quro/meshlayer_drawshared.h"
#include "lib_quro/meshlayer_viewcache.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/xgraphics.h"

bool MeshLayer::KeptPictureMoves(QuroDoc* doc, XGraphics* g, const QuroLayerDrawMode& mode, int32_t* x,
                                 int32_t* y, RV_Rect* marks)
{
    if (!doc || !g || mode.fRigid == 0 || !mode.fViewCaches || !DrawsFromPoints())
        return false;
    MeshLayerViewCache* cache = CacheFor(mode.fViewCaches);
    // Another draw painted the shared spans since this view's last: its next draw begins anew.
    if (fSpans.fPaintedFor != cache)
        return false;
    // The layer at the frame, as DrawMe takes it.
    fMesh.PurgeCurveLengths();
    fMesh.CacheProfileCurves(doc);
    SetCurFrameFromDoc(doc);
    // A selected shape's highlight is drawn in full each draw.
    for (int i = 0; i < fMesh.GetNumShapes(); i++)
        if (fMesh.GetShape(i)->fSelected)
            return false;
    g->Push();
    RV_Matrix parentFromLayer;
    GetLayerTransform(doc->CurFrame(), &parentFromLayer, doc);
    g->ApplyMatrix(parentFromLayer);
    const uint32_t drawMode = g->DrawMode();
    const bool moves = cache->KeptPictureMoves(fMesh, mode.fRigid, g, drawMode, &fSpans, x, y, marks);
    g->Pop();
    // The markers' squares round the pixels they centre on.
    if (marks->left <= marks->right)
        marks->InsetBy(-meshlayer_draw::kMarkerReach, -meshlayer_draw::kMarkerReach);
    return moves;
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
