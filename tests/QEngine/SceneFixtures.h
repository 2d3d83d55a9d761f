// SceneFixtures: recording actors and figures that log the scene's calls, and a saver that puts a
// global back when a test ends.
#ifndef TESTS_QENGINE_SCENEFIXTURES_H
#define TESTS_QENGINE_SCENEFIXTURES_H

#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"

#include <string>
#include <vector>

typedef std::vector<std::string> CallLog;

// An actor with a name that appends "<call>:<internal name>" to a log for each operation.
class RecordingActor : public QEActor3D {
public:
    RecordingActor(const char* name, CallLog* log, ID id = kBodyPartID, QEScene* scene = nullptr)
        : QEActor3D(id, scene, nullptr), mLog(log)
    {
        SetInternalName(name);
        SetName(name);
    }
    void AddKey(bool interpolate) override { Record(interpolate ? "addkey+" : "addkey"); }
    void DeleteKey(bool) override { Record("deletekey"); }
    void Interpolate() override { Record("interp"); }
    void ApplyParms() override { Record("apply"); }
    int UpdateDlist(float (*view)[4]) override
    {
        lastView = view;
        Record("update");
        return 1;
    }
    // Also logs gDatabaseType, the figure type in force while the actor draws.
    int DrawDList() override
    {
        Record("draw", "@" + std::to_string(gDatabaseType));
        return 0;
    }

    float (*lastView)[4] = nullptr;

private:
    void Record(const char* call, const std::string& extra = "")
    {
        if (mLog)
            mLog->push_back(std::string(call) + ":" + GetInternalName() + extra);
    }
    CallLog* mLog;
};

class RecordingFigure : public QEFigure {
public:
    RecordingFigure(const char* name, CallLog* log) : QEFigure(kFigureID, nullptr, nullptr), mLog(log)
    {
        SetInternalName(name);
        SetName(name);
    }
    void WeldActors(bool force) override
    {
        if (mLog)
            mLog->push_back(std::string(force ? "weld+:" : "weld:") + GetInternalName());
    }

private:
    CallLog* mLog;
};

// Restores a global's value when it goes out of scope.
template <class T>
class Restore {
public:
    explicit Restore(T& slot) : mSlot(slot), mSaved(slot) {}
    ~Restore() { mSlot = mSaved; }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    T& mSlot;
    T mSaved;
};

#endif
