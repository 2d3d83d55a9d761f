#include "Plugin/KorvuSdk/KvrActor.h"

#include "QEngine/QEActor3D.h"

KvrActor::KvrActor(QEActor3D* actor) : KvrSceneObject(kSOUndetermined), mActor(nullptr)
{
    Bind(actor);
}

KvrActor::~KvrActor() = default;

void KvrActor::Bind(QEActor3D* actor)
{
    mActor = actor;
    Refresh();
}

void KvrActor::Refresh()
{
    if (mActor)
        SetTypeByQEType(mActor);
    CopyNames(mActor);
}
