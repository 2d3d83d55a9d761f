// BoneLayer: a group whose children follow the bones of its skeleton; each frame it poses the bones
// from their channels, limits, inverse-kinematics locks and dynamics. Owns its skeleton.
//
// SetCurFrame(frame), t = frame + TotalTimingOffset():
//   ValidateBonePhysics -> channels to t, posed values, angle limits -> nudge and pivot motor
//     -> IK locks (frame >= 1) -> bodies read back into the bones -> UpdateBoneMatrix(-1)
//     -> dynamics (only stepping by one frame, reset at the start frame) -> bone keys from the bodies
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

    // ---- Physics (bonelayer_physics.cpp) ----

    // One body per bone (two circles and a box around it), joints between parent and child bones,
    // optional pivot and tip locks, then the bound vector layers joined rigidly to their bones.
    void BuildPhysicsBodies(int frame, QuroBox2DWorld* world, int& category, int& group) override;
    // The group's, then every bone forgets its body and joint.
    void ClearPhysicsBodies() override;

    // Every bone's posed values from its channels at the layer frame, limited, then the matrices.
    void UpdateSkeletonFrame(int frame);
    // Forgets every bone's physics body unless physics applies at the document frame; whether it
    // applies and some bone still has a body.
    bool ValidateBonePhysics(int frame);
    // Each bone as a long diamond in layer space (the caller applies the layer transform): selected
    // in SelCol, the single selection's parent highlighted, locked, controlled or dynamic bones and
    // every bone of an inactive layer in InacCol, others in ElemCol.
    void DrawBones(QuroDoc* doc, XGraphics* graphics, bool active);
    // A filled capsule of alpha 32 around each bone, its radius from the bone's strength and the
    // binding mode (controlled bones skipped as for the glyphs).
    void DrawBonesInfluence(QuroDoc* doc, XGraphics* graphics, bool active);
    // The same capsules sized by the physics radius, for every bone, while an ancestor group has
    // physics on at the document frame.
    void DrawBonesPhysicsRegions(QuroDoc* doc, XGraphics* graphics, bool active);

protected:
    // The angle of bone within its limits around the rest angle (lower bound tested first).
    static float ConstrainedAngle(M_Bone* bone, float angle);
    // Whether the bones show posed (moved matrices) rather than at rest; `withOffset` counts a timing
    // offset as posing, as the glyphs do.
    bool ShowsPosed(QuroDoc* doc, bool withOffset) const;
    void DrawBoneRegions(QuroDoc* doc, XGraphics* graphics, bool active, bool physics);
    // At the rest frame, outside the bone-posing tools, the posed values are the channels' again.
    void RefreshRestPose(QuroDoc* doc);
    // The overlay pass of this layer: regions, bones and the origin sign (construction curves on).
    void DrawOwnOverlay(QuroDoc* doc, XGraphics* graphics);
    // The overlay pass of a child being edited: the bind tool's bone selection, then regions and
    // bones when the paths quality bit is on.
    void DrawChildOverlay(QuroDoc* doc, XGraphics* graphics, QuroLayer* child);
    // Keys the bone's angle at t, and each ancestor's while it has at most one child bone
    // (only with QuroGlobals::AutoLockKeys).
    void RecordLock(int id, int t);
    void ApplyIKLocks(int t);
    void StepDynamics(int frame, int t, int previous);
    // The physics steps of SetCurFrame (bonelayer_physics.cpp): a nudge keyed at t pushes the root
    // bones and the pivot motor takes the layer's motor speed; the bodies become bone positions and
    // angles; those are keyed at t.
    void DriveBonePhysics(int frame, int t);
    void ReadBackBonePhysics(int frame);
    void WriteBackBonePhysicsKeys(int frame, int t);
    // The skeleton block line and its text, then an empty line.
    void SaveSkeleton(RV_IoStream* stream);
    // Reads the bone section keywords into this layer: the group's and "skeleton".
    bool LoadBoneSection(RV_IoStream* stream, const char* codeFile,
                         const std::function<int(RV_String&)>& own);

    M_Skeleton fSkeleton;
};
