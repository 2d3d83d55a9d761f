// QEHairGrower: the tool object of interactive hair growing: the actor worked on (a body part or
// a prop; for hair, the hair's base actor) and its current growth group; makes new groups and
// grows their guides. Borrows the actor (as its dependent) and the groups (the scene owns them).
// At most one exists, reached through gHairGrower, which nothing in the engine sets.
#pragma once

#include "Base/BDependentProvider.h"
#include "Base/BString.h"

#include <cstdint>

class QEActor3D;
class QEHairGrowthGroup;
class QEHairProp;
class QEScene;

class QEHairGrower : public BDependentProvider {
public:
    QEHairGrower() = default;
    ~QEHairGrower() override;

    // Chooses the actor and its current group; anything but a body part or a prop clears the group.
    void SetActor(QEActor3D* actor);
    QEHairGrowthGroup* GrowthGroup(int32_t index) const;
    int32_t NumGrowthGroups() const;
    // A group of the actor has exactly this name (case counts).
    bool GrowthGroupNameExists(const char* name) const;
    void SetCurHairGrowthGroup(QEHairGrowthGroup* group);
    QEHairGrowthGroup* SelectGroupByIndex(int32_t index);
    // A new group on the actor (the scene's selected actor when none) with its hair prop and skin
    // polygon group; "Hair_1" without a name. Null without an actor.
    QEHairGrowthGroup* NewHairGrowthGroup(const char* name);
    // Grows the current group's guides (a new group first when there is none), bracketed by
    // notifications 1117 and 1072, 1119; 0.
    int GrowHair();
    int NextHairGrowthGroup() { return 0; }
    // Hair props are made by their group: an internal check and null.
    QEHairProp* CreateHairProp(QEScene* scene, QEActor3D* actor);
    void DeletingProvider(BDependentProvider* provider) override;

    QEActor3D* mActor = nullptr;  // borrows
    QEScene* mScene = nullptr;    // borrows
    QEHairGrowthGroup* mCurrentGroup = nullptr;
    BString mCurrentGroupName;

private:
    void Follow(QEActor3D* actor);
    void MakeCurrent(QEHairGrowthGroup* group);
};

// The grower of the host; null unless the host makes one.
extern QEHairGrower* gHairGrower;
