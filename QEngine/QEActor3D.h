// QEActor3D: an actor of a 3D scene (a body part, prop, camera or light): its parent, its figure,
// its flag and state words and the operations the scene calls on every actor. Owns its channel and
// child lists (through the base), not the objects in them; borrows parent and figure. The actor
// and figure subsystems fill the virtual operations, which do nothing here.
#pragma once

#include "QEngine/QESceneObject.h"

#include <cstdint>

class QEFigure;
class QEParm;

// Flag word bits.
enum : uint32_t {
    kActorHidden = 0x2,
    kActorQuaternion = 0x4,
    kActorCustomMaterial = 0x20,
    kActorKeysChanged = 0x100,
    kActorOwnOrientation = 0x800,
    kActorCastsShadow = 0x10000,
    kActorInSelection = 0x20000
};

// State word bits.
enum : uint32_t { kActorLocked = 0x1, kActorSetup = 0x2 };

class QEActor3D : public QESceneObject {
public:
    // Makes the channel and child lists.
    QEActor3D(ID id, QEScene* scene, QESceneObjectHandler* handler);
    ~QEActor3D() override;

    bool Locked() const { return (mActorState & kActorLocked) != 0; }
    bool IsLight() const { return mTypeId == kLightID; }

    // Add or delete the key at the current frame of every channel; re-interpolate when asked.
    virtual void AddKey(bool interpolate);
    virtual void DeleteKey(bool interpolate);
    virtual void Interpolate();
    // Re-interpolates every channel over the whole timeline.
    virtual void InterpolateAllFrames();
    // The per-frame interpolation hook; does nothing here.
    virtual void InterpolateFrame(long) {}
    // Appends the channel to the channel list (once) and makes this actor its owner.
    virtual void AddParm(QEParm* parm);
    // Takes the channel out of the list and deletes it.
    virtual void DeleteParm(QEParm* parm);
    // The first channel with the code, name or internal name; null when none.
    QEParm* FindParmByCode(int code) const;
    QEParm* FindParmByName(const char* name) const;
    QEParm* FindParmByInternalName(const char* name) const;
    // Keys were added or deleted: sets kActorKeysChanged and tells the scene.
    virtual void KeysChanged();
    // A channel value changed: tells the scene.
    virtual void ValuesChanged();
    // Applies the channels at the current frame.
    virtual void ApplyParms();
    // Refreshes the display list for the view matrix (0 when nothing was refreshed) and draws it.
    virtual int UpdateDlist(float (*view)[4]);
    virtual void DrawDList();

    QEActor3D* mParent;  // borrows; null for none
    QEFigure* mFigure;   // borrows; null for free actors and props
    uint32_t mFlags;
    uint32_t mActorState;
};

// Enters the body part 0x40003 in the object factory's table.
void RegisterActor3DObjects();
