// QEClothSimulator: one named cloth set-up of a scene: its cloth and collision objects, the frame
// range and step, the settings by name, the re-sorting of a cloth object's vertex groups, the
// current selection and the caches of its cloth channels. Owns its simulation objects and
// point-group records; borrows the scene, the current objects and the solver engine, which this
// system never makes: every solver entry point is a stub with a fixed answer, and cloth moves only
// by the cached frames its cloth dynamics channels play back.
#pragma once

#include "Base/BArrayString.h"
#include "Base/BBitArray.h"
#include "Base/BDependentProvider.h"
#include "Base/BDynamicArray.h"
#include "Base/BString.h"
#include "QEngine/QEClothSettings.h"

#include <cstdint>
#include <vector>

class BFile;
class QEActor3D;
class QEClothStatusDialog;
class QEFigure;
class QEIForceField;
class QEScene;
class QESceneObject;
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

    // An actor being deleted takes its cloth and collision entries, point groups and selection
    // with it, so that no entry points at a deleted object.
    void DeletingProvider(BDependentProvider* provider) override;

    // ---- object lists (Algorithms of the object part) --------------------------------------------
    // Null for a null actor, one without vertices, one already cloth or collision, or one that is
    // neither prop nor body part. The entry's cloth channel is the actor's code-91 channel, made at
    // the end of its list when missing.
    QESimObject* AddClothActor(QEActor3D* actor);
    // Null for a null figure, one without root actor or one already cloth; the cloth channel goes
    // first on the root actor.
    QESimObject* AddClothFigure(QEFigure* figure);
    // Collision objects need the solver: nothing is added.
    QESimObject* AddCollisionActor(QEActor3D*) { return nullptr; }
    QESimObject* AddCollisionFigure(QEFigure*, const BArrayString&, bool) { return nullptr; }
    bool RemoveClothActor(QEActor3D*) { return false; }
    bool RemoveCollisionActor(QEActor3D*) { return false; }
    bool RemoveCollisionFigure(QEFigure*) { return false; }
    bool IsClothActor(const QEActor3D* actor) const;
    bool IsClothFigure(const QEFigure* figure) const;
    bool IsCollisionFigure(const QEFigure* figure) const;
    // Entries whose object is a prop or a body part.
    bool IsCollisionActor(const QEActor3D* actor) const;
    bool GetFigureExcludedActors(const QEFigure* figure, BArrayString& names) const;
    // The cloth actor entry, else the collision actor entry of the actor; null when none.
    QESimObject* SimObjectFromActor(const QEActor3D* actor) const;
    // The entry's object when it is a cloth actor, collision actor or collision figure entry.
    QESceneObject* GetSceneObject(const QESimObject* sim) const;
    void ClothObjects(BDynamicArray<QEActor3D*>& out) const;
    // Internal names: of the cloth actors; of the collision actors; of the collision actors, then
    // the collision figures.
    void ClothObjectNames(BArrayString& out) const;
    void BodyObjectNames(BArrayString& out) const;
    void CollisionObjectNames(BArrayString& out) const;
    void DynamicGroupNames(const QEActor3D* actor, BArrayString& out) const;

    // ---- current selection ------------------------------------------------------------------------
    // Null clears the selection (true); an actor that is not cloth: false, nothing changes.
    bool SetCurClothProp(QEActor3D* actor);
    // The first cloth actor of that display name.
    bool SetCurClothProp(const char* displayName);
    // Needs a point-group record of this name on the current cloth object; null clears.
    bool SetCurDynamicGroup(const char* groupName);
    const char* CurDynamicGroupName() const;
    // Null clears; an object in no collision list: false, selection kept.
    bool SetCurCollisionObject(QESceneObject* object);
    const char* CurCollisionObjectName() const;
    // A figure's current collision entry loses the simulator's name among its attributes; the
    // entry stays.
    bool RemoveCurCollisionObject();
    // Cloth settings of the current dynamic group, by panel name.
    bool GetClothProperty(const char* property, float& out) const;
    bool SetClothProperty(const char* property, float value);
    // Body settings need the solver mesh, which nothing makes.
    bool SetBodyProperty(const char* property, float value);
    bool GetBodyProperty(const char* property, float& out) const;

    // Called once after the simulator was read: the reserved groups in every cloth entry's lists,
    // the default groups brought up to date and the first cloth actor selected.
    void Init();

    // ---- caches -------------------------------------------------------------------------------------
    void TryTurnOnCaches();
    void SaveCacheFiles();
    bool IsCachesNew() const;
    void ClearDynamics();

    // ---- the scene block (QEClothParser.cpp) ----------------------------------------------------------
    void WriteBlock(BFile* file) const;
    // The block alone in a file of its own, closed afterwards.
    bool WriteAsPoseFile(BFile* file) const;
    bool WriteAsPoseFile(const char* path) const;

    // ---- solver entry points: there is no solver ------------------------------------------------------
    bool CreateStitchEngine() { return true; }
    bool RunSimulation() { return false; }
    bool SimulateOneFrame() { return true; }
    bool PrepareTransition() { return true; }
    bool SimulateTransitionFrame() { return false; }
    void EndTransition() {}
    void FigureTransitionUpdate() {}
    void Reset() {}
    void UpdateClothMeshes() {}
    void UpdateBodyMeshes(float) {}
    void SyncCollisionFigureMesh(QEFigure*) {}
    bool CreateFigureMesh(QEFigure*, QESimObject**, bool) { return true; }
    void AddForceFieldsToStitchEngine() {}
    void ReadXMLFile(const char*) {}
    void WriteWavefrontObjFile(const char*, int) {}
    void SetCallbackStatusDlog(QEClothStatusDialog*) {}
    void ResetCallback() {}
    void ClearCallback() {}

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
    StitchEngine* engine = nullptr;                  // borrows; never made in this system
    std::vector<QESimObject*> collisionActors;       // owns
    std::vector<QESimObject*> collisionFigures;      // owns
    std::vector<QESimObject*> clothFigures;          // owns
    std::vector<QESimObject*> clothActors;           // owns
    QEScene* scene = nullptr;                        // borrows: target of the change notifications
    QEActor3D* curClothObject = nullptr;             // borrows; a cloth figure's root actor
    QEClothDynamicGroup* curDynamicGroup = nullptr;  // borrows
    QESimObject* curCollisionObject = nullptr;       // borrows
    float frameStep = 1.0f;                          // scene frames per solver frame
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
    // Destroys the entries of list whose object is `object`; true when one went.
    bool DropEntriesOf(std::vector<QESimObject*>& list, const BDependentProvider* object);
};

// The solver's vector: centimetres, z up.
struct Myfloat3 {
    float x, y, z;
};

// The fields in the form a cloth solver would take them; nothing in this system makes one.
class SEForceField {
public:
    virtual Myfloat3 Force(int32_t step, const Myfloat3& position, const Myfloat3& velocity) = 0;
    virtual ~SEForceField() = default;
};

class SEUniformField : public SEForceField {
public:
    explicit SEUniformField(const Myfloat3& force) : mForce(force) {}
    Myfloat3 Force(int32_t, const Myfloat3&, const Myfloat3&) override { return mForce; }
    Myfloat3 mForce;  // solver units
};

// Asks a scene-side field at the scene time and place of a solver step and position.
class SEConeForceField : public SEForceField {
public:
    SEConeForceField(QEIForceField* field, QEClothSimulator* simulator) : mField(field), mSimulator(simulator)
    {}
    // Solver frame = step / 4800 × the movie's frames per second; position (x, z, −y) / (12 × 2.54 ×
    // gKorvuToFeetScale); the force comes back as 300 × (x, −z, y).
    Myfloat3 Force(int32_t step, const Myfloat3& position, const Myfloat3& velocity) override;
    QEIForceField* mField;         // borrows
    QEClothSimulator* mSimulator;  // borrows
};

// "_default_" becomes the remainder of the object's dynamic groups and the other reserved groups.
// A cloth figure's entry works on the figure's root actor.
void ClothUpdateDefaultGroup(QESimObject* sim);
// Sets the bits (sized to the actor's vertices) of the vertices welded to another body part.
void GetActorsSharedBounrdryVerts(QEActor3D* actor, BBitArray& bits);
