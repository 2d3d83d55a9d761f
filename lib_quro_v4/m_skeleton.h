// quro_v4::M_Skeleton and M_Bone: the skeleton of a version 8 to 10 bone layer. Reads the old
// "cSkeleton" blocks (a second block appends, its bone indices shifted) and writes the block the
// current skeleton reader takes at version 11. No pose is computed. The skeleton owns its bones;
// a bone owns its channels.
#pragma once

#include "lib_quro_v4/animchannel.h"
#include "rv_base/rv_string.h"
#include "rv_base/rv_vector.h"

#include <cstdint>
#include <memory>
#include <vector>

class RV_IoStream;

namespace quro_v4 {

class M_Bone {
public:
    M_Bone();

    // The old record at the stream's version (the scale control and the scale channel from
    // version 9 on); base is added to the bone indices that are 0 or more.
    bool Load(RV_IoStream* stream, bool selection, int base);
    // Strength 1, offset (0, 0), no dynamics and forces 1 1 1 are added: the old bone has none.
    void Save(RV_IoStream* stream, bool selection);

    // Bone indices: -1 none. Angles in radians.
    bool fSelected = false;
    RV_String fName;
    int32_t fParent = -1;
    int32_t fAngleControlParent = -1;
    float fAngleControlScale = 1.0f;
    int32_t fPosControlParent = -1;
    RV_Vector2 fPosControlScale{1.0f, 1.0f};
    int32_t fScaleControlParent = -1;
    float fScaleControlScale = 1.0f;
    float fLength = 0.25f;
    AnimVec2 fAnimPos;
    AnimVal fAnimAngle;  // frame 0: pi / 2
    AnimVal fAnimScale;  // frame 0: 1
    bool fConstraints = false;
    float fMinConstraint = -1.2217305f;  // -70 degrees
    float fMaxConstraint = 1.2217305f;
    AnimBool fIKLock;
    AnimVec2 fIKParentTarget;
    AnimVal fIKGlobalAngle;
};

class M_Skeleton {
public:
    M_Skeleton() {}
    M_Skeleton(const M_Skeleton&) = delete;
    M_Skeleton& operator=(const M_Skeleton&) = delete;

    void Empty() { fBones.clear(); }
    // One old block from "cSkeleton" to "end_cSkeleton", appended. Fails, adding nothing, also for
    // a parent or control parent outside the skeleton and for a parent chain that loops.
    bool Load(RV_IoStream* stream);
    void Save(RV_IoStream* stream, bool selection);

    int GetNumBones() const { return static_cast<int>(fBones.size()); }
    M_Bone* GetBone(int i) const;  // null outside the bones

private:
    bool LinksValid(const std::vector<std::unique_ptr<M_Bone>>& added) const;

    std::vector<std::unique_ptr<M_Bone>> fBones;
};

}  // namespace quro_v4
