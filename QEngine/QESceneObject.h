// QESceneObject: the base of every object of a 3D scene (figures, actors, props, channels, value
// operations, layers): type id, names, owning scene, host event handler, channel and child lists.
// Owns the two lists (not the objects in them); borrows the scene and the handler.
// QESceneObjectHandler is the host's sink for events of objects and scenes.
//
// Type ids: a kind whose low 16 bits are zero is a family and matches every id holding all of its
// bits (0x4c0043 is of the prop family 0xc0000 and the deformer family 0x4c0000); any other kind
// matches only itself.
#pragma once

#include "Base/BDependentProvider.h"
#include "Base/BDynamicArray.h"

#include <cstdint>

class QEScene;
class QESceneObject;

// The events objects and scenes send their host (NotifyHandler, QEMovie::SendEvent); a handler's
// HandleEvent receives them.
constexpr long kEventRedrawViews = 1032;          // poses changed in place: the views draw again
constexpr long kEventMorphTargetsChanged = 1037;  // an actor's morph targets changed
constexpr long kEventActorsAdded = 1038;          // actors came in (a scene read, a new prop)
constexpr long kEventDynamicsStarted = 1070;      // an actor became the dynamics actor
constexpr long kEventSceneChanged = 1072;         // the scene changed: lists and views rebuild
constexpr long kEventChannelsChanged = 1094;      // channels changed or were replaced
constexpr long kEventWorkBegins = 1117;           // long work begins
constexpr long kEventWorkEnds = 1119;             // long work ended
constexpr long kEventFrameCountChanged = 1177;    // the movie's frame count changed
constexpr long kEventFigureChanged = 1288;        // a figure's set, bones or guides changed
constexpr long kEventFaceBayRead = 1539;          // the face-shaping block was read
constexpr long kEventFaceBayWriting = 1540;       // the face-shaping block is about to be written
constexpr long kEventParmValueSet = 5000;         // to a channel's handler: its value was set

class QESceneObjectHandler {
public:
    virtual ~QESceneObjectHandler();
    // An event of a scene object (with an optional matrix); the base answers 0.
    virtual long HandleEvent(QESceneObject* object, long event, float (*m)[4]);
    // An event of a scene; the base answers 0.
    virtual long HandleEvent(QEScene* scene, long event, float (*m)[4]);
};

class QESceneObject : public BDependentProvider {
public:
    typedef uint32_t ID;

    // Families (low 16 bits zero) and exact kinds of the scene core.
    static constexpr ID kFigureKind = 0x20000;
    static constexpr ID kFigureID = 0x20002;
    static constexpr ID kActorKind = 0x40000;
    static constexpr ID kBodyPartID = 0x40003;
    static constexpr ID kCameraID = 0x40004;
    static constexpr ID kLightID = 0x40005;
    static constexpr ID kParmKind = 0x80000;
    static constexpr ID kPropKind = 0xc0000;
    static constexpr ID kPropID = 0xc0006;
    static constexpr ID kCurvePropKind = 0x1c0000;
    static constexpr ID kDeformerPropKind = 0x4c0000;
    static constexpr ID kZonePropKind = 0x8c0000;
    static constexpr ID kDeformerChannelKind = 0x180000;
    static constexpr ID kSmoothScaleKind = 0x380000;
    static constexpr ID kJointKind = 0x580000;
    static constexpr ID kZoneActorKind = 0x3040000;  // the joint zones' display actors
    static constexpr ID kHairPropID = 0x10c0076;
    static constexpr ID kControlPropID = 0x20c008a;

    // Called at the start of every object's destruction; null when none.
    typedef void (*ObjectDeletedFunc)(QESceneObject* object);
    // Tried by the object factory before its own table; a null answer lets the table try.
    typedef QESceneObject* (*ObjectFactoryFunc)(ID id, QEScene* scene, QESceneObjectHandler* handler);
    // Called by the object factory with every object it made and the custom data.
    typedef void (*ObjectCreatedFunc)(QESceneObject* object, void* customData);

    // Process-wide hooks set by the host and the readers, engine thread only.
    static ObjectDeletedFunc msObjectDeletedFunc;
    static ObjectFactoryFunc msObjectFactoryFunc;
    static ObjectCreatedFunc msObjectCreatedFunc;
    static void* msObjectCreatedFuncCustomData;

    static constexpr int kNameSize = 32;  // names hold at most 31 characters

    QESceneObject(ID id, QEScene* scene, QESceneObjectHandler* handler);
    // Clears the state word, calls the deleted hook, then the base tells dependents and providers.
    ~QESceneObject() override;

    static bool IsIdOfKind(ID id, ID kind)
    {
        return (kind & 0xFFFFu) == 0 ? (id & kind) == kind : id == kind;
    }
    bool IsKindOf(ID kind) const { return IsIdOfKind(mTypeId, kind); }
    ID GetType() const { return mTypeId; }

    const char* GetName() const { return mName; }
    const char* GetInternalName() const { return mInternalName; }
    // Copy at most 31 characters; null gives the empty name.
    void SetName(const char* name);
    void SetInternalName(const char* name);

    // The handler's answer to (this, event, m); 0 without handler.
    virtual long NotifyHandler(long event, float (*m)[4] = nullptr);

    // 1 while the object lives; 0 once its destruction has begun.
    int32_t mState;
    int32_t mUseCount;
    char mName[kNameSize];
    char mInternalName[kNameSize];
    ID mTypeId;
    QEScene* mScene;                            // borrows
    QESceneObjectHandler* mHandler;             // borrows; may be null
    BDynamicArray<QESceneObject*>* mParmList;   // owns the list; null until an actor makes it
    BDynamicArray<QESceneObject*>* mChildList;  // owns the list; null until an actor makes it
};
