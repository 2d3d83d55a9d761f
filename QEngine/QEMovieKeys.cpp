// The timeline's operations on the keys of many channels: next and previous key, adding and
// deleting keys at the current frame, range interpolation, retiming and re-interpolation, with
// the iteration callbacks that visit actors, figures and channels.
//
// GetNextKey / GetPrevKey (running best b)
//   current figure's actors   actorNextKey -> parmNextKey per channel   (with includeFigure)
//   selected actor            parmNextKey per channel
// RetimeFigureRange: three complete passes, prepare -> key values -> keys, then re-interpolate.
#include "Base/BError.h"
#include "CXML_Tree/XMLStringRes.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEAnimationLayer.h"
#include "QEngine/QEChannelWalk.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEKeyFrameLayer.h"
#include "QEngine/QELayerInterp.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"

#include <algorithm>

namespace {
const char kQEMovieKeysFile[] = "QEngine/QEMovieKeys";

// Actor lists count from 1, and a null entry is skipped rather than ending the walk. A null figure
// visits nothing, so the callbacks below can pass a cast pointer without a test of their own.
template <class Fn>
void ForEachActor(QEFigure* figure, Fn fn)
{
    if (figure == nullptr)
        return;
    for (int32_t i = 1; i <= figure->mActorList.Count(); ++i)
        if (QEActor3D* a = figure->mActorList.NthItem(i))
            fn(a);
}

// The key of the channel nearest after (next) or before the current frame: in the current
// layer's interpolator when the scene has a current layer, else in the channel's own keys.
void NarrowToKey(QEParm* p, int32_t* best, bool next)
{
    if (p == nullptr || best == nullptr || gMovie == nullptr)
        return;
    const float c = gMovie->GetCurrentFrame();
    // NextKey and PrevKey answer the frame they are given when no key lies beyond it.
    const int from = static_cast<int>(c);
    QEAnimationLayer* layer = p->mScene != nullptr ? p->mScene->CurrentLayer() : nullptr;
    int k = 0;
    if (layer != nullptr) {
        // With a current layer, a channel that has no interpolator in it offers no key at all; its
        // own keys are not tried instead.
        QELayerInterp* li = p->FindLayerInterp(layer);
        if (li == nullptr)
            return;
        // Layer keys count from the layer's start, so the frame goes in relative and the answer
        // comes back absolute. At frame 30 with a layer starting at 10, the search runs from 20; a
        // key found at 25 becomes timeline frame 35.
        const int r = static_cast<int>(c - static_cast<float>(layer->mStartFrame));
        const int found = next ? li->NextKey(r) : li->PrevKey(r);
        if (found == r)
            return;
        k = found + layer->mStartFrame;
    } else {
        QEInterp* interp = p->GetInterp();
        if (interp == nullptr)
            return;
        k = next ? interp->NextKey(from) : interp->PrevKey(from);
        if (k == from)
            return;
    }
    // The comparison is strict against the caller's limit, so a key on or past it never replaces
    // it. Searching forward from 10 in 100 frames, channels offering 14, then 12, then 20 move
    // best from 100 to 14 to 12, where it stays.
    if (next ? k < *best : k > *best)
        *best = k;
}
}  // namespace

// ---- callbacks -----------------------------------------------------------------------------------

void parmNextKey(void* channel, void* best)
{
    NarrowToKey(static_cast<QEParm*>(channel), static_cast<int32_t*>(best), true);
}

void parmPrevKey(void* channel, void* best)
{
    NarrowToKey(static_cast<QEParm*>(channel), static_cast<int32_t*>(best), false);
}

// The one best value is handed on to each channel of the actor in turn, so it must point at an
// int32_t already set to the search limit.
void actorNextKey(void* actor, void* best)
{
    ForEachChannel(static_cast<QEActor3D*>(actor), [best](QEParm* p) { parmNextKey(p, best); });
}

void actorPrevKey(void* actor, void* best)
{
    ForEachChannel(static_cast<QEActor3D*>(actor), [best](QEParm* p) { parmPrevKey(p, best); });
}

// setting must point at a QERangeInterpSetting. The type covers the whole range, while break or
// blend goes to its two end frames. When start and end are the same frame, the end choice is
// applied last.
void parmSetInterpParms(void* channel, void* setting)
{
    QEParm* p = static_cast<QEParm*>(channel);
    const QERangeInterpSetting* s = static_cast<const QERangeInterpSetting*>(setting);
    QEInterp* interp = p != nullptr ? p->GetInterp() : nullptr;
    if (interp == nullptr || s == nullptr)
        return;
    interp->SetRangeInterpType(s->start, s->end, s->type);
    if (s->breakStart)
        interp->BreakKeyFrame(s->start);
    else
        interp->BlendKeyFrame(s->start);
    if (s->breakEnd)
        interp->BreakKeyFrame(s->end);
    else
        interp->BlendKeyFrame(s->end);
    interp->SetFrameSlack(s->start, s->slack);
}

void actorSetInterpParms(void* actor, void* setting)
{
    QEActor3D* a = static_cast<QEActor3D*>(actor);
    if (a == nullptr)
        return;
    ForEachChannel(a, [setting](QEParm* p) { parmSetInterpParms(p, setting); });
    a->KeysChanged();
}

void actorDelKey(void* actor)
{
    if (actor != nullptr)
        static_cast<QEActor3D*>(actor)->DeleteKey(false);
}

void actorAddKeyAndInterpolate(void* actor)
{
    if (actor != nullptr)
        static_cast<QEActor3D*>(actor)->AddKey(true);
}

// First pass of a retime: RetimeFigureRange runs this over all channels concerned before
// parmRetimeKeys touches any. It takes in the channel's own keys and those of each layer, the same
// two groups that parmRetimeKeys moves.
void parmPrepareRetime(void* channel)
{
    QEParm* p = static_cast<QEParm*>(channel);
    if (p == nullptr)
        return;
    if (p->GetInterp() != nullptr)
        p->GetInterp()->PrepareRetime();
    for (int32_t i = 1; p->mLayerInterps != nullptr && i <= p->mLayerInterps->Count(); ++i) {
        QELayerInterp* li = p->mLayerInterps->NthItem(i);
        PB_ASSERT(li != nullptr, kQEMovieKeysFile);
        if (li != nullptr)
            li->PrepareRetime();
    }
}

void actorPrepareRetime(void* actor)
{
    ForEachChannel(static_cast<QEActor3D*>(actor), [](QEParm* p) { parmPrepareRetime(p); });
}

void figurePrepareRetime(void* figure)
{
    ForEachActor(static_cast<QEFigure*>(figure), [](QEActor3D* a) { actorPrepareRetime(a); });
}

void parmRetimeKeys(void* channel, void* setting)
{
    QEParm* p = static_cast<QEParm*>(channel);
    const QERetimeSetting* s = static_cast<const QERetimeSetting*>(setting);
    if (p == nullptr || s == nullptr)
        return;
    if (p->GetInterp() != nullptr)
        p->GetInterp()->RetimeKeys(s->srcFirst, s->srcLast, s->dstFirst, s->dstLast);
    for (int32_t i = 1; p->mLayerInterps != nullptr && i <= p->mLayerInterps->Count(); ++i) {
        QELayerInterp* li = p->mLayerInterps->NthItem(i);
        PB_ASSERT(li != nullptr, kQEMovieKeysFile);
        if (li == nullptr || li->mLayer == nullptr)
            continue;
        // The setting holds timeline frames, but layer keys count from the layer's start. Moving
        // 20-40 to 20-60 in a layer that starts at 15 asks for 5-25 to 5-45.
        const int o = li->mLayer->mStartFrame;
        li->RetimeKeys(s->srcFirst - o, s->srcLast - o, s->dstFirst - o, s->dstLast - o);
        li->mLayer->AutoAdjustLength();
    }
}

void actorRetimeKeys(void* actor, void* setting)
{
    QEActor3D* a = static_cast<QEActor3D*>(actor);
    if (a == nullptr)
        return;
    ForEachChannel(a, [setting](QEParm* p) { parmRetimeKeys(p, setting); });
    a->KeysChanged();
}

void figureRetimeKeys(void* figure, void* setting)
{
    ForEachActor(static_cast<QEFigure*>(figure), [setting](QEActor3D* a) { actorRetimeKeys(a, setting); });
}

void parmRetimeKeyValues(void*, void*) {}

void actorRetimeKeyValues(void* actor, void* setting)
{
    QEActor3D* a = static_cast<QEActor3D*>(actor);
    if (a == nullptr)
        return;
    ForEachChannel(a, [setting](QEParm* p) { parmRetimeKeyValues(p, setting); });
    a->KeysChanged();
}

void interpActorAllFrames(void* actor)
{
    if (actor != nullptr)
        static_cast<QEActor3D*>(actor)->InterpolateAllFrames();
}

void interpFigureAllFrames(void* figure)
{
    ForEachActor(static_cast<QEFigure*>(figure), [](QEActor3D* a) { interpActorAllFrames(a); });
}

void interpFrameActor(void* actor, void* frame)
{
    if (actor == nullptr)
        return;
    // frame points at a long, not an int. Null means the timeline's current frame with its
    // fraction cut off, or 0 without a timeline.
    const long f = frame != nullptr ? *static_cast<long*>(frame)
                                    : static_cast<long>(gMovie != nullptr ? gMovie->GetCurrentFrame() : 0.0f);
    static_cast<QEActor3D*>(actor)->InterpolateFrame(f);
}

void interpFrameFigure(void* figure, void* frame)
{
    ForEachActor(static_cast<QEFigure*>(figure), [frame](QEActor3D* a) { interpFrameActor(a, frame); });
}

// ---- key searches --------------------------------------------------------------------------------

int QEMovie::GetNextKey(unsigned char includeFigure)
{
    // One past the last frame serves as the mark for nothing found, since frames run from 0 to
    // mNumbFrames - 1.
    int32_t best = mNumbFrames;
    QEFigure* figure = mScene != nullptr ? mScene->mCurrentFigure : nullptr;
    if (includeFigure && figure != nullptr)
        ForEachActor(figure, [&](QEActor3D* a) { actorNextKey(a, &best); });
    if (gSelectedActor != nullptr)
        ForEachChannel(gSelectedActor, [&](QEParm* p) { parmNextKey(p, &best); });
    // With no later key the answer is the current frame itself, which NextKey and
    // GetCurrentKeyRange test for. At frame 40 of 100 with keys at 10 and 30, best stays 100 and
    // 40 is returned.
    return best >= mNumbFrames ? static_cast<int>(mCurrentFrame) : best;
}

int QEMovie::GetPrevKey(unsigned char includeFigure)
{
    if (gSelectedActor == nullptr)
        return 0;
    // 0 is both the floor and the answer for no earlier key, so the caller cannot tell a key at
    // frame 0 from none.
    int32_t best = 0;
    QEFigure* figure = mScene != nullptr ? mScene->mCurrentFigure : nullptr;
    if (includeFigure && figure != nullptr)
        ForEachActor(figure, [&](QEActor3D* a) { actorPrevKey(a, &best); });
    ForEachChannel(gSelectedActor, [&](QEParm* p) { parmPrevKey(p, &best); });
    return best;
}

namespace {
// Every figure of the scene (to the first empty entry), then every free actor.
template <class ActorFn, class ChannelFn>
void VisitScene(QEScene* scene, ActorFn figureActor, ChannelFn freeChannel)
{
    if (scene == nullptr)
        return;
    for (int32_t i = 1; i <= scene->mFigureList.Count(); ++i) {
        QEFigure* figure = scene->mFigureList.NthItem(i);
        if (figure == nullptr)
            break;
        ForEachActor(figure, figureActor);
    }
    for (int32_t i = 1; i <= scene->mActorList.Count(); ++i)
        ForEachChannel(scene->mActorList.NthItem(i), freeChannel);
}
}  // namespace

int QEMovie::GetNextKeyAll()
{
    int32_t best = mNumbFrames;
    VisitScene(
        mScene, [&](QEActor3D* a) { actorNextKey(a, &best); }, [&](QEParm* p) { parmNextKey(p, &best); });
    return best >= mNumbFrames ? static_cast<int>(mCurrentFrame) : best;
}

int QEMovie::GetPrevKeyAll()
{
    int32_t best = 0;
    VisitScene(
        mScene, [&](QEActor3D* a) { actorPrevKey(a, &best); }, [&](QEParm* p) { parmPrevKey(p, &best); });
    return best;
}

void QEMovie::NextKey(unsigned char includeFigure)
{
    const int k = GetNextKey(includeFigure);
    // Getting the current frame back means no later key, so the move wraps round to frame 0,
    // whether or not a key lies there.
    GoToFrame(static_cast<float>(k) == mCurrentFrame ? 0 : k);
}

void QEMovie::NextKeyAll()
{
    const int k = GetNextKeyAll();
    GoToFrame(static_cast<float>(k) == mCurrentFrame ? 0 : k);
}

void QEMovie::PrevKey(unsigned char includeFigure)
{
    if (gSelectedActor == nullptr)
        return;
    int k = GetPrevKey(includeFigure);
    // GetPrevKey answers a frame before the current one, or 0, so this holds at frame 0.
    if (static_cast<float>(k) == mCurrentFrame) {
        // At frame 0 with no earlier key: wrap round to the last key of the timeline.
        const int s = static_cast<int>(mCurrentFrame);
        // The searches read the current frame, so it is moved by plain assignment and put back
        // before GoToFrame makes the real move.
        mCurrentFrame = static_cast<float>(mNumbFrames - 1);
        k = GetPrevKey(includeFigure);
        if (s == 0) {
            // The search back from the last frame cannot report a key on that frame itself, so a
            // forward search from the found key follows. In 100 frames with keys at 60 and 99,
            // back from 99 gives 60 and forward gives 99; with 60 the last key, forward finds none
            // and returns 60.
            mCurrentFrame = static_cast<float>(k);
            k = GetNextKey(includeFigure);
        }
        mCurrentFrame = static_cast<float>(s);
    }
    GoToFrame(k);
}

void QEMovie::GetCurrentKeyRange(unsigned char includeFigure, int* prev, int* next)
{
    if (gSelectedActor == nullptr || prev == nullptr || next == nullptr)
        return;
    // The next key is found first and the previous one is then searched back from it, so a key on
    // the current frame counts as the start of the range. With keys at 10, 20 and 30, frame 20
    // gives 20 to 30, and so does frame 25.
    const int n = GetNextKey(includeFigure);
    *next = n;
    // With no later key, both ends become the current frame, an empty range.
    if (static_cast<float>(n) == mCurrentFrame) {
        *prev = n;
        return;
    }
    const float former = mCurrentFrame;
    mCurrentFrame = static_cast<float>(n);
    *prev = GetPrevKey(includeFigure);
    mCurrentFrame = static_cast<float>(static_cast<int>(former));
}

// The first channel stands for the whole actor. The answer is null with nothing selected, no
// channels, or a first entry that is not a QEParm.
QEInterp* QEMovie::GetCurrentInterp()
{
    QEActor3D* actor = gSelectedActor;
    if (actor == nullptr || actor->mParmList == nullptr || actor->mParmList->Count() == 0)
        return nullptr;
    QEParm* first = dynamic_cast<QEParm*>(actor->mParmList->NthItem(1));
    return first != nullptr ? first->GetInterp() : nullptr;
}

// ---- key edits -----------------------------------------------------------------------------------

void QEMovie::SetRangeInterpParms(unsigned char includeFigure, int start, int end, int breakStart,
                                  int breakEnd, int type, float slack)
{
    if (gSelectedActor == nullptr)
        return;
    QERangeInterpSetting setting{start, end, breakStart, breakEnd, type, slack};
    QEFigure* figure = mScene != nullptr ? mScene->mCurrentFigure : nullptr;
    if (includeFigure && figure != nullptr)
        ForEachActor(figure, [&](QEActor3D* a) { actorSetInterpParms(a, &setting); });
    // The selected actor is set even when the figure is left out or the actor is not part of it.
    // As a member of the current figure it gets the same values a second time.
    ForEachChannel(gSelectedActor, [&](QEParm* p) { parmSetInterpParms(p, &setting); });
    gSelectedActor->KeysChanged();
}

void QEMovie::AddKey(QEActor3D* actor, unsigned char includeFigure)
{
    QEFigure* figure = mScene != nullptr ? mScene->mCurrentFigure : nullptr;
    if (includeFigure && figure != nullptr)
        ForEachActor(figure, [](QEActor3D* a) { actorAddKey(a); });
    // Tested after the figure, so a null actor still lets the figure get its keys.
    if (actor == nullptr)
        return;
    ForEachChannel(actor, [](QEParm* p) { parmAddKey(p); });
    // Sets the actor's keys-changed flag and tells its scene.
    actor->KeysChanged();
}

void QEMovie::DelKey(unsigned char includeFigure)
{
    QEFigure* figure = mScene != nullptr ? mScene->mCurrentFigure : nullptr;
    if (includeFigure && figure != nullptr) {
        ForEachActor(figure, [](QEActor3D* a) { actorDelKey(a); });
        // Values are worked out again after the last deletion, from the keys that remain.
        InterpolateFigure();
    }
    if (gSelectedActor != nullptr) {
        gSelectedActor->DeleteKey(false);
        InterpolateActor();
    }
    SendEvent(kEventSceneChanged);
}

void QEMovie::DelFigureKeys(int first, int last)
{
    QEFigure* figure = mScene != nullptr ? mScene->mCurrentFigure : nullptr;
    if (gSelectedActor == nullptr || figure == nullptr)
        return;
    const float back = mCurrentFrame;
    const unsigned char redraw = reDrawOff;
    // Held off while the loop steps the timeline through the range, then set back to the saved
    // value so that an outer hold stays in force.
    reDrawOff = 1;
    last = std::min(last, mNumbFrames - 1);
    for (int f = first; f <= last; ++f) {
        // actorDelKey takes no frame and deletes at the current one, so the timeline itself must
        // move to each frame of the range.
        SetCurrentFrame(static_cast<float>(f), kFrameUnchanged, kFrameInterpolate, kFrameKeepMaterials);
        ForEachActor(figure, [](QEActor3D* a) { actorDelKey(a); });
    }
    InterpolateFigure();
    SetCurrentFrame(static_cast<float>(static_cast<int>(back)), kFrameUnchanged, kFrameInterpolate,
                    kFrameKeepMaterials);
    SendEvent(kEventSceneChanged);
    reDrawOff = redraw;
}

void QEMovie::RetimeFigureRange(int srcFirst, int srcLast, int dstFirst, int dstLast)
{
    QEActor3D* actor = gSelectedActor;
    if (actor == nullptr)
        return;
    // Equal bounds pass; a range with its last frame before its first brings a warning and leaves
    // every key as it was.
    if (srcLast < srcFirst || dstLast < dstFirst) {
        const BString text = XMLStringResGetLocStr(1031, 24, "The retiming range is not valid.");
        bWarning(text.c_str());
        return;
    }
    QERetimeSetting setting{srcFirst, srcLast, dstFirst, dstLast};
    if (actor->mFigure != nullptr) {
        QEFigure* figure = actor->mFigure;
        // Each pass finishes the whole figure before the next begins, so every channel is prepared
        // before the first key moves.
        ForEachActor(figure, [](QEActor3D* a) { actorPrepareRetime(a); });
        ForEachActor(figure, [&](QEActor3D* a) { actorRetimeKeyValues(a, &setting); });
        ForEachActor(figure, [&](QEActor3D* a) { actorRetimeKeys(a, &setting); });
        InterpolateFigure();
        return;
    }
    actorPrepareRetime(actor);
    actorRetimeKeyValues(actor, &setting);
    actorRetimeKeys(actor, &setting);
    InterpolateActor();
}

// ---- re-interpolation ----------------------------------------------------------------------------

void QEMovie::InterpolateActor()
{
    if (gSelectedActor != nullptr)
        gSelectedActor->Interpolate();
}

void QEMovie::InterpolateFigure()
{
    QEFigure* figure = mScene != nullptr ? mScene->mCurrentFigure : nullptr;
    if (figure == nullptr)
        return;
    ForEachActor(figure, [](QEActor3D* a) { interpActor(a); });
    if (gSelectedActor != nullptr)
        gSelectedActor->Interpolate();
}

void QEMovie::InterpolateEverything()
{
    if (mScene == nullptr)
        return;
    // A null entry is passed on and ignored by both callbacks, so a gap in the figure list does
    // not end the walk as it does in VisitScene.
    for (int32_t i = 1; i <= mScene->mActorList.Count(); ++i)
        interpActorAllFrames(mScene->mActorList.NthItem(i));
    for (int32_t i = 1; i <= mScene->mFigureList.Count(); ++i)
        interpFigureAllFrames(mScene->mFigureList.NthItem(i));
}
