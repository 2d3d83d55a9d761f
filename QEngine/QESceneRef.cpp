/*
 * Builds a tree of references over a scene's figures, actors and channels, and walks it through
 * overridable callbacks. A search empties the given root, then adds the figures' actors first and
 * the remaining actors of the scene after them; one shared set of objects already taken keeps an
 * actor from appearing twice. A walk then visits that tree depth first, and the first nonzero
 * callback answer ends it and is returned. References own their child and channel references, but
 * clearing them deletes none of the scene objects they point to.
 */
#include "QEngine/QESceneRef.h"

#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEScene.h"

#include <cstring>
#include <unordered_set>

QESceneRef::QESceneRef(Kind kind, QEScene* scene, QESceneObject* object)
    : mKind(kind), mScene(scene), mObject(object), mFigure(nullptr)
{}

QESceneRef::~QESceneRef()
{
    Clear();
}

QEIkChainsRootRef::QEIkChainsRootRef(QEScene* scene, QEFigure* figure)
    : QESceneObject(kID, scene, nullptr), mFigure(figure)
{
    SetInternalName("IKChains");
    SetName("IKChains");
}

// Frees the subtree without recursion: each reference hands its children to the doomed list before
// it is destroyed, so a chain thousands of levels deep uses no more call stack than a short one.
// Kind, scene, object and figure are left as they were.
void QESceneRef::Clear()
{
    mParms.clear();
    mIkChainsRoot.reset();
    std::vector<std::unique_ptr<QESceneRef>> doomed = std::move(mChildren);
    mChildren.clear();
    while (!doomed.empty()) {
        std::unique_ptr<QESceneRef> ref = std::move(doomed.back());
        doomed.pop_back();
        for (auto& child : ref->mChildren)
            doomed.push_back(std::move(child));
        // The moved-from entries are null now. The destructor runs Clear again and would
        // dereference them if they stayed.
        ref->mChildren.clear();
    }
}

// ==== walking ==================================================================================

QESceneRefEnumerator::~QESceneRefEnumerator() = default;

// Zero means continue, so a subclass overrides only the callbacks it needs.
long QESceneRefEnumerator::BeginScene(QESceneRef*)
{
    return 0;
}
long QESceneRefEnumerator::EndScene(QESceneRef*)
{
    return 0;
}
long QESceneRefEnumerator::BeginFigure(QESceneRef*)
{
    return 0;
}
long QESceneRefEnumerator::EndFigure(QESceneRef*)
{
    return 0;
}
long QESceneRefEnumerator::BeginActor(QESceneRef*)
{
    return 0;
}
long QESceneRefEnumerator::EndActor(QESceneRef*)
{
    return 0;
}
long QESceneRefEnumerator::BeginParms(QESceneRef*)
{
    return 0;
}
long QESceneRefEnumerator::Parm(QESceneRef*)
{
    return 0;
}
long QESceneRefEnumerator::EndParms(QESceneRef*)
{
    return 0;
}

// Channels are reported before any child actor. An actor without channels gets neither BeginParms
// nor EndParms, and a nonzero answer from Parm skips EndParms.
long QESceneRefEnumerator::EnterActor(QESceneRef* ref)
{
    long answer = ref->mFigure ? BeginFigure(ref) : 0;
    if (!answer)
        answer = BeginActor(ref);
    if (answer || ref->mParms.empty())
        return answer;
    if ((answer = BeginParms(ref)) != 0)
        return answer;
    for (const auto& parm : ref->mParms) {
        if ((answer = Parm(parm.get())) != 0)
            return answer;
    }
    return EndParms(ref);
}

// Closes in the reverse order of EnterActor, so the figure's pair encloses its root actor and
// everything below it.
long QESceneRefEnumerator::LeaveActor(QESceneRef* ref)
{
    long answer = EndActor(ref);
    if (!answer && ref->mFigure)
        answer = EndFigure(ref);
    return answer;
}

// Depth first with an explicit stack: a long parent chain read from a file cannot exhaust the
// call stack.
long QESceneRefEnumerator::WalkActor(QESceneRef* top)
{
    struct Frame {
        QESceneRef* ref;
        size_t next;
    };
    long answer = EnterActor(top);
    std::vector<Frame> stack{{top, 0}};
    while (!answer && !stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next < frame.ref->mChildren.size()) {
            // The index advances before the push below, which may reallocate the stack and leave
            // frame dangling. For A with children B and C the order is enter A, enter B, leave B,
            // enter C, leave C, leave A.
            QESceneRef* child = frame.ref->mChildren[frame.next++].get();
            answer = EnterActor(child);
            stack.push_back({child, 0});
        } else {
            answer = LeaveActor(frame.ref);
            stack.pop_back();
        }
    }
    return answer;
}

// Once a callback stops the walk, the actors still open get no End calls and EndScene is not
// called either. The -1 for a null root looks the same as a callback answering -1.
long QESceneRefEnumerator::EnumerateSceneRef(QESceneRef* root)
{
    if (!root)
        return -1;
    long answer = BeginScene(root);
    for (size_t i = 0; !answer && i < root->mChildren.size(); ++i)
        answer = WalkActor(root->mChildren[i].get());
    return answer ? answer : EndScene(root);
}

// ==== searching ================================================================================

namespace {
bool IsUniverse(const QESceneObject* object)
{
    return object && std::strcmp(object->GetInternalName(), "UNIVERSE") == 0;
}

class TreeBuilder {
public:
    explicit TreeBuilder(QEScene* scene) : mScene(scene) {}

    bool Taken(const QESceneObject* object) const { return mTaken.count(object) != 0; }

    // The reference of object with its channels and, through the child lists, every descendant
    // not taken yet.
    std::unique_ptr<QESceneRef> Build(QESceneObject* object)
    {
        std::unique_ptr<QESceneRef> top = MakeActorRef(object);
        std::vector<QESceneRef*> pending{top.get()};
        // The raw pointers stay valid while the child vectors grow, because the references
        // themselves live on the heap. Taking the last entry first does not disturb sibling order,
        // since all children of a reference are appended before the next one is popped.
        while (!pending.empty()) {
            QESceneRef* ref = pending.back();
            pending.pop_back();
            const BDynamicArray<QESceneObject*>* children = ref->mObject->mChildList;
            for (int32_t i = 1; children && i <= children->Count(); ++i) {
                QESceneObject* child = children->NthItem(i);
                if (!child || Taken(child) || IsUniverse(child))
                    continue;
                // The child is marked taken as its reference is made, so child lists that form a
                // loop, A listing B and B listing A, still come to an end.
                ref->mChildren.push_back(MakeActorRef(child));
                pending.push_back(ref->mChildren.back().get());
            }
        }
        return top;
    }

private:
    std::unique_ptr<QESceneRef> MakeActorRef(QESceneObject* object)
    {
        mTaken.insert(object);
        auto ref = std::make_unique<QESceneRef>(QESceneRef::kActorRef, mScene, object);
        const BDynamicArray<QESceneObject*>* parms = object->mParmList;
        for (int32_t i = 1; parms && i <= parms->Count(); ++i) {
            if (QESceneObject* parm = parms->NthItem(i))
                ref->mParms.push_back(std::make_unique<QESceneRef>(QESceneRef::kParmRef, mScene, parm));
        }
        return ref;
    }

    QEScene* mScene;
    std::unordered_set<const QESceneObject*> mTaken;
};

// Gathers loose and figure actors once, so that each parent test in the search is a set lookup
// instead of a scan of every list.
std::unordered_set<const QEActor3D*> ActorsOf(const QEScene& scene)
{
    std::unordered_set<const QEActor3D*> actors;
    auto add = [&actors](const BDynamicArray<QEActor3D*>& list) {
        for (int32_t i = 1; i <= list.Count(); ++i)
            actors.insert(list.NthItem(i));
    };
    add(scene.mActorList);
    for (int32_t f = 1; f <= scene.mFigureList.Count(); ++f) {
        if (const QEFigure* figure = scene.mFigureList.NthItem(f))
            add(figure->mActorList);
    }
    return actors;
}
}  // namespace

QESearch::QESearch(long flags, long option) : mFlags(flags), mOption(option) {}

// Null arguments return -1 and leave root untouched. Otherwise the old tree is freed first, so
// pointers into it are dead after the call.
int QESearch::PerformSceneSearch(QEScene* scene, QESceneRef* root) const
{
    if (!scene || !root)
        return -1;
    root->Clear();
    root->mKind = QESceneRef::kSceneRef;
    root->mScene = scene;
    root->mObject = nullptr;
    root->mFigure = nullptr;
    TreeBuilder builder(scene);

    for (int32_t f = 1; f <= scene->mFigureList.Count(); ++f) {
        QEFigure* figure = scene->mFigureList.NthItem(f);
        if (!figure)
            continue;
        QEActor3D* rootActor = figure->mRootActor ? figure->mRootActor : figure->mActorList.FirstItem();
        if (!rootActor || builder.Taken(rootActor) || IsUniverse(rootActor))
            continue;
        std::unique_ptr<QESceneRef> ref = builder.Build(rootActor);
        // Only this top reference carries the figure, which is what makes the walk call
        // BeginFigure and EndFigure around it.
        ref->mFigure = figure;
        if (figure->mNumInkyChains > 0)
            ref->mIkChainsRoot = std::make_unique<QEIkChainsRootRef>(scene, figure);
        // Figure actors that the child lists did not reach go directly under the figure's root, so
        // they are still visited inside the figure's callbacks.
        for (int32_t i = 1; i <= figure->mActorList.Count(); ++i) {
            QEActor3D* actor = figure->mActorList.NthItem(i);
            if (actor && !builder.Taken(actor) && !IsUniverse(actor))
                ref->mChildren.push_back(builder.Build(actor));
        }
        root->mChildren.push_back(std::move(ref));
    }

    const BDynamicArray<QEActor3D*>& free = scene->mActorList;
    const std::unordered_set<const QEActor3D*> inScene = ActorsOf(*scene);
    // The first pass builds from actors at the top of a hierarchy, which draws in their
    // descendants; the second adds what is left, such as actors whose parents form a loop. With X
    // listed before its parent Y, pass 0 skips X and builds Y with X below it, provided Y's child
    // list names X; a single pass would have put X at the top level.
    for (int pass = 0; pass < 2; ++pass) {
        for (int32_t i = 1; i <= free.Count(); ++i) {
            QEActor3D* actor = free.NthItem(i);
            if (!actor || builder.Taken(actor) || IsUniverse(actor))
                continue;
            QEActor3D* parent = actor->mParent;
            // A parent found in none of the scene's lists counts as no parent, so its child starts
            // a tree of its own.
            const bool top = !parent || IsUniverse(parent) || inScene.count(parent) == 0;
            if (top || pass == 1)
                root->mChildren.push_back(builder.Build(actor));
        }
    }
    return 0;
}
