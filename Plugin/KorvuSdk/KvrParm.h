// KvrParm: the public handle of one engine channel: its limits, hidden flag, value at a frame and
// keys, exchanged with the host as _Kvrkey records. Borrows the channel; an unbound wrapper
// answers fixed defaults.
#pragma once

#include "Plugin/KorvuSdk/KvrSceneObject.h"

#include <cstdint>
#include <vector>

class KvrParmOverrider;
class QEActor3D;
class QEParm;

// One key as the host sees it.
struct _Kvrkey {
    int32_t frame;
    int32_t flags;  // the key's frame flags as the engine stores them; the host writes 1
    float value;
};

class KvrParm : public KvrSceneObject {
public:
    explicit KvrParm(QEParm* parm = nullptr);
    ~KvrParm() override;

    // Binds the wrapper to the channel (null unbinds): type code from its kind, its two names.
    void Bind(QEParm* parm);
    QEParm* Parm() const { return mParm; }

    float MinValue() const;      // -1,000,000 unbound
    float MaxValue() const;      // 1,000,000 unbound
    float CurrentValue() const;  // 0 unbound
    bool IsAnimated();
    bool IsHidden();
    // The channel consults the overrider for every value it computes; the channel, null unbound.
    QEParm* RegisterOverrideCallback(KvrParmOverrider* overrider);
    // 0 unbound, without key store or while the store is static.
    long GetNumberKeys();
    bool IsKeyFrame(int frame);
    // Untouched when unbound.
    void GetFrameValue(float frame, float& value);
    // The frame is truncated towards zero.
    void SetFrameValue(float frame, float value);
    // Every stored key in the store's order (also while static).
    void GetKeys(std::vector<_Kvrkey>& keys);
    // Replaces every key, then drops the computed-value caches and tells the actor.
    void SetKeys(std::vector<_Kvrkey>& keys);
    // Marks the actor that recomputes this channel's effect as needing its channels applied.
    void SetDirty();

private:
    QEParm* mParm;  // borrows; null when unbound
};

// The actor whose channels apply when a channel of `actor` changed: its parent (the actor itself
// without one, or under "UNIVERSE"), or the scene's root actor when the change reaches the whole
// scene; marked as needing its channels applied. Nothing without current scene or actor.
void KvrMarkChannelOwnerDirty(QEActor3D* actor);
