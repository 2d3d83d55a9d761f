// KvrActor: the public wrapper of one engine actor: its kind's type code and its two names, bound
// by the scene's look-ups. Borrows the actor; an unbound wrapper has none.
#pragma once

#include "Plugin/KorvuSdk/KvrSceneObject.h"

class QEActor3D;

class KvrActor : public KvrSceneObject {
public:
    explicit KvrActor(QEActor3D* actor = nullptr);
    ~KvrActor() override;

    // Binds the wrapper to the actor (null unbinds) and refreshes it.
    void Bind(QEActor3D* actor);
    // The type code and names again from the bound actor.
    void Refresh();
    QEActor3D* Actor() const { return mActor; }

private:
    QEActor3D* mActor;  // borrows; null when unbound
};
