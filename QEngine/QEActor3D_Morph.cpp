// Morph targets of an actor from a mesh, an OBJ file or the current shape; the edge walk that
// reorders a target; baking constant targets; actor names from OBJ object names.
#include "QEngine/QEActor3D_Morph.h"

#include "Base/BDynamicArray.h"
#include "Base/BEdgeList.h"
#include "Base/BError.h"
#include "Base/BFilePicker.h"
#include "Base/BPath.h"
#include "MEngine/source/MEEdgeList.h"
#include "MEngine/source/MEGeom.h"
#include "MEngine/source/MEObject.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "PlatformBasics/PB_Core/PB_StringTable.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEClothDynamicsParm.h"
#include "QEngine/QEDeformerPropParm.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"
#include "QEngine/QETargetParm.h"

#include <cstring>
#include <vector>

namespace {

const char kQEActor3DMorphSrc[] = "QEngine/QEActor3D_Morph";
// A bit in an edge's mEdgeFlags. The base mesh outlives a reorder and so do its marks, which is
// why QEAutoReorderMorph clears them before it starts.
constexpr uint32_t kEdgeReorderVisited = 0x20000;
constexpr uint32_t kUnusedMungeParmID = 0x80060;

// The fallback goes into the buffer first, so text is a valid string before the table look-up. It
// must fit 256 bytes with its terminator.
void WarnString(int index, const char* fallback)
{
    char text[256];
    std::strcpy(text, fallback);
    GetIndStringAsCString(text, 1031, index);
    bWarning(text);
}

bool Visited(const MEEdge& e)
{
    return (e.mEdgeFlags & kEdgeReorderVisited) != 0;
}

// Marks the pair visited and places the target positions the shared ends give; true when the
// pair's ends run in opposite directions.
bool VisitPair(MEEdge& be, MEEdge& te, VERTEX* out, const VERTEX* targetVerts)
{
    be.mEdgeFlags |= kEdgeReorderVisited;
    te.mEdgeFlags |= kEdgeReorderVisited;
    const int32_t a0 = be.mVert1, a1 = be.mVert2, b0 = te.mVert1, b1 = te.mVert2;
    // A vertex number found in both edges counts as matched, and the other base end takes the
    // position of the target's other end. Base (4, 7) against target (7, 9) share 7, so out[4]
    // becomes targetVerts[9]. If the edges share no end, nothing is placed.
    if (a0 != b0 && a0 != b1) {
        if (b1 == a1)
            out[a0] = targetVerts[b0];
        else if (b0 == a1)
            out[a0] = targetVerts[b1];
    }
    // The mirror case for the second end. When both ends are shared neither block writes, and out
    // keeps the position it started with.
    if (a1 != b1 && a1 != b0) {
        if (b0 == a0)
            out[a1] = targetVerts[b1];
        else if (b1 == a0)
            out[a1] = targetVerts[b0];
    }
    // In the example of base (4, 7) and target (7, 9), a1 == b0 gives true: the shared vertex is
    // the second end of one and the first of the other. The walk then uses kReversedOrder for this
    // pair's neighbours.
    return a0 == b1 || a1 == b0;
}

// The neighbour of a pair: which attached edge of the base and which of the target.
int Attached(const MEEdgeList& list, const MEEdge& e, int which)
{
    switch (which) {
        case 0:
            return list.GetAttachedEdgeP1V1(&e);
        case 1:
            return list.GetAttachedEdgeP1V2(&e);
        case 2:
            return list.GetAttachedEdgeP2V1(&e);
        default:
            return list.GetAttachedEdgeP2V2(&e);
    }
}

// Neighbour order (P1V2, P1V1, P2V1, P2V2) of the base, and the target's partner of each.
const int kBaseOrder[4] = {1, 0, 2, 3};
const int kSameOrder[4] = {1, 0, 2, 3};
// For a reversed pair both the polygon side and the end swap: base P1V2 goes with target P2V1,
// P1V1 with P2V2, P2V1 with P1V2, and P2V2 with P1V1.
const int kReversedOrder[4] = {2, 3, 1, 0};

}  // namespace

// The two edges must belong to the edge lists of base and target, since the frames keep their
// mIndex and look them up again. Positions are read from target and written to out, so out must
// not be target's own vertex array.
bool ProcessEdgeReorderRecursive(MEEdge& baseEdge, MEEdge& targetEdge, VERTEX* out, MEGeom* base,
                                 MEGeom* target)
{
    if (Visited(baseEdge))
        return true;
    // The base edge is new but its partner has been used already. The mismatch is reported and the
    // pair left out, because an edge may belong to one pair at most.
    if (Visited(targetEdge)) {
        PB_CallAssert_(kQEActor3DMorphSrc, __LINE__);
        return true;
    }
    const VERTEX* targetVerts = target->Verts();
    MEEdgeList& baseList = base->mEdgeList;
    MEEdgeList& targetList = target->mEdgeList;
    // One frame per pair in progress: the walk goes as deep as the edges go, so it keeps its own
    // stack and visits the neighbours in the order a recursive walk would.
    struct Frame {
        // Indices rather than pointers into the edge lists. next is the neighbour to try when the
        // walk comes back to this pair, and 4 means the pair is done.
        int32_t baseIndex;
        int32_t targetIndex;
        bool reversed;
        int next;
    };
    std::vector<Frame> stack;
    stack.push_back(
        {baseEdge.mIndex, targetEdge.mIndex, VisitPair(baseEdge, targetEdge, out, targetVerts), 0});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next >= 4) {
            stack.pop_back();
            continue;
        }
        // next moves on before anything is pushed: push_back may relocate the frames and leave top
        // dangling, so top must not be used after the push below.
        const int k = top.next++;
        MEEdge* be = baseList.Edge(top.baseIndex);
        MEEdge* te = targetList.Edge(top.targetIndex);
        const int bi = Attached(baseList, *be, kBaseOrder[k]);
        const int ti = Attached(targetList, *te, top.reversed ? kReversedOrder[k] : kSameOrder[k]);
        // A negative index is taken as no neighbour on that side. Both meshes must have one, else
        // this direction is skipped.
        if (bi < 0 || ti < 0 || bi >= baseList.NumEdges() || ti >= targetList.NumEdges())
            continue;
        MEEdge* nb = baseList.Edge(bi);
        MEEdge* nt = targetList.Edge(ti);
        // Skipping when either edge is marked keeps the pairing one to one. It also ends the walk,
        // as each push uses up an unmarked edge.
        if (Visited(*nb) || Visited(*nt))
            continue;
        // Marks the pair before it is pushed, so the same edge cannot be reached again through
        // another neighbour and pushed twice.
        const bool reversed = VisitPair(*nb, *nt, out, targetVerts);
        stack.push_back({bi, ti, reversed, 0});
    }
    return true;
}

void QEAutoReorderMorph(GEOM* target, MEGeom* base)
{
    if (target == nullptr || base == nullptr)
        return;
    MEGeom wrapped;
    if (wrapped.SetGeom(target, false) != 0)
        return;
    const int n = base->NumVerts(false);
    const int edges = base->mEdgeList.NumEdges();
    // The counts must agree because one edge index and one vertex count serve both meshes below;
    // unequal meshes are left untouched.
    if (n <= 0 || n != wrapped.NumVerts(false) || edges != wrapped.mEdgeList.NumEdges())
        return;
    MEEdge* baseEdges = base->mEdgeList.EdgeData();
    MEEdge* targetEdges = wrapped.mEdgeList.EdgeData();
    for (int i = 0; i < edges; ++i)
        baseEdges[i].mEdgeFlags &= ~kEdgeReorderVisited;
    // Starts as a copy, so vertices the walk does not place keep their positions. Writing into
    // target->verts directly would destroy positions still to be read, for instance when two
    // vertices trade places.
    std::vector<VERTEX> out(target->verts, target->verts + n);
    bool walked = false;
    // One walk covers the edges reachable from its start. Going on through the list starts another
    // walk for separate pieces of the mesh, provided an edge there still matches.
    for (int i = 0; i < edges; ++i) {
        MEEdge& be = baseEdges[i];
        MEEdge& te = targetEdges[i];
        if (Visited(be) || Visited(te))
            continue;
        // Edges match when they join the same two vertex numbers, in either direction: (3, 8)
        // matches (8, 3).
        const bool same = (be.mVert1 == te.mVert1 && be.mVert2 == te.mVert2) ||
                          (be.mVert1 == te.mVert2 && be.mVert2 == te.mVert1);
        if (!same)
            continue;
        ProcessEdgeReorderRecursive(be, te, out.data(), base, &wrapped);
        walked = true;
    }
    if (walked)
        std::memcpy(target->verts, out.data(), sizeof(VERTEX) * static_cast<size_t>(n));
}

// target remains the caller's to free, as both callers here do, but with reorder set its vertex
// positions may be rewritten in place. Null comes back when no channel could be made.
QETargetParm* QEActor3D::AddMorphTargetGeom(GEOM* target, const char* name, bool reorder, bool addParmFlag)
{
    if (target == nullptr)
        return nullptr;
    if (name == nullptr || name[0] == '\0') {
        PB_CallAssert_(kQEActor3DMorphSrc, __LINE__);
        name = "";
    }
    char unique[32] = {};
    const char* useName = name;
    // A name already taken is replaced by a unique one, so adding a target does not displace an
    // existing channel. useName may point into unique, which therefore lives as long as the
    // function.
    if (FindParmByInternalName(name) != nullptr) {
        forceUniqueActorParmName(this, name, unique, true);
        useName = unique;
    }
    // Has to come before SetTargetGeom, which would otherwise be given the positions in the old
    // order.
    if (reorder && mMeshObject != nullptr && mMeshObject->mGeom != nullptr)
        QEAutoReorderMorph(target, mMeshObject->mGeom);
    QETargetParm* channel =
        dynamic_cast<QETargetParm*>(QEScene::CreateObject(QETargetParm::kID, mScene, mHandler));
    if (channel == nullptr)
        return nullptr;
    channel->ITargetParm(useName, 1, 42, this, 0, nullptr);
    // A non-zero result means the mesh was refused. AddParm has not run yet, so the channel can be
    // deleted here without being taken off the actor's list.
    if (channel->SetTargetGeom(target) != 0) {
        WarnString(61, "The morph target's vertex count differs from the object's.");
        delete channel;
        return nullptr;
    }
    channel->SetInternalName(useName);
    channel->SetTrackingScale(0.02f);
    channel->SetInitTrackingScale(0.02f);
    AddParm(channel, addParmFlag);
    return channel;
}

QETargetParm* QEActor3D::AddMorphTargetFile(const BPath& path, const char* name, bool reorder)
{
    // The default need not be unused: AddMorphTargetGeom makes a name unique when the actor
    // already has it.
    if (name == nullptr || name[0] == '\0')
        name = "Shape1";
    BFilePicker folder;  // the working folder comes back when it goes
    if (mScene != nullptr)
        mScene->NotifyHandler(kEventWorkBegins);
    GEOM* mesh = GEOM_ReadWavefront(path.GetFullPath().c_str(), nullptr);
    if (mesh == nullptr) {
        WarnString(60, "The OBJ file could not be read.");
        return nullptr;
    }
    QETargetParm* channel = AddMorphTargetGeom(mesh, name, reorder, false);
    // The mesh read from the file is freed whether or not a channel was made from it.
    GEOM_Free(mesh);
    if (mScene != nullptr)
        mScene->NotifyHandler(kEventWorkEnds);
    return channel;
}

QETargetParm* QEActor3D::CreateMorphTargetFromCurrentState(char* name)
{
    if (mEdgeList == nullptr || mEdgeList->workVerts == nullptr || mGeom == nullptr || mGeom->numbVerts < 1)
        return nullptr;
    const int32_t n = mGeom->numbVerts;
    // The shape is built in the edge list's workVerts, so that buffer must hold at least the
    // mesh's n vertices.
    if (mEdgeList->numVerts < n)
        return nullptr;
    VERTEX* work = mEdgeList->workVerts;
    // Working on a copy leaves the actor's base mesh as it is while the channels deform the
    // positions.
    std::memcpy(work, mGeom->verts, sizeof(VERTEX) * static_cast<size_t>(n));
    VERTEX origin = {0, 0, 0};
    GetOffset(&origin);
    if (GetParmList() != nullptr) {
        BDynamicArray<QESceneObject*>* list = GetParmList();
        for (int32_t i = 1; i <= list->Count(); ++i) {
            QESceneObject* object = list->NthItem(i);
            if (object == nullptr)
                continue;
            const uint32_t type = object->GetType();
            // The shape takes in just these kinds of channel; what other channels do to the actor
            // does not become part of the target. They run in list order, each on the result of
            // the one before.
            if (type == QETargetParm::kID || type == QEDeformerPropParm::kID ||
                type == QEClothDynamicsParm::kID || type == kUnusedMungeParmID)
                static_cast<QEParm*>(object)->DoVertMunge(work, n, &origin);
        }
    }
    GEOM* shape = GEOM_Alloc();
    if (shape == nullptr)
        return nullptr;
    // The new mesh borrows the work buffer as its vertices. Its own pointer and count are kept and
    // put back before GEOM_Free, which would otherwise free a buffer that belongs to the edge
    // list.
    VERTEX* own = shape->verts;
    const int32_t ownCount = shape->numbVerts;
    shape->verts = work;
    shape->numbVerts = n;
    QETargetParm* channel = AddMorphTargetGeom(shape, name, gKorvuPrefs.autoReorderMorphs != 0, false);
    shape->verts = own;
    shape->numbVerts = ownCount;
    GEOM_Free(shape);
    SetChanged(true);
    ApplyParms();
    if (mScene != nullptr)
        mScene->mFlags |= kSceneChanged;
    return channel;
}

// The channels keep their values, so a second call would apply them to the mesh again. Null input
// or an actor without a mesh or channel list gives false.
bool AbsorbConstantMorphTargets(QEActor3D* actor)
{
    if (actor == nullptr || actor->mGeom == nullptr || actor->GetParmList() == nullptr)
        return false;
    VERTEX origin = {0, 0, 0};
    actor->GetOffset(&origin);
    bool applied = false;
    BDynamicArray<QESceneObject*>* list = actor->GetParmList();
    for (int32_t i = 1; i <= list->Count(); ++i) {
        QESceneObject* object = list->NthItem(i);
        if (object == nullptr || object->GetType() != QETargetParm::kID)
            continue;
        QEParm* channel = static_cast<QEParm*>(object);
        // A channel that is zero throughout has nothing to bake in; without this test it would
        // still make the result true.
        if (channel->IsValueAllKeys(0.0f))
            continue;
        const float v = channel->GetValue();
        // Constant means that all keys equal the current value: keys 0.5 and 0.5 are baked in,
        // keys 0 and 0.5 are not.
        if (!channel->IsValueAllKeys(v))
            continue;
        channel->DoVertMunge(actor->mGeom->verts, actor->mGeom->numbVerts, &origin);
        applied = true;
    }
    return applied;
}

void Korvu6_ActorNameFromObjectName(const char* objectName, BString& out)
{
    out = "";
    if (objectName == nullptr || objectName[0] == '\0')
        return;
    const size_t length = std::strlen(objectName);
    for (const char* ending : {"_IK", "_proxy", "_origin", "_IKPROXY"}) {
        const size_t e = std::strlen(ending);
        // The length test keeps the pointer from going before the start of the string. A name that
        // is nothing but the ending, such as "_IK", passes it and gives an empty result.
        if (length >= e && std::strcmp(objectName + length - e, ending) == 0) {
            // Cuts at the last underscore only, so "my_hand_IK" becomes "my_hand".
            out = BString(objectName).BeforeLast('_');
            return;
        }
    }
    out = objectName;
}
