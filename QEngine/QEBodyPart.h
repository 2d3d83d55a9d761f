// QEBodyPart: the actor kind figures are made of (hip, chest, forearm): an actor that reports its
// events to the host without their matrix. Owns nothing beyond the actor; borrows the handler.
#pragma once

#include "QEngine/QEActor3D.h"

class BPath;
class CPB_Offscreen;

class QEBodyPart : public QEActor3D {
public:
    static constexpr ID kID = kBodyPartID;

    using QEActor3D::QEActor3D;
    ~QEBodyPart() override = default;

    // The handler's answer for the event, the matrix not passed on; 0 without a handler.
    long NotifyHandler(long message, float (*matrix)[4] = nullptr) override;
    void AddLibraryPreview(const BPath&, CPB_Offscreen*) {}
};

// Enters the body part 0x40003 in the object factory's table.
void RegisterBodyPartObjects();
