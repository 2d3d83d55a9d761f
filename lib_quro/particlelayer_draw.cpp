// ParticleLayer's drawing in the editing view and its rendering: one child drawn or rendered per
// particle, set to the particle's shape frame and moved to its place, turned along its motion.
#include "lib_quro/particlelayer.h"

#include "lib_quro/bonelayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_imageops.h"

#include <cmath>

// ---------------------------------------------------------------------------------------------------
// Placing a particle's shape
// ---------------------------------------------------------------------------------------------------

float ParticleLayer::ShapeAngle(const Particle& p) const
{
    // A velocity of (0, 1) gives 0 and (1, 0) gives -pi/2, so it is the shape's own up axis that
    // points along the motion.
    return fOrient ? std::atan2(-p.fVelocity.x, p.fVelocity.y) : 0.0f;
}

// Several particles can carry the same child, so the frame and placement set here hold only until
// the next particle is posed: posing and drawing must stay together in the loops. The particle
// must have a shape; both callers skip a null one first.
void ParticleLayer::PoseShape(Particle& p, bool restore)
{
    QuroLayer* shape = p.fShapeLayer;
    const bool bones = shape->IsBoneType();
    if (bones) {
        // The skeleton is shared too and may hold another particle's state. Going to the frame
        // before makes the later SetCurFrame a single step, taken from the dynamics this particle
        // saved at its last pose. The restore follows this call, so the call cannot alter what it
        // brings back.
        if (p.fShapeFrame > 0)
            shape->SetCurFrame(p.fShapeFrame - 1);
        if (restore)
            static_cast<BoneLayer*>(shape)->Skeleton()->RestoreDynamics(p.fDynamics.get());
    }
    const RV_Vector2 origin = shape->Origin();
    RV_Matrix placement;
    // Read from the last call up: the shape's origin moves to zero, the shape turns about it, and
    // the result goes to the particle's position.
    placement.Translate(p.fPos.x, p.fPos.y, p.fPos.z);
    placement.Rotate(2, ShapeAngle(p));
    placement.Translate(-origin.x, -origin.y, 0.0f);
    shape->fPlacementMatrix = placement;
    shape->SetCurFrame(p.fShapeFrame);
    if (bones)
        static_cast<BoneLayer*>(shape)->Skeleton()->SaveDynamics(p.fDynamics.get());
}

RV_Matrix ParticleLayer::ShapePlacement(const Particle& p) const
{
    const RV_Vector2 origin = p.fShapeLayer->Origin();
    RV_Matrix m;
    // Takes the layer's space at emission to the world. Both drawing loops put LayerFromWorld()
    // outside it, so the two cancel while the layer stands still, and a layer that moves on leaves
    // the particle where it was emitted.
    if (fFreeFloating)
        m = p.fBirthMatrix;
    m.Translate(0.0f, 0.0f, p.fPos.z);
    m.Translate(p.fPos.x, p.fPos.y, 0.0f);
    m.Rotate(2, ShapeAngle(p));
    m.Translate(-origin.x, -origin.y, 0.0f);
    return m;
}

RV_Matrix ParticleLayer::LayerFromWorld()
{
    // Without the document, as the birth matrices are taken.
    RV_Matrix m;
    // CurFrame() includes the timing offset and GetFullTransform takes a frame without it: at
    // offset 5, frame 10 is stored as 15, and 15 - 5 goes in here.
    GetFullTransform(CurFrame() - TotalTimingOffset(), &m, nullptr);
    m.Invert();
    return m;
}

// ---------------------------------------------------------------------------------------------------
// Editing view
// ---------------------------------------------------------------------------------------------------

// The elliptic source area around the origin: four cubic arcs, control points 9/32 of the full size
// out along the tangents.
void ParticleLayer::DrawSourceArea(XGraphics* g)
{
    const float w = fSourceShape.x * 0.5f;
    const float h = fSourceShape.y * 0.5f;
    // For a width of 64 the half axis is 32 and this is 18, a ratio of 0.5625, close to the 0.5523
    // commonly used for a quarter circle.
    const float cw = fSourceShape.x * 9.0f / 32.0f;
    const float ch = fSourceShape.y * 9.0f / 32.0f;
    g->SetColor(QuroGlobals::ElemCol);
    for (const float sx : {-1.0f, 1.0f}) {
        for (const float sy : {1.0f, -1.0f}) {
            RV_Vector2 arc[4] = {{sx * w, 0.0f}, {sx * w, sy * ch}, {sx * cw, sy * h}, {0.0f, sy * h}};
            for (RV_Vector2& q : arc)
                q = RV_Vector2(q.x + fOrigin.x, q.y + fOrigin.y);
            g->DrawBezier(arc);
        }
    }
}

void ParticleLayer::DrawMe(QuroDoc* doc, XGraphics* g, const RV_image* image, QuroLayerDrawMode* mode,
                           QuroLayer* currentLayer, QuroDrawStatus* status, QuroRenderOptions* options)
{
    if (!g || !mode)
        return;
    SetCurFrameFromDoc(doc);
    // The simulation divides by fFps, so a missing document or a rate of 0 falls back to 24.
    fFps = doc && doc->Fps() > 0.0f ? doc->Fps() : 24.0f;
    const QuroDrawType incoming = mode->fType;
    // The mode object is the caller's: the type is replaced only while this layer and its children
    // draw, and put back at the end.
    if (mode->fType == kDrawOnionSkinSelected && currentLayer == this)
        mode->fType = kDrawOnionSkin;
    RunLayerScript();
    g->Push();
    RV_Matrix parentFromLayer;
    GetLayerTransform(CurFrame() - TotalTimingOffset(), &parentFromLayer, doc);
    g->ApplyMatrix(parentFromLayer);

    if (mode->fType == kDrawOverlay) {
        if (currentLayer != this) {
            for (int i = 0; i < fLayers.Count(); i++) {
                auto* child = static_cast<QuroLayer*>(fLayers[i]);
                if (child == currentLayer || child->IsGroupType())
                    child->DrawMe(doc, g, image, mode, currentLayer, status, options);
            }
        } else if (ConstructionCurvesOn()) {
            DrawSourceArea(g);
            DrawOriginAxis(g);
        }
    } else {
        QuroLayer* edited = nullptr;
        for (int i = 0; i < fLayers.Count() && !edited; i++) {
            auto* child = static_cast<QuroLayer*>(fLayers[i]);
            if (child == currentLayer || child->IsMyChild(currentLayer))
                edited = child;
        }
        if (edited) {
            // The child being edited shows once, as it is, instead of the particles.
            edited->SetCurFrame(CurFrame() - TotalTimingOffset());
            // PoseShape leaves the last particle's placement on the child; without the reset the
            // child would keep that place while it is edited.
            edited->fPlacementMatrix.Identity();
            DrawChildInView(edited, doc, g, image, mode, currentLayer, status, options);
        } else {
            // SetUp leaves the particles inactive, so at document frame 0 inactive ones are let
            // through as well; otherwise the view could be empty there.
            const bool restFrame = doc && doc->CurFrame() == 0;
            const int startFrame = doc ? doc->StartFrame() : 1;
            if (fFreeFloating) {
                g->Push();
                g->ApplyMatrix(LayerFromWorld());
            }
            // Lowering the count keeps the records, so the array can be longer than fCount.
            const int count = std::min(fCount, CountParticles());
            for (int i = 0; i < count; i++) {
                Particle& p = *fParticles[static_cast<size_t>(i)];
                QuroLayer* shape = p.fShapeLayer;
                if (!shape || (!p.fActive && !restFrame) || !p.fInPreview ||
                    !ChildShowsInView(shape, doc, mode->fType, shape == currentLayer))
                    continue;
                g->Push();
                g->ApplyMatrix(ShapePlacement(p));
                if (shape->fVisibility.GetValue(p.fShapeFrame)) {
                    PoseShape(p, p.fShapeFrame > startFrame);
                    shape->DrawMe(doc, g, image, mode, currentLayer, status, options);
                }
                g->Pop();
            }
            if (fFreeFloating)
                g->Pop();
        }
    }

    g->Pop();
    if (mode->fType == kDrawOnionSkin)
        mode->fType = incoming;
}

// ---------------------------------------------------------------------------------------------------
// Rendering
// ---------------------------------------------------------------------------------------------------

void ParticleLayer::RenderMe(QuroDoc* doc, XGraphics* g, const RV_image* target, const RV_image* source, int,
                             QuroRenderOptions* options)
{
    if (!target || !options)
        return;
    SetCurFrameFromDoc(doc);
    fFps = doc && doc->Fps() > 0.0f ? doc->Fps() : 24.0f;
    RV_BaseImage work;  // made by the first shape that asks for one, reused for the rest

    RV_Matrix parentFromLayer;
    GetLayerTransform(CurFrame() - TotalTimingOffset(), &parentFromLayer, doc);
    SurfaceScope layerScope(g, options, parentFromLayer, false);
    RV_Matrix identity;
    // Both scopes last to the end of the function and enclose each shape's own, giving the order
    // layer transform, inverse full transform, birth matrix.
    SurfaceScope floatingScope(g, options, fFreeFloating ? LayerFromWorld() : identity, false);

    const int count = std::min(fCount, CountParticles());
    for (int i = 0; i < count; i++) {
        Particle& p = *fParticles[static_cast<size_t>(i)];
        QuroLayer* shape = p.fShapeLayer;
        if (!p.fActive || (options->fFewParticles && !p.fInPreview))
            continue;
        if (!shape || !shape->IsVisible() || shape->IsEditOnly() ||
            !shape->fVisibility.GetValue(p.fShapeFrame))
            continue;
        PoseShape(p, p.fShapeFrame > 1);
        const bool preRendered = shape->PreRender(doc, g, target, source, &work, options);
        // The state of the work image, not PreRender's result, decides where the shape goes: an
        // image made for an earlier particle also takes the later ones.
        const RV_image* drawInto = work.IsValid() ? work.Image() : target;
        {
            // Shapes drawn into the work image never go straight onto the target.
            SurfaceScope shapeScope(g, options, ShapePlacement(p), work.IsValid());
            const int passes = shape->CountRenderPasses();
            for (int pass = 0; pass < passes; pass++)
                shape->RenderMe(doc, g, drawInto, source, pass, options);
        }
        if (!work.IsValid())
            continue;
        if (preRendered)
            shape->PostRender(doc, g, target, &work, source, options);
        else
            RV_ImageOps::PrepForBlackAlpha(work.Image());
        BlendChildBuffer(doc, shape, work, target, options);
        // The next particle reuses this image; without the clear, this one's pixels would be
        // blended onto the target again.
        RV_ImageOps::Clear(work.Image(), rgb_color{0, 0, 0, 0});
    }
}
