// BoneLayer: a group whose children follow the bones of its skeleton. Owns its skeleton. This is the
// bone layer's core; evaluating, drawing and binding the bones build on it.
#pragma once

#include "lib_quro/grouplayer.h"
#include "lib_quro/m_skeleton.h"

class BoneLayer : public GroupLayer {
public:
    BoneLayer() {}
    ~BoneLayer() override;

    int LayerType() const override { return LT_BONE; }

    M_Skeleton* Skeleton() { return &fSkeleton; }

protected:
    M_Skeleton fSkeleton;
};
