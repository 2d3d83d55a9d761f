// KvrSceneEnumerator: the host's callbacks for a walk of the scene tree (KvrScene::EnumerateScene).
// Every wrapper lives only for its call. Each answers 0 to go on; any other answer ends the walk
// and becomes its result.
#pragma once

class KvrActor;
class KvrBodyPart;
class KvrCamera;
class KvrFigure;
class KvrHairProp;
class KvrLight;
class KvrParm;
class KvrProp;
class KvrScene;

class KvrSceneEnumerator {
public:
    virtual ~KvrSceneEnumerator() = default;
    virtual long BeginScene(const KvrScene*) { return 0; }
    virtual long EndScene(const KvrScene*) { return 0; }
    virtual long BeginFigure(const KvrFigure&) { return 0; }
    virtual long EndFigure(const KvrFigure&) { return 0; }
    virtual long BeginBodyPart(const KvrBodyPart&) { return 0; }
    virtual long EndBodyPart(const KvrBodyPart&) { return 0; }
    virtual long BeginHairProp(KvrHairProp&) { return 0; }
    virtual long EndHairProp(const KvrHairProp&) { return 0; }
    virtual long BeginProp(const KvrProp&) { return 0; }
    virtual long EndProp(const KvrProp&) { return 0; }
    virtual long BeginLight(const KvrLight&) { return 0; }
    virtual long EndLight(const KvrLight&) { return 0; }
    virtual long BeginCamera(const KvrCamera&) { return 0; }
    virtual long EndCamera(const KvrCamera&) { return 0; }
    virtual long BeginParms(const KvrActor&) { return 0; }
    virtual long Parm(KvrParm&) { return 0; }
    virtual long EndParms(const KvrActor&) { return 0; }
};
