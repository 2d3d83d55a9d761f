// PatchLayer: hides the outline seams where shapes of one vector layer overlap: inside a disc of
// radius 0.1 layer units around its own (0, 0) it draws the target vector layer's fills again,
// leaving out where the target's strokes lie. Borrows its target; owns nothing (the render options
// own the two work images its render keeps between passes).
//
// RenderMe, three passes (rectangles in surface pixels; work images at surface - margin):
//   0  measure the disc -> off screen? -> mask = the disc's alpha over the patch rectangle
//   1  the target's strokes into the layer image -> mask -= their alpha
//   2  the target's fills into the layer image -> alpha x mask -> blended by the target's mode
// DrawMe: a pushed mask level holds the disc; the target's strokes are subtracted invisibly, then its
//   fills drawn through the mask.
#pragma once

#include "lib_quro/qurolayer.h"
#include "rv_base/rv_rect.h"

class MeshLayer;

class PatchLayer : public QuroLayer {
public:
    static constexpr float kDiscRadius = 0.1f;  // layer units

    PatchLayer();
    ~PatchLayer() override;

    int LayerType() const override { return LT_PATCH; }
    // "target_layer": a sibling index, an absolute layer id for streams older than version 30.
    bool Load(RV_IoStream* stream) override;
    void Save(RV_IoStream* stream) override;
    // Derived from the target: "<target>-Patch", or "(Unlinked Patch)"; stored as the layer's name.
    const char* Name() const override;
    // The base's frame, then the layer script.
    void SetCurFrame(int frame) override;
    void DrawMe(QuroDoc* doc, XGraphics* graphics, const RV_image* image, QuroLayerDrawMode* mode,
                QuroLayer* currentLayer, QuroDrawStatus* status, QuroRenderOptions* options) override;
    int CountRenderPasses() override { return 3; }
    void RenderMe(QuroDoc* doc, XGraphics* graphics, const RV_image* target, const RV_image* image2, int pass,
                  QuroRenderOptions* options) override;

    // Refused for the patch itself and for a layer that is not a vector layer; null unlinks.
    void SetTargetLayer(QuroLayer* layer);
    // Drops a target the document no longer holds; resolves a stored id when there is none.
    void UpdateTargetLayer();
    // The resolved target when the document holds it (or there is no document), else null.
    QuroLayer* TargetLayer();
    int TargetID() const { return fTargetID; }
    bool IsOffScreen() const { return fOffScreen; }
    const RV_Rect& PatchRect() const { return fPatchRect; }

private:
    // The target when it resolves, is held by the document and is a vector layer; else null.
    MeshLayer* DrawableTarget();
    // The disc under the patch's own matrix at its current frame.
    void PushDiscMatrix(XGraphics* g, QuroDoc* doc);
    void RenderDisc(QuroDoc* doc, XGraphics* g, const RV_image* target, int margin,
                    QuroRenderOptions* options);
    void RenderTarget(QuroDoc* doc, XGraphics* g, const RV_image* target, const RV_image* image2, int pass,
                      int margin, MeshLayer* layer, QuroRenderOptions* options);

    RV_Rect fPatchRect;  // surface pixels, inclusive; measured by pass 0
    bool fOffScreen;
    bool fAbsoluteTargetID;  // fTargetID is an absolute layer id (streams before version 30)
    QuroLayer* fTarget;      // borrows
    int32_t fTargetID;       // sibling index (or absolute id), -1 unset
};
