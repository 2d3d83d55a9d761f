// QETrackingCD: the collision registry that keeps a dragged actor and the actors depending on it
// from passing through other registered actors while a translation or rotation dial is dragged.
// Owns the tracked-actor list and the track records; borrows the actors and their channels.
//
//   BegingTracking        tracked list, records with good values, one pass, exempt pairs
//   per scene compute     Collide (broad phase only over pairs holding a tracked actor), then
//                         IsTrackingCollide ? CollisionResponse : RemeberGoodParmValues
//   CollisionResponse     bisects every tracked channel between its colliding and its last good
//                         value until within 0.0001 (translations) or 0.01 (rotations), 50 steps
//   EndTracking           drops the list and the records
#pragma once

#include "QEngine/QECollide.h"

class QEParm;

class QETrackingCD : public QECollide {
public:
    enum TrackingType : int { kTranslations = 0, kRotations = 1, kBoth = 2 };
    // Slots 0..2 x, y, z translation; 3..5 x, y, z rotation.
    static constexpr int kSlots = 6;

    struct TrackSlot {
        QEParm* channel = nullptr;  // borrows; null when absent or not tracked
        float collidingEnd = 0.0f;  // search end known to collide
        float goodEnd = 0.0f;       // search end known to be free
        float goodValue = 0.0f;     // last value remembered free of collision
        float tryValue = 0.0f;      // last value the search tried
    };
    struct TrackRecord {
        TrackSlot slots[kSlots];
    };

    explicit QETrackingCD(QEScene* scene);
    ~QETrackingCD() override;

    // Tracking pass: nothing without a tracked list (0); else the full pass, noting on the first
    // pass after the first NotKeepTracking whether the tracked actors already collide.
    int Collide() override;
    // Contact search of the tracked channels (nothing with the camera or no actor selected,
    // after EndTracking or before tracking).
    void CollisionResponse() override;
    // Boxes of the active objects; candidates only among pairs holding a tracked actor and not
    // exempt.
    void UpdateAABBs() override;

    // Starts tracking the dragged actor and its dependants; nothing for null.
    void BegingTracking(QEActor3D* dragged, TrackingType type);
    void EndTracking();
    // Every tracked channel's current value becomes its good value.
    void RemeberGoodParmValues();
    // The report holds a pair and it involves a tracked actor.
    bool IsTrackingCollide();
    // Advice to stop tracking: false on the first call, while nothing collides, and on the first
    // three calls when the drag began colliding; true otherwise.
    bool NotKeepTracking();
    // root (an actor, not a camera) and, recursively, its children, its dependants and the links
    // of an IK chain it is a link of (when the chain is on); each listed once.
    static void CreateDependantActorList(BDependentProvider* root, BDynamicArray<QEActor3D*>* list,
                                         BDynamicArray<BDependentProvider*>* visited);

    // Dial hooks: a translation (type 0) or rotation (type 1) channel's drag begins or ends
    // tracking on its scene's current registry; other channels, or no registry, do nothing.
    static void ParmDialBeginCollision(QEParm* channel);
    static void ParmDialEndCollision(QEParm* channel);

    int dragSteps = 0;
    bool startedColliding = false;
    bool trackingEnded = false;
    TrackingType trackingType = kRotations;
    BDynamicArray<QEActor3D*>* trackedActors = nullptr;  // owns the list, not the actors
    std::vector<TrackRecord>* trackRecords = nullptr;    // owns; one per tracked actor

private:
    void DropTracking();
};
