// KorvuActorGroup: one actor of a 3D layer's figure scene, with the value channels that override
// the actor's visible parameters in the document. Owns its channels; borrows its layer, the scene
// it was last connected to and the engine actor found in it. Errors go to the script console.
#pragma once

#include "rv_base/rv_string.h"

#include <cstdint>
#include <memory>
#include <vector>

class AnimVal;
class KvrActor;
class KvrParm;
class KvrScene;
class Mesh3DLayer;

class KorvuActorGroup {
public:
    // Null names take the defaults: "Unknown Figure", empty, "Unknown Part" (user texts).
    KorvuActorGroup(Mesh3DLayer* layer, const char* figure, const char* internal, const char* external);
    ~KorvuActorGroup();
    KorvuActorGroup(const KorvuActorGroup&) = delete;
    KorvuActorGroup& operator=(const KorvuActorGroup&) = delete;

    // Stores the scene and finds the actor by its figure's and its own internal name (querying the
    // scene's hierarchy again when the first look-up fails); without a scene the group has no actor.
    void UpdateKorvuConnection(KvrScene* scene);
    void UpdateKorvuConnection();

    // Visible parameters of the actor (0 without one); an empty slot list first gets one empty slot
    // per parameter.
    int CountParameters();
    // The i-th visible parameter; null without actor or out of range (with the console message).
    KvrParm* KorvuParm(int index);
    // Empty text, -1 and 1 without an actor; out of range the script console gets the message.
    const char* ParameterName(int index);
    float ParameterMinVal(int index);
    float ParameterMaxVal(int index);
    // The channel of slot `index` (made from the scene's keys when asked and missing); null without
    // an actor.
    AnimVal* Parameter(int index, bool create);
    // Deletes the channel of slot `index` and gives the parameter back the scene's keys it had when
    // the channel was made (an undo that goes back past the channel's making).
    void DropParameter(int index);
    // The first visible parameter named "Bend" below the slot count, -1 without one.
    int PrimaryParameterID();
    bool HasActor() const { return fActor != nullptr; }
    int CountSlots() const { return static_cast<int>(fChannels.size()); }

    RV_String fFigureName;
    RV_String fInternalName;
    RV_String fExternalName;
    int32_t fSelectedParameter = -1;

private:
    Mesh3DLayer* fLayer;                              // borrows the owning layer
    KvrScene* fScene = nullptr;                       // borrows
    KvrActor* fActor = nullptr;                       // borrows (the scene's hierarchy owns it)
    std::vector<std::unique_ptr<AnimVal>> fChannels;  // owns; null slots are not overridden
    // Per slot, the scene's keys of the parameter when its channel was made.
    struct SceneKey {
        int frame;
        int flags;
        float value;
    };
    std::vector<std::vector<SceneKey>> fSceneKeys;
};
