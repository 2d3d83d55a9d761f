// BoneLayer: a group whose children follow the bones of its skeleton; each frame it poses the bones
// from their channels, limits, inverse-kinematics locks and dynamics. Owns its skeleton.
//
// SetCurFrame(frame), t = frame + TotalTimingOffset():
//   ValidateBonePhysics -> channels to t, posed values, angle limits -> IK locks (frame >= 1)
//     -> UpdateBoneMatrix(-1) -> dynamics (only stepping by one frame, reset at the start frame)
//     -> GroupLayer::SetCurFrame (base, script, children)
#pragma once

#include "lib_quro/grouplayer.h"
#include "lib_quro/m_skeleton.h"

class BoneLayer : public GroupLayer {
public:
    BoneLayer();
    ~BoneLayer() override;

    static constexpr int kBoneChannelCount = 12;

    int LayerType() const override { return LT_BONE; }
    bool Load(RV_IoStream* stream) override;
    void Save(RV_IoStream* stream) override;
    void SetCurFrame(int frame) override;
    // The group's drawing; in the overlay pass (mode 2) of this layer, or of a child being edited,
    // the bone glyphs on top.
    void DrawMe(QuroDoc* doc, XGraphics* graphics, const RV_image* image, QuroLayerDrawMode* mode,
                QuroLayer* currentLayer, QuroDrawStatus* status, QuroRenderOptions* options) override;
    // Entries 0 to 11 the bone channels (10050 to 10061), then the group's entries.
    int NumChannels() override { return GroupLayer::NumChannels() + kBoneChannelCount; }
    void GetChannelInfo(int index, QuroLayerChannel* info) override;
    AnimChannel* Channel(int index, int sub, QuroDoc* doc) override;

    M_Skeleton* Skeleton() { return &fSkeleton; }

    // Every bone's posed values from its channels at the layer frame, limited, then the matrices.
    void UpdateSkeletonFrame(int frame);
    // Forgets every bone's physics body unless physics applies at the document frame; whether it
    // applies and some bone still has a body.
    bool ValidateBonePhysics(int frame);
    // Each bone as a long diamond in layer space (the caller applies the layer transform): selected
    // in SelCol, the single selection's parent highlighted, locked, controlled or dynamic bones and
    // every bone of an inactive layer in InacCol, others in ElemCol.
    void DrawBones(QuroDoc* doc, XGraphics* graphics, bool active);

protected:
    // The angle of bone within its limits around the rest angle (lower bound tested first).
    static float ConstrainedAngle(M_Bone* bone, float angle);
    // Keys the bone's angle at t, and each ancestor's while it has at most one child bone
    // (only with QuroGlobals::AutoLockKeys).
    void RecordLock(int id, int t);
    void ApplyIKLocks(int t);
    void StepDynamics(int frame, int t, int previous);
    // The skeleton block line and its text, then an empty line.
    void SaveSkeleton(RV_IoStream* stream);
    // Reads the bone section keywords into this layer: the group's and "skeleton".
    bool LoadBoneSection(RV_IoStream* stream, const char* codeFile,
                         const std::function<int(RV_String&)>& own);

    M_Skeleton fSkeleton;
};
