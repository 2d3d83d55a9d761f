// KvrSceneRefEnumerator: walks an engine scene reference tree and hands each node to the host's
// KvrSceneEnumerator as a temporary wrapper. Borrows the scene wrapper and the host's enumerator.
#pragma once

#include "QEngine/QESceneRef.h"

class KvrScene;
class KvrSceneEnumerator;

class KvrSceneRefEnumerator : public QESceneRefEnumerator {
public:
    KvrSceneRefEnumerator(KvrScene* scene, KvrSceneEnumerator* enumerator);

    long BeginScene(QESceneRef* ref) override;
    long EndScene(QESceneRef* ref) override;
    long BeginFigure(QESceneRef* ref) override;
    long EndFigure(QESceneRef* ref) override;
    // Other kinds than body part, hair prop, prop, camera and light answer -1.
    long BeginActor(QESceneRef* ref) override;
    long EndActor(QESceneRef* ref) override;
    long BeginParms(QESceneRef* ref) override;
    long Parm(QESceneRef* ref) override;
    long EndParms(QESceneRef* ref) override;

private:
    long Actor(QESceneRef* ref, bool begin);

    KvrScene* mScene;                 // borrows
    KvrSceneEnumerator* mEnumerator;  // borrows
    long mResult = 0;                 // the last answer
};
