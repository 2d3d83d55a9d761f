// quro_v4::BoneLayer: the bone layer of a version 8 to 10 document: a group whose section also holds
// the old "cSkeleton" block, written as the current skeleton block. Owns its skeleton and children.
#pragma once

#include "lib_quro_v4/grouplayer.h"
#include "lib_quro_v4/m_skeleton.h"

namespace quro_v4 {

class BoneLayer : public GroupLayer {
public:
    BoneLayer() {}
    ~BoneLayer() override;

    int LayerType() const override { return LT_BONE; }
    void Save(RV_IoStream& stream) override;
    // The group's section; a "cSkeleton" word anywhere in it starts the skeleton's block.
    bool Open(RV_IoStream& stream) override;
    // The bones' three animated channels, the children and the shared channels.
    int AnimDuration() override;

    M_Skeleton fSkeleton;
};

}  // namespace quro_v4
