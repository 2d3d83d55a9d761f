/*
 * Keeps a scene's cloth simulators and the partial figure meshes they collide with, both as lists
 * of owned pointers. Lookups by name or by actor walk the simulator list in order and skip null
 * entries. The current simulator is a borrowed entry of that list, so a removal has to move it.
 * Sub-meshes are shared between simulators: a figure and a set of excluded names identify one, and
 * SyncFigUnimeshes marks those still needed through mInUse and deletes the others. The scene makes
 * its manager on the first request.
 */
#include "QEngine/QEClothSimulatorManager.h"

#include "Base/BMemory.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEClothSimulator.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEFigureSubUnimesh.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEStitchEngine.h"

#include <algorithm>
#include <cstring>
#include <new>

VERTEX* clothTmpVerts = nullptr;

namespace {

const char kQEClothSimulatorManagerFile[] = "QEngine/QEClothSimulatorManager";

// Gives memory back only when fewer than half the slots are used, so single removals do not
// reallocate each time. With capacity 8, size 4 changes nothing and size 3 shrinks.
template <typename T>
void ShrinkBelowHalf(std::vector<T>& list)
{
    if (list.size() < list.capacity() / 2)
        list.shrink_to_fit();
}

}  // namespace

QEClothSimulatorManager::QEClothSimulatorManager(QEScene* owner) : scene(owner)
{
    PB_ASSERT(owner, kQEClothSimulatorManagerFile);
}

QEClothSimulatorManager::~QEClothSimulatorManager()
{
    for (QEClothSimulator* s : simulators)
        delete s;
    simulators.clear();
    curSimulator = nullptr;
    // The buffer is global, not per manager; clearing the pointer after the free keeps a later
    // manager's destructor from freeing it again.
    if (clothTmpVerts != nullptr) {
        MEM_Free(clothTmpVerts);
        clothTmpVerts = nullptr;
    }
    for (QEFigureSubUnimesh* m : subMeshes)
        delete m;
    subMeshes.clear();
}

QEClothSimulator* QEClothSimulatorManager::FindSimulator(const char* name) const
{
    // strcmp must not be given a null pointer, so a null name counts as not found.
    if (name == nullptr)
        return nullptr;
    for (QEClothSimulator* s : simulators)
        if (s != nullptr && std::strcmp(s->name, name) == 0)
            return s;
    return nullptr;
}

bool QEClothSimulatorManager::SetCurSimulator(const char* name)
{
    QEClothSimulator* found = FindSimulator(name);
    if (found == nullptr)
        return false;
    curSimulator = found;
    return true;
}

bool QEClothSimulatorManager::SetCurSimulator(QEClothSimulator* simulator)
{
    if (simulator == nullptr)
        return false;
    // The current simulator must be an entry of this list. The search compares addresses, so the
    // argument is not dereferenced before it is known to be listed.
    if (std::find(simulators.begin(), simulators.end(), simulator) == simulators.end()) {
        PB_ASSERT(false, kQEClothSimulatorManagerFile);
        return false;
    }
    curSimulator = simulator;
    return true;
}

// The caller takes over the removed simulator, because the destructor deletes only what is still
// listed.
bool QEClothSimulatorManager::RemoveSimulator(QEClothSimulator* simulator)
{
    auto it = std::find(simulators.begin(), simulators.end(), simulator);
    if (it == simulators.end())
        return false;
    // The index is taken before the erase invalidates the iterator. Afterwards it names the
    // follower: removing index 1 of A, B, C leaves C at 1, while removing index 2 gives 2 >= 2 and
    // wraps to A.
    const size_t p = static_cast<size_t>(it - simulators.begin());
    simulators.erase(it);
    ShrinkBelowHalf(simulators);
    if (simulators.empty())
        curSimulator = nullptr;
    else
        curSimulator = p >= simulators.size() ? simulators.front() : simulators[p];
    return true;
}

void QEClothSimulatorManager::SimulatorNames(BArrayString& out) const
{
    out.Empty();
    for (QEClothSimulator* s : simulators)
        if (s != nullptr)
            out.Add(BString(s->name));
}

QEClothSimulator* QEClothSimulatorManager::ItsSimulator(const QEActor3D* actor) const
{
    for (QEClothSimulator* s : simulators)
        if (s != nullptr && s->IsClothActor(actor))
            return s;
    return nullptr;
}

void QEClothSimulatorManager::GiveUniqueSimulatorName(std::string& name) const
{
    if (name.empty())
        name = "Sim_1";
    if (FindSimulator(name.c_str()) == nullptr)
        return;
    const size_t last = name.rfind('_');
    // The last '_' and what follows it are replaced, number or not: a taken "Sim_3" tries "Sim_1",
    // "Sim_2" and so on, while a taken "Dress" has no '_' and becomes "_1".
    const std::string base = last == std::string::npos || last == 0 ? std::string() : name.substr(0, last);
    // Counting starts at 1, so numbers freed by removed simulators are used again. The loop ends
    // because a finite list cannot hold every number.
    for (int n = 1;; ++n) {
        name = base + "_" + std::to_string(n);
        if (FindSimulator(name.c_str()) == nullptr)
            return;
    }
}

void QEClothSimulatorManager::WriteSimulators(BFile* file) const
{
    for (QEClothSimulator* s : simulators)
        if (s != nullptr)
            s->WriteBlock(file);
}

void QEClothSimulatorManager::SaveCacheFiles()
{
    for (QEClothSimulator* s : simulators)
        if (s != nullptr)
            s->SaveCacheFiles();
}

bool QEClothSimulatorManager::IsCachesNew() const
{
    for (QEClothSimulator* s : simulators)
        if (s != nullptr && s->IsCachesNew())
            return true;
    return false;
}

// The returned pointer is borrowed: the sub-mesh stays in subMeshes, and a later SyncFigUnimeshes
// deletes it if no collision figure needs it.
QEFigureSubUnimesh* QEClothSimulatorManager::FindOrCreateSubUnimesh(QEFigure* figure,
                                                                    const BArrayString& excluded)
{
    QEFigureSubUnimesh* found = nullptr;
    for (QEFigureSubUnimesh* m : subMeshes)
        if (m != nullptr && m->Match(figure, excluded)) {
            found = m;
            break;
        }
    if (found == nullptr) {
        found = new QEFigureSubUnimesh(figure);
        found->CreateUniMeshData(excluded);
        subMeshes.push_back(found);
    }
    found->mInUse = 1;
    return found;
}

void QEClothSimulatorManager::UpdateSubUniMeshData(QEFigure* figure, const BArrayString& excluded)
{
    for (QEFigureSubUnimesh* m : subMeshes)
        if (m != nullptr && m->Match(figure, excluded))
            m->UpdateUniMeshData();
}

void QEClothSimulatorManager::SyncFigUnimeshes()
{
    // One entry per figure, with the distinct excluded-name sets asked of it. The sets point into
    // the simulators' own objects, which must stay unchanged until they are used below.
    struct Needed {
        QEFigure* figure;
        std::vector<const BArrayString*> sets;
    };
    std::vector<Needed> needed;
    for (QEClothSimulator* s : simulators) {
        if (s == nullptr)
            continue;
        for (QESimObject* o : s->collisionFigures) {
            if (o == nullptr)
                continue;
            // The kind test has to come before the static_cast, which checks nothing at run time.
            if (o->sceneObject == nullptr || !o->sceneObject->IsKindOf(QESceneObject::kFigureKind)) {
                PB_ASSERT(false, kQEClothSimulatorManagerFile);
                continue;
            }
            auto* figure = static_cast<QEFigure*>(o->sceneObject);
            auto it = std::find_if(needed.begin(), needed.end(),
                                   [figure](const Needed& n) { return n.figure == figure; });
            if (it == needed.end()) {
                needed.push_back(Needed{figure, {}});
                // push_back may move the storage, so the iterator is taken afresh.
                it = needed.end() - 1;
            }
            const BArrayString& set = o->excludedNames;
            // Sets are compared by content, so two simulators that exclude the same names from one
            // figure share a sub-mesh.
            if (std::none_of(it->sets.begin(), it->sets.end(),
                             [&set](const BArrayString* x) { return *x == set; }))
                it->sets.push_back(&set);
        }
    }
    // Old marks are cleared first; one left by an earlier FindOrCreateSubUnimesh would keep an
    // unneeded sub-mesh alive.
    for (QEFigureSubUnimesh* m : subMeshes)
        if (m != nullptr)
            m->mInUse = 0;
    for (const Needed& n : needed)
        for (const BArrayString* set : n.sets)
            FindOrCreateSubUnimesh(n.figure, *set);
    // Going from the back, an erase moves only entries already visited. Null entries are dropped
    // too.
    for (size_t i = subMeshes.size(); i-- > 0;) {
        if (subMeshes[i] != nullptr && subMeshes[i]->mInUse != 0)
            continue;
        delete subMeshes[i];
        subMeshes.erase(subMeshes.begin() + static_cast<std::ptrdiff_t>(i));
    }
    ShrinkBelowHalf(subMeshes);
    for (QEClothSimulator* s : simulators)
        if (s != nullptr)
            for (QESimObject* o : s->collisionFigures)
                if (o != nullptr)
                    o->subMeshChanged = false;
}

QEClothSimulatorManager* QEScene::ClothSimulatorManager()
{
    // A failed allocation gives null, which callers must expect; the next call tries again.
    if (mClothSimulatorManager == nullptr)
        mClothSimulatorManager = new (std::nothrow) QEClothSimulatorManager(this);
    return mClothSimulatorManager;
}
