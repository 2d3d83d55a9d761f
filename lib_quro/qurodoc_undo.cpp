// QuroDoc's undo history: 32 steps of up to 256 layers, each step a text snapshot in a memory stream
// of its own; restoring a step first writes the state it replaces into the swap stream, which then
// changes places with the step's stream (so undo and redo are the same operation).
#include "lib_quro/qurodoc.h"

#include "lib_quro/grouplayer.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_memstream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Snapshots are always written and read at the current file version.
constexpr int kSnapshotVersion = 31;

template <typename F>
void VisitTree(QuroLayer* layer, F& f)
{
    f(layer);
    if (!layer->IsGroupType())
        return;
    auto* group = static_cast<GroupLayer*>(layer);
    for (int i = 0; i < group->CountLayers(); i++)
        VisitTree(group->Layer(i), f);
}

// A stream opened for writing at the snapshot version, or null when it cannot be allocated.
std::unique_ptr<RV_MemStream> NewSnapshotStream()
{
    auto stream = std::make_unique<RV_MemStream>();
    if (stream->OpenWrite() != 0)
        return nullptr;
    stream->SetVersion(kSnapshotVersion);
    return stream;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Recording
// ---------------------------------------------------------------------------------------------------

void QuroDoc::ClearStepSlots(int step)
{
    if (step >= 0 && step < static_cast<int>(fUndoLayers.size()))
        fUndoLayers[static_cast<size_t>(step)].fill(nullptr);
}

void QuroDoc::DropOldestStep()
{
    std::unique_ptr<RV_MemStream> oldest = std::move(fUndoStreams[0]);
    for (int i = 1; i < kUndoSteps; i++) {
        fUndoLayers[static_cast<size_t>(i - 1)] = fUndoLayers[static_cast<size_t>(i)];
        fUndoStreams[i - 1] = std::move(fUndoStreams[i]);
    }
    fUndoStreams[kUndoSteps - 1] = std::move(oldest);
    ClearStepSlots(kUndoSteps - 1);
    fUndoCount = std::max(0, fUndoCount - 1);
}

void QuroDoc::WriteSnapshot(RV_MemStream* stream, int step)
{
    stream->Rewind();
    stream->SetVersion(kSnapshotVersion);
    // Written as an undo file, as it is read: layers may keep state in it that documents do not.
    stream->SetUndoFile(true);
    for (QuroLayer* layer : fUndoLayers[static_cast<size_t>(step)]) {
        if (layer)
            layer->Save(stream);
    }
    fCameraTrack.Save(stream, true);
    fCameraZoom.Save(stream, true);
    fCameraRoll.Save(stream, true);
    fCameraPanTilt.Save(stream, true);
    stream->SetUndoFile(false);
}

void QuroDoc::RecordStep(QuroLayer* const* layers, int count)
{
    ++fHistoryChanges;
    if (fUndoLayers.empty())
        fUndoLayers.assign(kUndoSteps, {});
    if (fUndoCount >= kUndoSteps) {
        DropOldestStep();
    } else {
        ClearStepSlots(fUndoCount);
        // A new recording ends every redo step; their streams are kept for reuse.
        for (int i = fUndoCount + 1; i < kUndoSteps; i++)
            ClearStepSlots(i);
    }
    std::unique_ptr<RV_MemStream>& stream = fUndoStreams[fUndoCount];
    if (!stream) {
        stream = NewSnapshotStream();
        if (!stream)
            return;
    }
    auto& slots = fUndoLayers[static_cast<size_t>(fUndoCount)];
    for (int i = 0; i < std::min(count, kUndoSlots); i++)
        slots[static_cast<size_t>(i)] = layers[i];
    WriteSnapshot(stream.get(), fUndoCount);
    fUndoCount++;
}

void QuroDoc::PrepUndo(QuroLayer* layer)
{
    if (!layer) {
        fUndoCount = 0;
        for (int i = 0; i < static_cast<int>(fUndoLayers.size()); i++)
            ClearStepSlots(i);
        return;
    }
    RecordStep(&layer, 1);
}

void QuroDoc::PrepMultiUndo()
{
    const int count = CountSelectedLayers();
    if (count == 1) {
        PrepUndo(GetSelectedLayer(0));
        return;
    }
    std::array<QuroLayer*, kUndoSlots> layers{};
    const int n = std::min(std::max(count, 0), kUndoSlots);
    for (int i = 0; i < n; i++)
        layers[static_cast<size_t>(i)] = GetSelectedLayer(i);
    RecordStep(layers.data(), n);
}

// ---------------------------------------------------------------------------------------------------
// Restoring
// ---------------------------------------------------------------------------------------------------

bool QuroDoc::IsRedoable() const
{
    return fUndoCount <= kUndoSteps - 1 && fUndoStreams[fUndoCount] && !fUndoLayers.empty() &&
           fUndoLayers[static_cast<size_t>(fUndoCount)][0] != nullptr;
}

bool QuroDoc::StepHoldsDescendant(int other, int step) const
{
    for (QuroLayer* layer : fUndoLayers[static_cast<size_t>(step)]) {
        if (!layer || !layer->IsGroupType())
            continue;
        for (QuroLayer* candidate : fUndoLayers[static_cast<size_t>(other)]) {
            // IsMyChild only compares pointers, so a candidate destroyed earlier is never touched.
            if (candidate && layer->IsMyChild(candidate))
                return true;
        }
    }
    return false;
}

void QuroDoc::RestoreStep(int step)
{
    ++fHistoryChanges;
    RV_MemStream* stream = fUndoStreams[step].get();
    if (!stream)
        return;
    if (!fUndoSwap) {
        fUndoSwap = NewSnapshotStream();
        if (!fUndoSwap)
            return;
    }
    WriteSnapshot(fUndoSwap.get(), step);
    ++fRestoredSteps;

    // Loading a group replaces its children: every reference into the tree is noted by number now
    // and found again afterwards.
    auto remember = [](QuroLayer* layer) { layer->RememberFollowedLayer(); };
    for (int i = 0; i < fLayers.Count(); i++)
        VisitTree(static_cast<QuroLayer*>(fLayers[i]), remember);

    stream->Rewind();
    stream->SetVersion(kSnapshotVersion);
    stream->SetUndoFile(true);
    for (QuroLayer* layer : fUndoLayers[static_cast<size_t>(step)]) {
        if (!layer)
            continue;
        const RV_String action(layer->CurrentPose());
        layer->SetCurFrame(0);
        layer->Load(stream);
        if (!action.IsEmpty())
            layer->ActivatePose(action, false);
        layer->SetCurFrame(fCurFrame);
    }
    fCameraTrack.Load(stream, false);
    fCameraZoom.Load(stream, false);
    fCameraRoll.Load(stream, false);
    fCameraPanTilt.Load(stream, false);
    stream->SetUndoFile(false);
    std::swap(fUndoStreams[step], fUndoSwap);

    auto relink = [](QuroLayer* layer) { layer->RelinkFollowedLayer(); };
    for (int i = 0; i < fLayers.Count(); i++)
        VisitTree(static_cast<QuroLayer*>(fLayers[i]), relink);
    // The secondary selection is collected again from the tree's flags when next asked.
    fSelectedLayers.Clear();
    fSelLayer = fUndoLayers[static_cast<size_t>(step)][0];
    SetDirty(true);
    DepthSort();
}

void QuroDoc::Undo()
{
    if (fUndoCount <= 0)
        return;
    const int u = fUndoCount - 1;
    // Restoring a group destroys its children: no remaining step may keep one of them.
    int older = -1;
    for (int a = u - 1; a >= 0 && older < 0; a--) {
        if (StepHoldsDescendant(a, u))
            older = a;
    }
    int newer = -1;
    for (int b = u + 1; b < kUndoSteps && newer < 0; b++) {
        if (StepHoldsDescendant(b, u))
            newer = b;
    }
    fUndoCount = u;
    RestoreStep(u);
    if (newer >= 0) {
        for (int b = newer; b < kUndoSteps; b++)
            ClearStepSlots(b);
    }
    for (int i = 0; older >= 0 && i <= older; i++)
        DropOldestStep();
    RelinkStyles();
}

void QuroDoc::Redo()
{
    // A redo step whose slots were cleared keeps a stream of stale text: it is never read.
    if (!IsRedoable())
        return;
    const int r = fUndoCount;
    fUndoCount = r + 1;
    RestoreStep(r);
    RelinkStyles();
}

// ---------------------------------------------------------------------------------------------------
// Steps that change nothing
// ---------------------------------------------------------------------------------------------------

bool QuroDoc::StepIsPresent(int step)
{
    RV_MemStream* held = fUndoStreams[step].get();
    if (!held || fUndoLayers.empty() || !fUndoLayers[static_cast<size_t>(step)][0])
        return false;
    std::unique_ptr<RV_MemStream> now = NewSnapshotStream();
    if (!now)
        return false;
    WriteSnapshot(now.get(), step);
    const int size = held->FileSize();
    return size == now->FileSize() &&
           std::memcmp(held->RawData(), now->RawData(), static_cast<size_t>(size)) == 0;
}

bool QuroDoc::DropUnchangedUndoStep()
{
    if (fUndoCount <= 0 || !StepIsPresent(fUndoCount - 1))
        return false;
    fUndoCount--;
    ClearStepSlots(fUndoCount);
    return true;
}

bool QuroDoc::DropUnchangedRedoStep()
{
    if (!IsRedoable() || !StepIsPresent(fUndoCount))
        return false;
    for (int i = fUndoCount; i < kUndoSteps; i++)
        ClearStepSlots(i);
    return true;
}
