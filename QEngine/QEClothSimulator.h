// QEClothSimulator: one named cloth set-up of a scene: its cloth and collision objects, the frame
// range and step, the settings by name and the re-sorting of a cloth object's vertex groups. Owns its
// simulation objects and point-group records; borrows the scene, the current objects and the solver
// engine, which this system never makes.
#pragma once

#include "Base/BBitArray.h"
#include "Base/BDependentProvider.h"
#include "QEngine/QEClothSettings.h"

#include <cstdint>
#include <vector>

class QEActor3D;
class QEScene;
class QESimObject;
class StitchEngine;

// A dynamic vertex group of a cloth object and its cloth settings.
struct QEClothDynamicGroup {
    char name[24] = "";
    UserProperties properties;
};

class QEClothSimulator : public BDependentProvider {
public:
    struct PointGroupRecord {
        char groupName[24];
        QEClothDynamicGroup* group;  // owns
        QEActor3D* actor;            // borrows
    };

    explicit QEClothSimulator(const char* simulatorName = nullptr);
    ~QEClothSimulator() override;

    // Only forgets the provider.
    void DeletingProvider(BDependentProvider* provider) override;

    // ---- name, frames, settings -----------------------------------------------------------------
    // A null or unchanged name does nothing; else at most 255 characters and the change notification.
    void SetName(const char* newName);
    void SetDocDirty();
    // The simulator properties by exact name: true for every name of the table, also without an
    // engine (engine values then leave `out` untouched and are not set); false for any other name.
    bool SetSimulatorProperty(const char* property, float value);
    bool GetSimulatorProperty(const char* property, float& out) const;
    int32_t GetCurFrame() const { return static_cast<int32_t>(curFrame); }
    // The engine's frame; 0 without one.
    int32_t GetStitchCurFrame() const;
    // True without an engine.
    bool IsFailed() const;
    // The scene frame of a solver frame; the draping frames of the first cloth actor come first.
    float FrameStichToKorvu(float solverFrame) const;
    bool IsNeedDraping() const;
    void GetMeshStastics(int32_t* a, int32_t* b, int32_t* c, int32_t* d) const;

    // ---- cloth settings records by panel name -----------------------------------------------------
    // "ResetParmsBtn" restores the defaults; false (unchanged) for a null record or an unknown name.
    bool SetClothUserProperty(UserProperties* record, const char* property, float value);
    bool GetClothProperty(const UserProperties* record, const char* property, float& out) const;
    // Sets by name, copies into the group record and notifies; false when a pointer is null or the
    // name is refused.
    bool SetClothProperty(UserProperties* record, StitchVertsGroupProperties* group, const char* property,
                          float value);
    bool SetStitchDynamicProperty(StitchVertsGroupProperties* group, const UserProperties* record);

    // ---- vertex groups ------------------------------------------------------------------------------
    // The reserved groups of an object that becomes cloth, on the actor that carries them; a body
    // part added as a cloth actor gets its weld seam in "_choreographed_".
    void SetUpClothVertsGroups(QESimObject* sim, QEActor3D* actor, bool asClothActor);
    // After the scene's current group of the current cloth object gained (add) or lost the
    // vertices: takes them out of the other groups, or gives them to "_default_"/"_choreographed_".
    void ResortVertsGroups(const BBitArray& bits, bool add);
    void ResortVertsGroups(const std::vector<int32_t>& verts, bool add);
    // The group lists: nothing adds to them here.
    void AddDynamicVertsGroup(QEActor3D*, const char*) {}
    void AddChoregraphedVertsGroup(QEActor3D*, const char*) {}
    void AddConstrainedVertsGroup(QEActor3D*, const char*) {}
    void AddDecorationVertsGroup(QEActor3D*, const char*) {}
    void AddAllDynamicVertsProperties() {}
    void AddAllConstraints() {}
    bool RemoveDynamicVertsGroup(QEActor3D*, const char*) { return false; }
    bool RemoveChoregraphedVertsGroup(QEActor3D* actor, const char* group);
    bool RemoveConstrainedVertsGroup(QEActor3D* actor, const char* group);

    char name[256];
    StitchEngine* engine = nullptr;  // borrows; never made in this system
    std::vector<QESimObject*> collisionActors;  // owns
    std::vector<QESimObject*> collisionFigures;  // owns
    std::vector<QESimObject*> clothFigures;      // owns
    std::vector<QESimObject*> clothActors;       // owns
    QEScene* scene = nullptr;                    // borrows: target of the change notifications
    QEActor3D* curClothObject = nullptr;         // borrows; a cloth figure's root actor
    QEClothDynamicGroup* curDynamicGroup = nullptr;  // borrows
    QESimObject* curCollisionObject = nullptr;       // borrows
    float frameStep = 1.0f;  // scene frames per solver frame
    float curFrame = 0.0f;
    int32_t startFrame = 0;
    int32_t endFrame;  // the movie's last frame, at most 29
    uint32_t transitionFrames = 0;
    bool initialized = false;
    bool turningOnCaches = false;  // only while the caches are being switched on
    bool useDefaultProperties = false;
    std::vector<PointGroupRecord> pointGroups;

private:
    void Notify() const;
};

// "_default_" becomes the remainder of the object's dynamic groups and the other reserved groups.
// A cloth figure's entry works on the figure's root actor.
void ClothUpdateDefaultGroup(QESimObject* sim);
// Sets the bits (sized to the actor's vertices) of the vertices welded to another body part.
void GetActorsSharedBounrdryVerts(QEActor3D* actor, BBitArray& bits);
