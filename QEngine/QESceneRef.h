// QESceneRef: one node of a scene reference tree: the scene at the root, actors below it (a
// figure's root actor carries the figure) with their channels and children. Owns its child and
// channel nodes; borrows the scene, the objects and the figure.
// QESearch builds a tree from a scene; QESceneRefEnumerator walks one and calls its callbacks.
//
// EnumerateSceneRef(root)               the first non-zero answer ends the walk and is returned
//   BeginScene
//   per top actor, depth first:  [BeginFigure]  BeginActor
//                                [BeginParms  Parm ...  EndParms]   when it has channels
//                                children ...  EndActor  [EndFigure]
//   EndScene
#pragma once

#include "QEngine/QESceneObject.h"

#include <memory>
#include <vector>

class QEFigure;
class QEScene;

// The root of a figure's IK chains in a scene reference: the object name tags of kind 3 name it.
// Made by QESearch for each figure with chains and owned by the figure's reference node; borrows
// its figure. Internal name "IKChains".
class QEIkChainsRootRef : public QESceneObject {
public:
    static constexpr ID kID = 0x800005d;
    QEIkChainsRootRef(QEScene* scene, QEFigure* figure);

    QEFigure* mFigure;  // borrows
};

class QESceneRef {
public:
    enum Kind { kSceneRef, kActorRef, kParmRef };

    QESceneRef(Kind kind = kSceneRef, QEScene* scene = nullptr, QESceneObject* object = nullptr);
    ~QESceneRef();
    QESceneRef(const QESceneRef&) = delete;
    QESceneRef& operator=(const QESceneRef&) = delete;
    // Drops children and channels, without recursion however deep the tree.
    void Clear();

    Kind mKind;
    QEScene* mScene;                                     // borrows
    QESceneObject* mObject;                              // borrows; the actor or channel, null for the scene
    QEFigure* mFigure;                                   // borrows; set on a figure's root actor
    std::unique_ptr<QEIkChainsRootRef> mIkChainsRoot;    // on a figure's root actor when it has chains
    std::vector<std::unique_ptr<QESceneRef>> mParms;     // channel nodes, in channel order
    std::vector<std::unique_ptr<QESceneRef>> mChildren;  // the scene's top actors, an actor's children
};

class QESceneRefEnumerator {
public:
    virtual ~QESceneRefEnumerator();

    // Walks root (see the map above); -1 for a null root.
    long EnumerateSceneRef(QESceneRef* root);

    // Each answers 0 (go on) in the base.
    virtual long BeginScene(QESceneRef* ref);
    virtual long EndScene(QESceneRef* ref);
    virtual long BeginFigure(QESceneRef* ref);
    virtual long EndFigure(QESceneRef* ref);
    virtual long BeginActor(QESceneRef* ref);
    virtual long EndActor(QESceneRef* ref);
    virtual long BeginParms(QESceneRef* ref);
    virtual long Parm(QESceneRef* ref);
    virtual long EndParms(QESceneRef* ref);

private:
    long EnterActor(QESceneRef* ref);
    long LeaveActor(QESceneRef* ref);
    long WalkActor(QESceneRef* top);
};

// A search of a scene: builds the reference tree of every figure, actor and channel. The flags
// and the option are kept for the callers that choose what a search takes.
class QESearch {
public:
    QESearch(long flags, long option);

    // root becomes the scene's reference: each figure's root actor with its descendants (by
    // child lists; actors of the figure not reached hang below the root) and, when the figure has
    // IK chains, the root of its chains; then the free actors
    // whose parent is none, "UNIVERSE" or outside the scene, with theirs, then any free actor not
    // yet reached. "UNIVERSE" itself is left out; every object appears once. 0, or -1 for a null
    // scene or root.
    int PerformSceneSearch(QEScene* scene, QESceneRef* root) const;

    long mFlags;
    long mOption;
};
