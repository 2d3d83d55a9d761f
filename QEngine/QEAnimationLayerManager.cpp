/*
 * Keeps the scene's layers in one ordered list and keeps the channels' layer interpolators sorted
 * to match it. A layer's index in mLayers is its rank: InsertLayerInterp and ReorderLayerInterps
 * compare these indexes, so MoveLayer has the channels of the scene's figures, actors and lights
 * sorted again. Layers in the list belong to the manager and are deleted by DeleteCurLayer or the
 * destructor. Both collapse methods first fold a layer's keys into their destination, then make
 * that layer current so that DeleteCurLayer can remove it. mLayers counts from 0, while the
 * BDynamicArray lists are read from 1 through NthItem.
 */
#include "QEngine/QEAnimationLayerManager.h"

#include "CXML_Tree/XMLStringRes.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEChannelWalk.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEKeyFrameLayer.h"
#include "QEngine/QELayerInterp.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {
const char kQEAnimationLayerManagerFile[] = "QEngine/QEAnimationLayerManager";

// Pairs an interpolator with its layer's index, looked up once before sorting; GetLayerIndex is a
// linear search and would otherwise run in every comparison.
struct InterpRecord {
    QELayerInterp* interp;
    int32_t index;
};

// Returns null when memory runs out. The new layer is in no list yet, so the caller must append it
// or delete it.
QEKeyFrameLayer* NewNamedLayer(const char* name, QEScene* scene)
{
    QEKeyFrameLayer* layer = new (std::nothrow) QEKeyFrameLayer(name, scene);
    if (layer != nullptr) {
        layer->mPreBlendType = 1;
        layer->mPreBlendFrames = 0;
    }
    return layer;
}
}  // namespace

int compareLayerInterp(const void* a, const void* b)
{
    // Comparing the indexes instead of subtracting them cannot overflow.
    const int32_t x = static_cast<const InterpRecord*>(a)->index;
    const int32_t y = static_cast<const InterpRecord*>(b)->index;
    return x < y ? -1 : (x > y ? 1 : 0);
}

QEAnimationLayerManager::QEAnimationLayerManager(QEScene* scene)
    : mScene(scene),
      mLayers(8, 4),
      mDuplicateNames(6, 17),
      mCurrentLayer(nullptr),
      mWriteBaseKeys(1),
      mMergeLayerName{},
      mUseDuplicateNames(0),
      mLayerRelativeKeys(0)
{
    PB_ASSERT(scene != nullptr, kQEAnimationLayerManagerFile);
}

QEAnimationLayerManager::~QEAnimationLayerManager()
{
    mCurrentLayer = nullptr;
    // Each layer leaves the list before it is deleted, so the list never holds a pointer to a
    // destroyed layer. Going from the end keeps the remaining indexes valid.
    for (int32_t i = mLayers.Count() - 1; i >= 0; --i) {
        QEAnimationLayer* layer = mLayers[i];
        mLayers.RemoveAt(i);
        delete layer;
    }
}

// ---- current layer and look-ups --------------------------------------------------------------------

bool QEAnimationLayerManager::SetCurrentLayer(QEAnimationLayer* layer)
{
    // Membership is not checked here. The layer must be listed or null, because DeleteCurLayer
    // reports an unlisted one and returns without deleting it.
    mCurrentLayer = layer;
    return true;
}

bool QEAnimationLayerManager::SetCurrentLayer(const char* name)
{
    if (name == nullptr) {
        mCurrentLayer = nullptr;
        return true;
    }
    // The search runs from the bottom, so of two layers with equal names the lower one is chosen.
    for (int32_t i = 0; i < mLayers.Count(); ++i) {
        if (mLayers[i] != nullptr && std::strcmp(mLayers[i]->GetName(), name) == 0) {
            mCurrentLayer = mLayers[i];
            return true;
        }
    }
    return false;
}

void QEAnimationLayerManager::SetMergeLayerName(const char* name)
{
    mMergeLayerName[0] = '\0';
    if (name != nullptr) {
        // Longer names are cut to 255 characters and still terminated.
        std::snprintf(mMergeLayerName, sizeof mMergeLayerName, "%s", name);
    }
}

QEAnimationLayer* QEAnimationLayerManager::GetLayer(int32_t index) const
{
    return index >= 0 && index < mLayers.Count() ? mLayers[index] : nullptr;
}

// Doubles as the membership test for other methods: -1 is how they recognise a layer that the
// manager does not list.
int QEAnimationLayerManager::GetLayerIndex(QEAnimationLayer* layer) const
{
    if (layer == nullptr)
        return -1;
    for (int32_t i = 0; i < mLayers.Count(); ++i)
        if (mLayers[i] == layer)
            return i;
    return -1;
}

QEKeyFrameLayer* QEAnimationLayerManager::FindLayer(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    // The first layer of that name decides the result. If it is not a key-frame layer the answer
    // is null, even if a key-frame layer of the same name lies higher. The kind test is what makes
    // the downcast valid.
    for (int32_t i = 0; i < mLayers.Count(); ++i)
        if (mLayers[i] != nullptr && std::strcmp(mLayers[i]->GetName(), name) == 0)
            return mLayers[i]->IsKeyFrameLayer() ? static_cast<QEKeyFrameLayer*>(mLayers[i]) : nullptr;
    return nullptr;
}

bool QEAnimationLayerManager::IsLayerPrecede(QEAnimationLayer* a, QEAnimationLayer* b) const
{
    const int ia = GetLayerIndex(a);
    const int ib = GetLayerIndex(b);
    PB_ASSERT(ia >= 0 && ib >= 0, kQEAnimationLayerManagerFile);
    // A layer precedes itself, since equal indexes give true.
    return ib >= ia;
}

QEAnimationLayer* QEAnimationLayerManager::GetLayerAbove(QEAnimationLayer* layer) const
{
    const int index = GetLayerIndex(layer);
    if (index < 0)
        return nullptr;
    for (int32_t i = index; i < mLayers.Count(); ++i)
        if (mLayers[i]->mVisible)
            return mLayers[i];
    return nullptr;
}

int QEAnimationLayerManager::NumbHiddenLayers() const
{
    int n = 0;
    for (int32_t i = 0; i < mLayers.Count(); ++i)
        if (!mLayers[i]->mVisible)
            ++n;
    return n;
}

int QEAnimationLayerManager::IndexFromTopVisibleRows(int row) const
{
    // Hidden layers take up no row. With layers 0 to 3 and layer 2 hidden, row 0 is index 3, row 1
    // is index 1, row 2 is index 0 and row 3 gives -1.
    int seen = 0;
    for (int32_t i = mLayers.Count() - 1; i >= 0; --i) {
        if (!mLayers[i]->mVisible)
            continue;
        if (seen == row)
            return i;
        ++seen;
    }
    return -1;
}

int QEAnimationLayerManager::NextVisibleLayer(int index) const
{
    if (index < 0 || index >= mLayers.Count())
        return -1;
    // The downward search stops at 1, so index 0 is never the answer. With layers 0 to 3 all
    // visible, index 2 gives 1, but index 1 finds nothing below and gives 2.
    for (int i = index - 1; i >= 1; --i)
        if (mLayers[i]->mVisible)
            return i;
    for (int i = index + 1; i < mLayers.Count(); ++i)
        if (mLayers[i]->mVisible)
            return i;
    return -1;
}

// ---- editing the list ----------------------------------------------------------------------------

QEKeyFrameLayer* QEAnimationLayerManager::CreateNewLayer()
{
    // This built-in name is used when the string resources are absent, or when the look-up fails
    // or yields an empty text.
    BString name("Layer_1");
    if (gXMLStringRes != nullptr) {
        BString text;
        if (gXMLStringRes->GetStringResNoAssert(142, 0, text, false, false) && text.c_str()[0] != '\0')
            name = text;
    }
    QEKeyFrameLayer* layer = NewNamedLayer(name.c_str(), mScene);
    if (layer == nullptr)
        return nullptr;
    // The name is settled before the layer joins the list; ForceUniqueName compares it with the
    // listed layers and does not need it to be one of them.
    ForceUniqueName(layer);
    if (!mLayers.Append(layer)) {
        delete layer;
        return nullptr;
    }
    return layer;
}

bool QEAnimationLayerManager::InsertLayer(QEAnimationLayer* layer, int index)
{
    // An index equal to the count is allowed and puts the layer on top. A layer already listed is
    // refused because the destructor would otherwise delete it twice. On these refusals the caller
    // still owns the layer.
    if (layer == nullptr || GetLayerIndex(layer) >= 0 || index < 0 || index > mLayers.Count())
        return false;
    return mLayers.Insert(index, layer);
}

bool QEAnimationLayerManager::MoveLayer(long to, long from)
{
    const long n = mLayers.Count();
    bool moved = false;
    if (from >= 0 && from < n && to >= 0 && to < n) {
        QEAnimationLayer* layer = mLayers[static_cast<int32_t>(from)];
        mLayers.RemoveAt(static_cast<int32_t>(from));
        // The target index applies to the list after the removal, so it is the layer's final
        // position: moving 0 to 2 in A, B, C, D gives B, C, A, D.
        mLayers.Insert(static_cast<int32_t>(to), layer);
        moved = true;
    }
    // Layer indexes have shifted, so interpolator lists sorted by the old ones must be sorted
    // again.
    if (mScene != nullptr) {
        for (int32_t f = 1; f <= mScene->mFigureList.Count(); ++f)
            ReoderFigureParmInterps(mScene->mFigureList.NthItem(f));
        for (int32_t a = 1; a <= mScene->mActorList.Count(); ++a)
            ReoderActorParmInterps(mScene->mActorList.NthItem(a));
        for (int32_t l = 1; l <= mScene->mLightList.Count(); ++l)
            ReoderActorParmInterps(mScene->mLightList.NthItem(l));
    }
    return moved;
}

void QEAnimationLayerManager::DeleteCurLayer()
{
    PB_ASSERT(mCurrentLayer != nullptr, kQEAnimationLayerManagerFile);
    if (mCurrentLayer == nullptr)
        return;
    const int i = GetLayerIndex(mCurrentLayer);
    PB_ASSERT(i >= 0, kQEAnimationLayerManagerFile);
    if (i < 0)
        return;
    QEAnimationLayer* layer = mCurrentLayer;
    mCurrentLayer = nullptr;
    // The successor is chosen while the layer is still listed, and kept as a pointer because
    // removal shifts the indexes: when layer 1 goes and layer 2 succeeds it, that layer is at
    // index 1 afterwards.
    const int next = NextVisibleLayer(i);
    QEAnimationLayer* successor = next >= 0 ? mLayers[next] : nullptr;
    mLayers.RemoveAt(i);
    // Gives memory back once less than half is in use: with capacity 8 and 3 layers left, the
    // capacity is reduced to 3.
    if (mLayers.Count() < mLayers.Capacity() / 2)
        mLayers.Resize(mLayers.Count(), true);
    // The current layer is null while the destructor runs; the successor is set only afterwards.
    delete layer;
    mCurrentLayer = successor;
}

bool QEAnimationLayerManager::ForceUniqueName(QEAnimationLayer* layer)
{
    PB_ASSERT(layer != nullptr, kQEAnimationLayerManagerFile);
    if (layer == nullptr)
        return false;
    char name[256];
    std::snprintf(name, sizeof name, "%s", layer->GetName());
    bool clash = true;
    // Every pass renumbers at least once or ends, and the names are finitely many.
    for (int pass = 0; clash && pass <= mLayers.Count() + 1; ++pass) {
        // A name changed part way through the list may now equal that of a layer already passed,
        // so a pass with any change is followed by another. The loop ends after a pass that finds
        // no clash or at the pass limit.
        clash = false;
        for (int32_t i = 0; i < mLayers.Count(); ++i) {
            QEAnimationLayer* other = mLayers[i];
            if (other == layer || other == nullptr || std::strcmp(other->GetName(), name) != 0)
                continue;
            FixSameName(name, other->GetName(), sizeof name);
            clash = true;
        }
    }
    // The layer is renamed only if the working copy differs from its present name and is not
    // empty.
    if (std::strcmp(name, layer->GetName()) == 0 || name[0] == '\0')
        return false;
    layer->SetName(name);
    return true;
}

bool QEAnimationLayerManager::CollapseLayerToBase(QEAnimationLayer* layer, bool deleteAfter)
{
    if (layer == nullptr || !layer->IsKeyFrameLayer() || GetLayerIndex(layer) < 0)
        return false;
    QEKeyFrameLayer* kf = static_cast<QEKeyFrameLayer*>(layer);
    for (int32_t i = 0; i < kf->mInterps.Count(); ++i) {
        QELayerInterp* li = kf->mInterps[i];
        QEParm* p = li != nullptr ? li->mChannel : nullptr;
        PB_ASSERT(p != nullptr, kQEAnimationLayerManagerFile);
        if (p == nullptr)
            continue;
        // The timeline is taken from the channel's own scene, with the global movie as fallback;
        // its last frame, n - 1, bounds the range handed to the key functions below.
        QEMovie* movie = p->mScene != nullptr && p->mScene->mMovie != nullptr ? p->mScene->mMovie : gMovie;
        const int n = movie != nullptr ? movie->GetNumbFrames() : 0;
        QEInterp* base = p->GetInterp();
        switch (kf->mEditType) {
            case QEAnimationLayer::kReplace:
                PB_ASSERT(base != nullptr, kQEAnimationLayerManagerFile);
                if (base != nullptr)
                    ReplaceInterpKeys(li, base, 1.0f, kf->mStartFrame, kf->mEndFrame, 0, n - 1);
                break;
            case QEAnimationLayer::kAdd:
            case QEAnimationLayer::kWeightedAdd:
                // A plain add passes a factor of 1, a weighted add the layer's mWeight. A channel
                // without an interpolator of its own is passed over.
                if (base != nullptr)
                    MergeInterpKeys(li, base, kf->mEditType == QEAnimationLayer::kAdd ? 1.0f : kf->mWeight,
                                    kf->mStartFrame, kf->mEndFrame, 0, n - 1);
                break;
            default:
                break;
        }
    }
    if (deleteAfter) {
        // DeleteCurLayer works on the current layer alone, so this one has to be made current
        // first.
        mCurrentLayer = layer;
        DeleteCurLayer();
    }
    // Clears the successor that DeleteCurLayer may have chosen: after a collapse into the base no
    // layer is current, whether or not the layer was deleted.
    mCurrentLayer = nullptr;
    return true;
}

bool QEAnimationLayerManager::CollapseLayer(QEAnimationLayer* layer, QEAnimationLayer* target, bool endKey)
{
    if (layer == nullptr || !layer->IsKeyFrameLayer())
        return false;
    if (target == nullptr)
        return GetLayerIndex(layer) >= 0 ? CollapseLayerToBase(layer, true) : false;
    const int ti = GetLayerIndex(target);
    // The target must lie strictly below the layer. The comparison also rejects a layer collapsed
    // into itself, where the indexes are equal, and an unlisted layer, whose index of -1 is below
    // any valid target.
    if (ti < 0 || !target->IsKeyFrameLayer() || ti >= GetLayerIndex(layer))
        return false;
    static_cast<QEKeyFrameLayer*>(target)->AbsorbLayer(static_cast<QEKeyFrameLayer*>(layer), endKey);
    mCurrentLayer = layer;
    DeleteCurLayer();
    // Set after the deletion, because DeleteCurLayer installs a successor of its own choice.
    mCurrentLayer = target;
    return true;
}

void QEAnimationLayerManager::DuplicateLayers(BArrayString& names)
{
    // The name map describes the latest call only; entries of an earlier call are dropped, though
    // the layers it made stay in the list.
    mDuplicateNames.RemoveAll();
    for (uint32_t i = 0; i < names.Count(); ++i) {
        const char* name = names[i].c_str();
        bool named = false;
        for (int32_t j = 0; j < mLayers.Count() && !named; ++j)
            named = std::strcmp(mLayers[j]->GetName(), name) == 0;
        if (!named)
            continue;
        QEKeyFrameLayer* copy = NewNamedLayer(name, mScene);
        if (copy == nullptr)
            return;
        // The original still holds this name, so the copy has to be renumbered. This must come
        // before the map entry below, which records the copy's final name.
        ForceUniqueName(copy);
        if (!mLayers.Append(copy)) {
            delete copy;
            // Running out of memory ends the loop, but copies already made stay listed and
            // recorded.
            return;
        }
        mDuplicateNames[name] = BString(copy->GetName());
    }
}

QEKeyFrameLayer* QEAnimationLayerManager::FindDuplicatedLayer(const char* name)
{
    if (name == nullptr)
        return nullptr;
    BString copyName;
    if (!mDuplicateNames.Lookup(name, copyName))
        return nullptr;
    // The map holds names rather than pointers, so a copy renamed or deleted since DuplicateLayers
    // is no longer found: that is reported and gives null.
    QEKeyFrameLayer* layer = FindLayer(copyName.c_str());
    PB_ASSERT(layer != nullptr, kQEAnimationLayerManagerFile);
    return layer;
}

// ---- channels' layer interpolators ---------------------------------------------------------------

int QEAnimationLayerManager::InsertLayerInterp(BDynamicArray<QELayerInterp*>* list, QELayerInterp* li)
{
    if (list == nullptr || li == nullptr)
        return -1;
    const int e = GetLayerIndex(li->mLayer);
    PB_ASSERT(e >= 0, kQEAnimationLayerManagerFile);
    // Relies on the list already being in layer order. For layer indexes 0, 2, 2, a new
    // interpolator of layer 2 goes to position 2, ahead of its own kind; one of layer 1 also goes
    // to position 2, and one of layer 3 is appended at position 4.
    for (int32_t i = 1; i <= list->Count(); ++i) {
        QELayerInterp* listed = list->NthItem(i);
        QEKeyFrameLayer* t = listed != nullptr ? listed->mLayer : nullptr;
        if (t == li->mLayer) {
            list->InsertAt(li, i);
            return i;
        }
        const int d = GetLayerIndex(t);
        PB_ASSERT(d >= 0, kQEAnimationLayerManagerFile);
        if (d > e) {
            list->InsertAt(li, i);
            return i;
        }
    }
    const int count = list->Count();
    list->Append(li);
    return count + 1;
}

void QEAnimationLayerManager::ReorderLayerInterps(BDynamicArray<QELayerInterp*>* list)
{
    if (list == nullptr || list->Count() == 0)
        return;
    std::vector<InterpRecord> records;
    records.reserve(static_cast<size_t>(list->Count()));
    for (int32_t i = 1; i <= list->Count(); ++i) {
        QELayerInterp* li = list->NthItem(i);
        // A null interpolator, or one whose layer is not listed, gets -1 and sorts to the front.
        records.push_back(InterpRecord{li, li != nullptr ? GetLayerIndex(li->mLayer) : -1});
    }
    std::qsort(records.data(), records.size(), sizeof(InterpRecord), compareLayerInterp);
    // The records hold all the pointers by now, so the list can be emptied and refilled in sorted
    // order; the interpolators themselves are untouched.
    list->RemoveAt(0, list->Count());
    for (const InterpRecord& r : records)
        list->Append(r.interp);
}

void QEAnimationLayerManager::ReoderActorParmInterps(QEActor3D* actor)
{
    ForEachChannel(actor, [](QEParm* p) { p->ReorderLayerInterps(); });
}

void QEAnimationLayerManager::ReoderFigureParmInterps(QEFigure* figure)
{
    if (figure == nullptr)
        return;
    for (int32_t i = 1; i <= figure->mActorList.Count(); ++i)
        ReoderActorParmInterps(figure->mActorList.NthItem(i));
}

// ---- figure queries ------------------------------------------------------------------------------

void QEAnimationLayerManager::IterateActorParmsForLayer(QEActor3D* actor, BArrayString& names)
{
    ForEachChannel(actor, [&](QEParm* p) {
        for (int32_t i = 0; i < mLayers.Count(); ++i) {
            QEAnimationLayer* layer = mLayers[i];
            // The name test keeps the result free of duplicates across channels and, as names is
            // passed on from actor to actor, across a whole figure. It comes first because it
            // spares the search through the layer's objects. Names end up in the order they are
            // first met, not in layer order.
            if (names.Index(layer->GetName()) < 0 && layer->IsObjectIncluded(p))
                names.Add(BString(layer->GetName()));
        }
    });
}

BArrayString QEAnimationLayerManager::FigureLayers(QEFigure* figure)
{
    BArrayString names;
    if (figure == nullptr)
        return names;
    for (int32_t i = 1; i <= figure->mActorList.Count(); ++i)
        IterateActorParmsForLayer(figure->mActorList.NthItem(i), names);
    return names;
}

BArrayString QEAnimationLayerManager::FigureSelectedLayers(QEFigure* figure)
{
    BArrayString all = FigureLayers(figure);
    BArrayString selected;
    for (uint32_t i = 0; i < all.Count(); ++i) {
        // FigureLayers yields names, so each is resolved back to the first layer that bears it in
        // order to read its state flags.
        QEAnimationLayer* layer = nullptr;
        for (int32_t j = 0; j < mLayers.Count() && layer == nullptr; ++j)
            if (std::strcmp(mLayers[j]->GetName(), all[i].c_str()) == 0)
                layer = mLayers[j];
        PB_ASSERT(layer != nullptr, kQEAnimationLayerManagerFile);
        // Tests the one flag bit, so other state flags do not affect the selection. The kept names
        // stay in the order FigureLayers gave them.
        if (layer != nullptr && (layer->mStateFlags & QEAnimationLayer::kLayerExcluded) == 0)
            selected.Add(all[i]);
    }
    return selected;
}
