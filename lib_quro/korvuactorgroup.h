// KorvuActorGroup: one actor of a 3D layer's figure scene, with the value channels that override
// the actor's visible parameters in the document. Owns its channels; borrows its layer. Until the
// figure engine is linked no group is ever connected to an actor, so every parameter query gives
// its "no actor" answer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "rv_base/rv_string.h"

class AnimVal;
class Mesh3DLayer;

class KorvuActorGroup {
public:
    // Null names take the defaults: "Unknown Figure", empty, "Unknown Part" (user texts).
    KorvuActorGroup(Mesh3DLayer* layer, const char* figure, const char* internal, const char* external);
    ~KorvuActorGroup();
    KorvuActorGroup(const KorvuActorGroup&) = delete;
    KorvuActorGroup& operator=(const KorvuActorGroup&) = delete;

    // Finds the actor again in the layer's scene; without a scene the group has no actor.
    void UpdateKorvuConnection();

    // Visible parameters of the actor (0 without one); an empty slot list first gets one empty slot
    // per parameter.
    int CountParameters();
    // Empty text, -1 and 1 without an actor; out of range the script console gets the message.
    const char* ParameterName(int index);
    float ParameterMinVal(int index);
    float ParameterMaxVal(int index);
    // The channel of slot `index` (made from the scene's keys when asked and missing); null without
    // an actor.
    AnimVal* Parameter(int index, bool create);
    // The visible parameter named "Bend", -1 without one.
    int PrimaryParameterID();
    bool HasActor() const { return false; }
    int CountSlots() const { return static_cast<int>(fChannels.size()); }

    RV_String fFigureName;
    RV_String fInternalName;
    RV_String fExternalName;
    int32_t fSelectedParameter = -1;

private:
    Mesh3DLayer* fLayer;                                   // borrows the owning layer
    std::vector<std::unique_ptr<AnimVal>> fChannels;       // owns; null slots are not overridden
};
