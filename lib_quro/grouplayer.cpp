/*
 * Manages the children of a group and passes document, frame, export and media calls down the
 * layer tree. Two lists hold the same children: fLayers owns them in stacking order, while
 * fDrawOrder borrows them in drawing order, so adding and removing must keep both in step. A frame
 * change updates the group's own channels first, then runs the script, and then steps physics,
 * which also moves the visible children. Searches through the tree recurse into child groups, and
 * the group's own channels come before those of the base layer.
 */
#include "lib_quro/grouplayer.h"

#include "lib_quro/groupcontactlistener.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/quro_box2d.h"
#include "rv_base/rv_messagesink.h"

#include <algorithm>

GroupLayer::GroupLayer()
    : fExpanded(false),
      fGroupMask(0),
      fDepthSorted(false),
      fDistanceSorted(false),
      fLayerOrderingEnabled(false),
      fGravity(0.0f, -10.0f),
      fUseBakedPhysics(false),
      fDepthSortDoc(nullptr),
      fLoading(false)
{}

GroupLayer::~GroupLayer()
{
    // The bodies go before the layers that point at them.
    fWorld.reset();
    // The listener is registered with the world, so it may go only once the world is gone.
    fContactListener.reset();
    for (int i = fLayers.Count() - 1; i >= 0; i--)
        delete static_cast<QuroLayer*>(fLayers[i]);
    fLayers.Clear();
    fDrawOrder.Clear();
}

void GroupLayer::SetDoc(QuroDoc* doc)
{
    QuroLayer::SetDoc(doc);
    for (int i = 0; i < fLayers.Count(); i++)
        static_cast<QuroLayer*>(fLayers[i])->SetDoc(doc);
}

void GroupLayer::SetCurFrame(int frame)
{
    // Read before the base call overwrites fCurFrame. With fCurFrame at 12 and an offset of 2, the
    // previous document frame is 10; StepPhysics needs it to know how far to step.
    const int previous = fCurFrame - TotalTimingOffset();
    QuroLayer::SetCurFrame(frame);
    // The switch and the script come before the physics step, so the step sees their values for
    // this frame.
    fEnablePhysics.SetCurFrame(LayerTime(frame));
    RunLayerScript();
    StepPhysics(frame, previous);
}

bool GroupLayer::IsMyChild(QuroLayer* layer)
{
    for (int i = 0; i < fLayers.Count(); i++) {
        auto* child = static_cast<QuroLayer*>(fLayers[i]);
        if (child == layer || child->IsMyChild(layer))
            return true;
    }
    return false;
}

void GroupLayer::Export(RV_IoStream* stream, QuroExportType type, RV_Message& message)
{
    for (int i = 0; i < fLayers.Count(); i++)
        static_cast<QuroLayer*>(fLayers[i])->Export(stream, type, message);
}

void GroupLayer::UpdateExternalDependencies()
{
    for (int i = 0; i < fLayers.Count(); i++)
        static_cast<QuroLayer*>(fLayers[i])->UpdateExternalDependencies();
}

int GroupLayer::AnimDuration()
{
    int duration = QuroLayer::AnimDuration();
    for (int i = 0; i < fLayers.Count(); i++)
        duration = std::max(duration, static_cast<QuroLayer*>(fLayers[i])->AnimDuration());
    return duration;
}

void GroupLayer::GatherMediaFiles(const char* folder)
{
    QuroLayer::GatherMediaFiles(folder);
    for (int i = 0; i < fLayers.Count(); i++)
        static_cast<QuroLayer*>(fLayers[i])->GatherMediaFiles(folder);
}

QuroLayer* GroupLayer::Layer(int i) const
{
    if (i < 0 || i >= fLayers.Count()) {
        RV_ReportError("GroupLayer:Layer - out of range");
        return nullptr;
    }
    return static_cast<QuroLayer*>(fLayers[i]);
}

QuroLayer* GroupLayer::LayerByDepth(int i) const
{
    if (i < 0 || i >= fDrawOrder.Count()) {
        RV_ReportError("GroupLayer:LayerByDepth - out of range");
        return nullptr;
    }
    return static_cast<QuroLayer*>(fDrawOrder[i]);
}

QuroLayer* GroupLayer::LayerByName(const char* name) const
{
    if (!name)
        return nullptr;
    for (int i = 0; i < fLayers.Count(); i++) {
        auto* child = static_cast<QuroLayer*>(fLayers[i]);
        // Wrapping the name in a string makes this a comparison of text instead of pointers.
        if (RV_String(child->Name()) == name)
            return child;
    }
    return nullptr;
}

int GroupLayer::LayerID(QuroLayer* layer) const
{
    return fLayers.IndexOf(layer);
}

// The argument is compared by address and not dereferenced, so a pointer to a layer that may
// already be deleted can be tested here.
bool GroupLayer::IsLayerValid(QuroLayer* layer) const
{
    if (!layer)
        return false;
    for (int i = fLayers.Count() - 1; i >= 0; i--) {
        auto* child = static_cast<QuroLayer*>(fLayers[i]);
        if (child == layer)
            return true;
        if (child->IsGroupType() && static_cast<GroupLayer*>(child)->IsLayerValid(layer))
            return true;
    }
    return false;
}

// The counter is shared by the whole recursion and must be set by the caller. Starting at 0, a
// group A holding B, followed by C, numbers A as 1, B as 2 and C as 3. LayerAbsoluteID counts in
// the same order, so the two are inverses when started with the same counter.
QuroLayer* GroupLayer::LayerByAbsoluteID(int id, int& counter) const
{
    for (int i = 0; i < fLayers.Count(); i++) {
        auto* child = static_cast<QuroLayer*>(fLayers[i]);
        if (++counter == id)
            return child;
        if (child->IsGroupType()) {
            if (QuroLayer* found = static_cast<GroupLayer*>(child)->LayerByAbsoluteID(id, counter))
                return found;
        }
    }
    return nullptr;
}

int GroupLayer::LayerAbsoluteID(QuroLayer* layer, int& counter) const
{
    for (int i = 0; i < fLayers.Count(); i++) {
        auto* child = static_cast<QuroLayer*>(fLayers[i]);
        ++counter;
        if (child == layer)
            return counter;
        if (child->IsGroupType()) {
            const int found = static_cast<GroupLayer*>(child)->LayerAbsoluteID(layer, counter);
            if (found >= 0)
                return found;
        }
    }
    return -1;
}

bool GroupLayer::AddLayer(QuroLayer* layer, bool sort)
{
    // A null layer counts as success and changes nothing.
    if (!layer)
        return true;
    layer->SetDoc(fDoc);
    layer->SetParent(this);
    fLayers.Add(layer);
    // The sort refills the drawing order. A caller adding several layers can pass false and call
    // FullDepthSort once at the end.
    if (sort)
        FullDepthSort(nullptr);
    // The child expects a document frame, so the group's own offset is taken off again.
    layer->SetCurFrame(CurFrame() - TotalTimingOffset());
    InsertNewLayerIntoOrdering(layer, CountLayers() - 1);
    return true;
}

void GroupLayer::RemoveLayer(QuroLayer* layer, bool sort)
{
    const int index = fLayers.IndexOf(layer);
    // A layer that is not a direct child is left untouched, its parent included.
    if (index < 0)
        return;
    fLayers.RemoveAt(index);
    // The drawing order must never keep a layer the group no longer owns.
    fDrawOrder.Remove(layer);
    layer->SetParent(nullptr);
    // The layer leaves the group's world behind, so pointers to bodies in it must not go along.
    // From here on the caller owns the layer.
    layer->ClearPhysicsBodies();
    if (sort)
        FullDepthSort(nullptr);
}

void GroupLayer::InsertLayer(QuroLayer* layer, QuroLayer* reference, bool above, bool sort)
{
    if (!layer)
        return;
    layer->SetDoc(fDoc);
    // A reference that is not a child gives -1: on top, or at the bottom with `above`.
    const int index = std::clamp(fLayers.IndexOf(reference) + (above ? 1 : 0), 0, fLayers.Count());
    // With the reference at index 2, the layer goes in at 3 when `above` is set, and otherwise at
    // 2, moving the reference up. The clamp keeps the index within the list.
    fLayers.Add(layer, index);
    layer->SetParent(this);
    if (sort)
        FullDepthSort(nullptr);
    InsertNewLayerIntoOrdering(layer, index);
}

void GroupLayer::SetDepthSortDoc(QuroDoc* doc)
{
    fDepthSortDoc = doc;
    for (int i = 0; i < fLayers.Count(); i++) {
        auto* child = static_cast<QuroLayer*>(fLayers[i]);
        if (child->IsGroupType())
            static_cast<GroupLayer*>(child)->SetDepthSortDoc(doc);
    }
}

void GroupLayer::SetDepthSorted(bool on)
{
    fDepthSorted = on;
    // Needed when switching off as well: the refill starts again from the stacking order, where
    // the old depth order would otherwise stay.
    FullDepthSort(nullptr);
}

// ---------------------------------------------------------------------------------------------------
// Channels
// ---------------------------------------------------------------------------------------------------

void GroupLayer::GetChannelInfo(int index, QuroLayerChannel* info)
{
    if (!info)
        return;
    // The group's two entries come first and the base's follow, so index 2 here is the base's
    // index 0. Channel uses the same shift; both must change together, or a description would
    // belong to another channel.
    if (index >= kOwnChannelCount) {
        QuroLayer::GetChannelInfo(index - kOwnChannelCount, info);
        return;
    }
    InitChannelInfo(info);
    if (index == 0) {
        info->channelID = 10070;
        info->icon = QuroResourceImage("channel_layer_ordering");
        info->name = QuroAppString("/Animation/Channels/LayerOrdering=Layer Ordering");
        info->separatorAfter = true;
        info->showsInGraph = false;
    } else if (index == 1) {
        info->channelID = 10071;
        info->icon = QuroResourceImage("channel_physics");
        info->name = QuroAppString("/Animation/Channels/EnablePhysics=Enable Physics");
        info->separatorAfter = true;
        info->drawSwitchBar = true;
        info->switchBarGreen = true;
    }
}

AnimChannel* GroupLayer::Channel(int index, int sub, QuroDoc* doc)
{
    if (index >= kOwnChannelCount)
        return QuroLayer::Channel(index - kOwnChannelCount, sub, doc);
    // Neither of the group's own channels has sub-channels.
    if (sub != 0)
        return nullptr;
    if (index == 0)
        return &fLayerOrdering;
    return index == 1 ? &fEnablePhysics : nullptr;
}

bool GroupLayer::IsPhysicsEnabled(int frame)
{
    if (frame >= 0)
        return fEnablePhysics.GetValue(LayerTime(frame));
    // A negative frame asks about the whole animation: one key that switches physics on is enough,
    // and without keys the answer is false.
    for (int k = 0; k < fEnablePhysics.CountKeys(); k++) {
        if (fEnablePhysics.GetValue(fEnablePhysics.GetKeyWhen(k)))
            return true;
    }
    return false;
}
