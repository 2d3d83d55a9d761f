// The lip-sync key generators: phoneme events become morph-target keys, pauses and speech
// become blinks, random sides become head and eye moves, loudness extrema become head bends.
#include "Base/BRandom.h"
#include "Base/BTimeCode.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEKeyFrameLayer.h"
#include "QEngine/QELayerInterp.h"
#include "QEngine/QELipSync.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"
#include "QEngine/QETargetParm.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const char kQELipSyncKeysSrc[] = "QEngine/QELipSyncKeys";

// The channel's interpolator on the layer (frame made relative to its start) or its own.
QEInterp* InterpFor(QEKeyFrameLayer* layer, QEParm* channel, int& frame)
{
    if (channel == nullptr)
        return nullptr;
    if (layer == nullptr)
        return channel->GetInterp();
    // The caller's own variable is shifted here, so callers pass a copy when they still need the
    // scene frame. With a layer starting at frame 10, scene frame 25 becomes 15, and it does so
    // even when FindInterp finds nothing.
    frame -= layer->GetStartFrame();
    return layer->FindInterp(channel);
}

bool IsSilence(char phoneme)
{
    return phoneme == 'x' || phoneme == 'X';
}

}  // namespace

// ==== key-setting functions ======================================================================

void SetKeyFlag(QEKeyFrameLayer* layer, QEParm* channel, int frame, int flag)
{
    QEInterp* interp = InterpFor(layer, channel, frame);
    if (interp == nullptr)
        return;
    const int key = interp->FindKeyIndex(frame);
    if (key < 0) {
        // The asserted condition is that there is no layer: a missing key counts as an error on a
        // layer, but is passed over on the channel's own interpolator.
        PB_ASSERT(layer == nullptr, kQELipSyncKeysSrc);
        return;
    }
    interp->SetKeyFlag(key, flag);
}

void SetRangeLinear(QEKeyFrameLayer* layer, QEParm* channel, int from, int to)
{
    // InterpFor shifts first by the layer's start, so start - first is that shift, and the same
    // amount comes off to. With a layer at 10, frames 25 to 40 become 15 to 30; without a layer
    // nothing moves.
    const int start = from;
    int first = from;
    QEInterp* interp = InterpFor(layer, channel, first);
    if (interp != nullptr)
        interp->SetRangeLinear(first, to - (start - first));
}

void SetRangeTCBSpline(QEKeyFrameLayer* layer, QEParm* channel, int from, int to)
{
    const int start = from;
    int first = from;
    QEInterp* interp = InterpFor(layer, channel, first);
    if (interp != nullptr)
        interp->SetRangeTCBSpline(first, to - (start - first));
}

void AddPhonemicMorphKeys(QEKeyFrameLayer* layer, QETargetParm* channel, bool linear, int ramp, int start,
                          float startValue, int end, float endValue)
{
    if (channel == nullptr)
        return;
    QEInterp* interp = nullptr;
    int offset = 0;  // scene frame of the interpolator's frame 0
    if (layer != nullptr) {
        // A channel the layer does not hold yet is added here. SetKeyFlag and the range setters
        // only look it up and do nothing when it is absent.
        interp = layer->IsObjectIncluded(channel) ? layer->FindInterp(channel) : layer->AddObject(channel);
        offset = layer->GetStartFrame();
    } else {
        interp = channel->GetInterp();
    }
    if (interp == nullptr) {
        PB_ASSERT(false, kQELipSyncKeysSrc);
        return;
    }
    channel->SetValueFrame(startValue, start);
    channel->SetValueFrame(endValue, end);
    // A key closer before the start than the ramp takes the ramp-in's place.
    const int previous = interp->PrevKey(start - offset) + offset;
    int from = start;
    // With start 30 and ramp 3, a previous key at 20 leaves room, so a zero key goes to 27 and the
    // curve range begins there. With a previous key at 28 no zero key is set and the range begins
    // at 30.
    if (start > 0 && ramp < start - previous) {
        channel->SetValueFrame(0.0f, start - ramp);
        from = start - ramp;
    }
    channel->SetValueFrame(0.0f, end + ramp);
    // The interpolation type is set last, once the keys it covers exist, and spans the ramps as
    // well as the held part.
    if (linear)
        SetRangeLinear(layer, channel, from, end + ramp);
    else
        SetRangeTCBSpline(layer, channel, from, end + ramp);
}

// ==== frames and phonemes ========================================================================

int QELipSync::FramesPerSecond() const
{
    // Zero stands for a missing figure, scene or movie. Callers test for it before they divide by
    // the rate or use it to step through frames.
    const QEScene* scene = mFigure != nullptr ? mFigure->mScene : nullptr;
    return scene != nullptr && scene->mMovie != nullptr ? scene->mMovie->GetFramesPerSecond() : 0;
}

bool QELipSync::EventTimeToKorvuFrame(unsigned long timeMs, float& frame) const
{
    const int fps = FramesPerSecond();
    if (fps <= 0)
        return false;
    // A positive rate proves that figure, scene and movie all exist, so no further null checks are
    // needed here.
    const QEMovie* movie = mFigure->mScene->mMovie;
    // Event times count from the start of the sound. At 30 frames per second, 1500 ms with the
    // sound starting at frame 10 gives 10 + 45 = 55.
    frame = float(movie->mSoundStartFrame + BTimeCode(double(timeMs) * 0.001, fps).FrameNumber());
    // The frame is filled in even when it lies outside the talk range and the result is false;
    // only a missing frame rate leaves it untouched.
    return float(mTalkStart) <= frame && frame <= float(mTalkEnd);
}

void QELipSync::MapPhonemeToMorphTarget(char phoneme, unsigned long startMs, unsigned long endMs,
                                        unsigned short strength, std::FILE* log)
{
    float startFrame = 0.0f, endFrame = 0.0f;
    // Both ends must lie in the talk range: a phoneme that crosses either edge is dropped whole,
    // not clipped.
    if (mFigure == nullptr || !EventTimeToKorvuFrame(startMs, startFrame) ||
        !EventTimeToKorvuFrame(endMs, endFrame))
        return;
    const int f0 = int(startFrame), f1 = int(endFrame);
    if (log != nullptr)
        std::fprintf(log, "Phone       \t%c\t", phoneme);
    if ((phoneme == 'x' && mSilenceResetX) || (phoneme == 'X' && mSilenceResetXX)) {
        // Every mouth channel holds its current value over the silence.
        const int flag = mLinearKeys ? kLipKeyLinear : kLipKeyTCB;
        __POSITION* pos = mMorphMap.GetStartPosition();
        while (pos != nullptr) {
            BString name;
            void* data = nullptr;
            mMorphMap.GetNextAssoc(pos, name, data);
            QEParm* channel = static_cast<QEParm*>(data);
            if (channel == nullptr)
                continue;
            // The value is read before either key is written, so both ends of the silence get the
            // same value.
            const float value = channel->GetValue();
            channel->SetValueFrame(value, f0);
            channel->SetValueFrame(value, f1);
            SetKeyFlag(mKeyLayer, channel, f0, flag);
            SetKeyFlag(mKeyLayer, channel, f1, flag);
        }
    }
    // A silence goes on to this lookup too, so it can also drive a morph target of its own when
    // mPhonemeMap has an entry for it.
    const char key[2] = {phoneme, '\0'};
    BString morphName;
    if (!mPhonemeMap.Lookup(key, morphName)) {
        if (log != nullptr)
            std::fprintf(log, "unsupported phoneme");
        return;
    }
    void* data = nullptr;
    if (!mMorphMap.Lookup(morphName.c_str(), data) || data == nullptr) {
        if (log != nullptr)
            std::fprintf(log, "unsupported phoneme\t");
        return;
    }
    QETargetParm* channel = static_cast<QETargetParm*>(data);
    // Strength is a percentage: 50 with a scale of 1.2 gives a morph value of 0.6.
    const float v = float(strength) * mPhonemeStrengthScale / 100.0f;
    // The ramp is given in seconds and cut down to whole frames: 0.25 s at 30 frames per second is
    // 7.5, so 7 frames.
    const int ramp = int(float(FramesPerSecond()) * mPhonemeRamp);
    AddPhonemicMorphKeys(mKeyLayer, channel, mLinearKeys, ramp, f0, v, f1, v);
    if (log != nullptr)
        std::fprintf(log, "Parm\t%s\tvalue\t%f\tstart frame\t%d\tend frame %d\t", channel->GetName(),
                     double(v), f0, f1);
}

// ==== blinks =====================================================================================

void QELipSync::GenerateEyeBlink(QETargetParm* channel, float frame, std::FILE* log)
{
    const float fps = float(FramesPerSecond());
    if (channel == nullptr || fps <= 0.0f)
        return;
    const int f0 = int(frame);
    // A blink is made only if all of it ends before mTalkEnd, so the eye is not left shut at the
    // end of the talk.
    if (!(float(f0) + (mBlinkCloseTime + mBlinkHoldTime + mBlinkOpenTime) * fps < float(mTalkEnd)))
        return;
    // Each frame is built on the one before, already truncated. With times of 0.125, 0.125 and
    // 0.25 s at 24 frames per second, a blink at 60 has keys at 60, 63, 66 and 72. For
    // non-negative times, truncation can only make it shorter than the length tested above.
    const int f1 = int(float(f0) + mBlinkCloseTime * fps);
    const int f2 = int(float(f1) + mBlinkHoldTime * fps);
    const int f3 = int(float(f2) + mBlinkOpenTime * fps);
    channel->SetValueFrame(mBlinkOpenValue, f0);
    channel->SetValueFrame(mBlinkClosedValue, f1);
    channel->SetValueFrame(mBlinkClosedValue, f2);
    channel->SetValueFrame(mBlinkOpenValue, f3);
    for (int f : {f0, f1, f2, f3})
        SetKeyFlag(mKeyLayer, channel, f, kLipKeyTCB);
    // InterpFor turns this copy of f3 into a layer frame, which FindKeyIndex needs. The break flag
    // goes on after the loop has given the same key its TCB flag.
    int last = f3;
    if (QEInterp* interp = InterpFor(mKeyLayer, channel, last)) {
        const int index = interp->FindKeyIndex(last);
        if (index >= 0)
            interp->SetKeyFlag(index, kLipKeyBreak);
    }
    if (log != nullptr)
        std::fprintf(log, "Parm\t%s\tvalue\t%f\t%f\tstart frame\t%d\tend frame %d\n", channel->GetName(),
                     double(mBlinkOpenValue), double(mBlinkClosedValue), f0, f3);
}

void QELipSync::ApplyEyeBlink(QETargetParm* channel, float, float, std::FILE* log)
{
    const int fps = FramesPerSecond();
    if (channel == nullptr || mFigure == nullptr || fps <= 0)
        return;
    // The interval is never shorter than one whole blink, so blinks spaced by it do not overlap.
    const float interval = std::max(mBlinkRate, mBlinkCloseTime + mBlinkHoldTime + mBlinkOpenTime);
    if (!(interval > 0.0f))
        return;
    const auto seconds = [this](int32_t i) { return float(mEvents[i].timeMs) * 0.001f; };
    const auto isPhoneme = [this](int32_t i) { return mEvents[i].kind == kPhonemeEvent; };
    const auto blinkAt = [&](int32_t i) {
        float frame = 0.0f;
        // The result is ignored on purpose of the flow: the frame is set in any case because fps
        // was checked, and GenerateEyeBlink does its own test against the end.
        EventTimeToKorvuFrame(mEvents[i].timeMs, frame);
        GenerateEyeBlink(channel, frame, log);
    };
    std::vector<PauseEvt> pauses;
    if (mEvents != nullptr) {
        // Pauses at least one interval apart, each with a blink.
        float lastPause = 0.0f;
        // lastPause starts at 0, so a pause in the first interval is skipped as well. With an
        // interval of 3 s, pauses at 2, 4, 5 and 12 s leave 4 and 12.
        for (int32_t i = 1; i < mEventCount; ++i) {
            if (!isPhoneme(i) || !IsSilence(mEvents[i].phoneme) || seconds(i) - lastPause < interval)
                continue;
            pauses.push_back({seconds(i), i});
            lastPause = seconds(i);
            blinkAt(i);
        }
        // Before the first pause, walking back to the start.
        if (!pauses.empty()) {
            float lastBlink = pauses.front().time;
            // This walk and its break rely on events sorted by time: once one lies within the
            // first interval, all earlier ones do too.
            for (int32_t i = pauses.front().index - 1; i >= 1; --i) {
                if (!isPhoneme(i))
                    continue;
                if (seconds(i) < interval)
                    break;
                if (lastBlink - seconds(i) >= interval) {
                    blinkAt(i);
                    lastBlink = seconds(i);
                }
            }
        }
        // Between pauses more than two intervals apart.
        for (size_t p = 1; p < pauses.size(); ++p) {
            // With an interval of 3 s, pauses at 4 and 12 s are 8 s apart, more than 6, so the
            // first phoneme at or after 7 s gets a blink, and the next follows at least 3 s later.
            if (!(pauses[p].time - pauses[p - 1].time > 2.0f * interval))
                continue;
            float lastBlink = pauses[p - 1].time;
            for (int32_t i = pauses[p - 1].index; i < pauses[p].index; ++i) {
                if (isPhoneme(i) && seconds(i) - lastBlink >= interval) {
                    blinkAt(i);
                    lastBlink = seconds(i);
                }
            }
        }
    }
    // After the last pause, at whole seconds.
    BTimeCode end(0.0, fps);
    end.SetByFrameNumber(mTalkEnd, fps);
    // Without any pause this starts from 0 and supplies all the blinks. With a last pause at 12.4
    // s and an interval of 2.5 s, t runs 14, 16, 18, since each sum is truncated.
    float t = std::trunc((pauses.empty() ? 0.0f : pauses.back().time) + interval);
    while (double(t) < end.RealTime()) {
        GenerateEyeBlink(channel, float(fps) * t, log);
        const float next = std::trunc(t + interval);
        if (!(next > t))
            break;  // an interval below one second cannot advance by whole seconds
        t = next;
    }
}

// ==== head and eye motion ========================================================================

void QELipSync::TiltHead(float frame, float duration, float amount)
{
    // Written as a negated comparison, the test also rejects a NaN duration, and it keeps the
    // division below away from zero.
    if (!(duration >= 1.0f))
        return;
    const float step = 8.0f * amount / duration;
    for (int i = 0; float(i) <= duration; i += 4) {
        // mSideAngle carries over from call to call, so each move starts where the last one ended.
        // Duration 16 and amount 10 give a step of 5, and the keys at 0, 4, 8, 12 and 16 lie 5,
        // 10, 15, 10 and 5 from the starting angle.
        mSideAngle += float(i) <= duration / 2.0f ? step : -step;
        if (mSideChannel != nullptr)
            mSideChannel->SetValueFrame(mSideAngle, int(frame + float(i)));
    }
}

void QELipSync::TiltEye(float frame, float duration, float amount)
{
    const float fps = float(FramesPerSecond());
    if (!(duration >= 1.0f) || frame - mLastEyeFrame < mEyeInterval * fps)
        return;
    const float total = (mEyeOutTime + mEyeHoldTime + mEyeBackTime) * fps;
    if (!(total > 0.0f))
        return;
    // A short duration shrinks the whole move in proportion, and one below half the full length is
    // dropped. mLastEyeFrame is set only after that test, so a dropped move does not delay the
    // next.
    const float r = std::min(duration, total) / total;
    if (r < 0.5f)
        return;
    mLastEyeFrame = frame;
    // A move that would begin before frame 0 begins there, its keys keeping their spacing.
    const float s = std::max(0.0f, frame - mEyeLeadTime * fps);
    for (QEParm* channel : mEyeChannels) {
        if (channel == nullptr)
            continue;
        const float value = channel->GetValue();
        // Each key is counted from s, so rounding does not add up. With times of 0.25, 0.5 and
        // 0.25 s at 20 frames per second, r = 0.75 and s = 100, the keys fall at 100, 103, 111 and
        // 115.
        const int k0 = int(s);
        const int k1 = int(s + r * mEyeOutTime * fps);
        const int k2 = int(s + r * (mEyeOutTime + mEyeHoldTime) * fps);
        const int k3 = int(s + r * (mEyeOutTime + mEyeHoldTime + mEyeBackTime) * fps);
        channel->SetValueFrame(value, k0);
        channel->SetKeyFrameFlag(k0, kLipKeyTCB);
        channel->SetValueFrame(value + amount, k1);
        channel->SetValueFrame(value + amount, k2);
        channel->SetValueFrame(value, k3);
        channel->SetKeyFrameFlag(k3, kLipKeyTCB);
    }
}

void QELipSync::ApplySideMotion()
{
    const float fps = float(FramesPerSecond());
    // Separate generators keep the draws apart: eye lengths, drawn only when the head is still, do
    // not change the sequence of sides. A nonzero seed makes the motion repeatable.
    BRandom sides, lengths, eyeLengths;
    for (BRandom* r : {&sides, &lengths, &eyeLengths}) {
        if (msRandomSeed != 0)
            r->SetRandomSeed(msRandomSeed);
        else
            r->Randomize();
    }
    const int advance = int((mHeadMotion ? mSidePeriod : mEyeInterval) * fps);
    if (advance <= 0)
        return;  // nothing would move the frame on
    for (int f = mTalkStart; f < mTalkEnd; f += advance) {
        const uint32_t k = sides.Random(3);
        // A draw of 1 gives amount 0. TiltHead still runs then and sets keys that hold the current
        // angle, while the eyes get no move.
        const float amount = k == 2 ? mSideAmounts[0] : k == 0 ? mSideAmounts[1] : 0.0f;
        const float eye = k == 2 ? mEyeAmounts[0] : k == 0 ? mEyeAmounts[1] : 0.0f;
        // The factor scales length and amount alike: a draw of 0.5 gives 0.6, so a shorter turn is
        // also a smaller one.
        const float s = lengths.Random() * 0.8f + 0.2f;
        if (mHeadMotion)
            TiltHead(float(f), mSidePeriod * fps * s, amount * s);
        if (mEyeMotion && k != 1) {
            if (mHeadMotion) {
                // With the head moving, the eyes share its length and factor, so both go the same
                // way together; otherwise they draw their own.
                TiltEye(float(f), mSidePeriod * fps * s, eye * s);
            } else {
                const float s2 = eyeLengths.Random() * 0.39999998f + 0.6f;
                TiltEye(float(f), s2 * mEyeInterval * fps, eye * s2);
            }
        }
    }
}

void QELipSync::ApplyHeadBendMotion()
{
    if (!mHeadMotion || mEvents == nullptr || mEventCount < 2)
        return;
    // Plateaus of equal energy, then each one's change to the next (the last keeps its energy).
    std::vector<EnergyRec> plateaus{{float(mEvents[0].energy), 0}};
    float minimum = plateaus[0].energy, maximum = plateaus[0].energy;
    for (int32_t i = 1; i < mEventCount; ++i) {
        const float e = float(mEvents[i].energy);
        minimum = std::min(minimum, e);
        maximum = std::max(maximum, e);
        if (e != plateaus.back().energy)
            plateaus.push_back({e, i});
    }
    // Working front to back matters, as plateaus[k + 1] must still hold its energy when k is
    // replaced. Energies 2, 5, 3 become 3, -2, 3.
    for (size_t k = 0; k + 1 < plateaus.size(); ++k)
        plateaus[k].energy = plateaus[k + 1].energy - plateaus[k].energy;
    std::vector<Extremum> extrema;
    for (size_t k = 0; k + 1 < plateaus.size(); ++k) {
        const float change = plateaus[k].energy;
        if (change == 0.0f || !(plateaus[k + 1].energy < 0.0f))
            continue;
        const int32_t index = plateaus[k].index;
        // The energy is read from the event again because the plateau now holds a change instead.
        extrema.push_back(
            {float(mEvents[index].energy), change <= 0.0f ? Extremum::kFalling : Extremum::kPeak, index});
    }
    if (mBendChannel == nullptr)
        return;
    QEParm* bends[2] = {mBendChannel, mBend2Channel};
    // The first event's frame counts as a bend, so the spacing rule also keeps later keys away
    // from the neutral key set there.
    float lastBendFrame = 0.0f, frame = 0.0f;
    if (EventTimeToKorvuFrame(mEvents[0].timeMs, frame)) {
        for (QEParm* bend : bends)
            if (bend != nullptr)
                bend->SetValueFrame(0.0f, int(frame));
        lastBendFrame = frame;
    }
    if (EventTimeToKorvuFrame(mEvents[mEventCount - 1].timeMs, frame)) {
        for (QEParm* bend : bends) {
            if (bend == nullptr)
                continue;
            bend->SetValueFrame(0.0f, int(frame));
            SetKeyFlag(mKeyLayer, bend, int(frame), kLipKeyTCBBreak);
        }
    }
    const float spacing = mHeadKeySpacing * float(FramesPerSecond());
    const float range = maximum - minimum;
    // The last extremum gets no key and serves only as a neighbour to compare with, so a lone
    // extremum yields no bend.
    for (size_t j = 0; j + 1 < extrema.size(); ++j) {
        const Extremum& x = extrema[j];
        if (!EventTimeToKorvuFrame(mEvents[x.index].timeMs, frame) || frame - lastBendFrame < spacing)
            continue;
        // A clear difference to one neighbour is enough. With a threshold of 10 and energies 40,
        // 45, 60, the first is passed over and the second counts, 15 below its successor. Those
        // passed over leave lastBendFrame alone.
        const bool significant = std::fabs(x.energy - extrema[j + 1].energy) > mEnergyThreshold ||
                                 (j > 0 && std::fabs(x.energy - extrema[j - 1].energy) > mEnergyThreshold);
        if (!significant)
            continue;
        lastBendFrame = frame;
        // The level places the energy between the quietest and loudest event: 60 between 20 and
        // 100 gives 0.5, so half the bend amount.
        const float level = range > 0.0f ? (x.energy - minimum) / range : 0.0f;
        const bool falling = x.kind == Extremum::kFalling;
        mBendChannel->SetValueFrame(level * (falling ? mBendAmountFalling : mBendAmountPeak), int(frame));
        if (mBend2Channel != nullptr)
            mBend2Channel->SetValueFrame(level * (falling ? mBend2AmountFalling : mBend2AmountPeak),
                                         int(frame));
    }
}
