// Undo records of the deforming channels: the deformer record adds the centre and clones of the
// zones; the joint record the angles, offset, bulge factors, twist range and bulge switch; the
// smooth-scale record the axis and its four zone values. Each swap exchanges its own fields with
// the channel's (when the channel found is of its kind), then runs the swap of the record below.
#pragma once

#include "QEngine/QEParmUndoData.h"

#include <vector>

class QEDeformerParm;
class QEDeformerZone;
class QEJointParm;
class QESmoothScaleParm;

class QEDeformerParmUndoData : public QEParmUndoData {
public:
    QEDeformerParmUndoData() = default;
    QEDeformerParmUndoData(QEDeformerParm* parm, bool fromRemembered)
    {
        SetFromDerivedParm(parm, fromRemembered);
    }
    ~QEDeformerParmUndoData() override;
    // The channel record first unless it already names the channel; then the centre and zone
    // clones, remembered or live.
    void SetFromDerivedParm(QEDeformerParm* parm, bool fromRemembered);
    void SwapValues() override;

    float mCenter[3] = {0, 0, 0};
    std::vector<QEDeformerZone*> mZones;  // owns the clones

private:
    void FreeZones();
};

class QEJointParmUndoData : public QEDeformerParmUndoData {
public:
    QEJointParmUndoData() = default;
    QEJointParmUndoData(QEJointParm* parm, bool fromRemembered) { SetFromJoint(parm, fromRemembered); }
    void SetFromJoint(QEJointParm* parm, bool fromRemembered);
    void SwapValues() override;

    float mAngles[4] = {0, 0, 0, 0};
    float mOffset = 0;
    float mBulge[4] = {0, 0, 0, 0};
    float mTwistStart = 0;
    float mTwistEnd = 0;
    bool mProcessBulges = false;
};

class QESmoothScaleParmUndoData : public QEDeformerParmUndoData {
public:
    QESmoothScaleParmUndoData() = default;
    QESmoothScaleParmUndoData(QESmoothScaleParm* parm, bool fromRemembered)
    {
        SetFromSmoothScale(parm, fromRemembered);
    }
    void SetFromSmoothScale(QESmoothScaleParm* parm, bool fromRemembered);
    void SwapValues() override;

    int32_t mAxis = 0;
    float mZones4[4] = {0, 0, 0, 0};
};
