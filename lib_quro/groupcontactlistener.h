// GroupContactListener: the contact listener of a physics group's world: a force-field layer of the
// group pushes every body its sensor shapes touch. Borrows its group.
#pragma once

#include "lib_quro/quro_box2d.h"

class GroupLayer;

class GroupContactListener : public QuroContactListener {
public:
    explicit GroupContactListener(GroupLayer* group) : fGroup(group) {}

    // Exactly one of the two fixtures a sensor whose layer lies in the group: the other body is
    // woken and gets 5 x the layer's force vector at the point (grouplayer_physics.cpp).
    void Persist(const QuroContactPoint& point) override;

private:
    GroupLayer* fGroup;  // borrows
};
