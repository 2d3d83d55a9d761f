// QEMouseTask: the drag a selected channel runs while the mouse moves it. The base does nothing
// at any of its steps; channel kinds with their own dragging derive from it. Owned by the channel
// that made it in Selected.
#pragma once

#include "Base/BDependentProvider.h"

struct CPB_Point2d;

class QEMouseTask : public BDependentProvider {
public:
    QEMouseTask() = default;
    virtual void KeepTracking(CPB_Point2d*, CPB_Point2d*, CPB_Point2d*) {}
    virtual void BeginTracking(CPB_Point2d*) {}
    virtual void EndTracking(CPB_Point2d*, CPB_Point2d*, CPB_Point2d*) {}
};
