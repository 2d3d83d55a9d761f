// Switch keys from a sound: a switch whose children are mouth shapes follows the phonemes of the
// audio layer's lip-sync analysis; any other switch picks its children by loudness.
#include "src/layerdlog.h"

#include "lib_quro/audiolayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/switchlayer.h"
#include "rv_movieio/rv_soundextractor.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

// Nearest integer, halves away from zero.
int RoundAway(double x)
{
    return x > 0.0 ? static_cast<int>(x + 0.5) : -static_cast<int>(0.5 - x);
}

// The phoneme start the engine reports lies about 42 ms after the mouth starts to move.
constexpr int kMouthLeadMs = 42;

// The switch channel's frame that shows while the sound plays ms milliseconds in: the audio
// layer's frame of that time, moved into the switch's own frames.
int KeyFrame(int ms, float fps, int oS, int oA)
{
    const int64_t frame = int64_t(AudioLayer::LayerFrameOfSoundTime(ms / 1000.0, fps)) - oA + oS;
    return static_cast<int>(std::clamp<int64_t>(frame, 0, INT_MAX));
}

bool IsLipMouth(const std::string& mouth)
{
    return mouth == "MBP" || mouth == "FV";
}

bool IsVowelMouth(const std::string& mouth)
{
    return mouth == "AI" || mouth == "E" || mouth == "O" || mouth == "U";
}

// The mouths of the analysis written into the switch's child-name channel.
//
// Closed lips and lip on teeth are what a viewer checks first: they always take the frame their
// sound starts in (less the lead), however short, and no other mouth takes it or removes them. But
// a lip mouth holds until the next key, and the ranks would drop the open vowel after it (a vowel
// ranks below every lip mouth), so "Bob" or "mom" would stay shut from the first consonant to the
// last. A vowel after a lip mouth (a stop's release shorter than a frame between them aside)
// therefore takes the frame its own sound starts in, and at least the one after the lips', whatever
// the ranks: the lips stay closed through their sound but not past it. However short the vowel:
// at fast rates the aligner gives one between lips 30 or 40 ms (three or four of its 10 ms steps),
// and a viewer sees a mouth that never opens between "Bim-" and "-mer" as one long closure. No
// mouth takes that frame from the vowel; lips that would close on it close on the next frame, which
// still plays their sound, since a vowel seen on no frame reads as the lips never opening.
// A vowel after a lip mouth and a consonant ("bri-") waits alike. The mouth right after a lip mouth
// waits until every frame the lip sound plays in has passed, and no later mouth moved ahead of its
// sound takes one of them, so that a lip sound before a consonant keeps the frames it sounds in.
class MouthKeying {
public:
    MouthKeying(AnimString* channel, float fps, int oS, int oA)
        : fChannel(channel), fFps(fps), fFrameMs(1000.0 / fps), fOS(oS), fOA(oA)
    {}
    void Key(const LipSyncEvent& e);
    // The last mouth keeps at least its own frame, then rest.
    void EndWithRest()
    {
        if (fLastFrame >= 0)
            fChannel->SetValue(std::max(fRestFrame, fLastFrame + 1), "rest");
    }

private:
    bool Kept(int frame) const
    {
        return fVowels.count(frame) > 0 || (fChannel->HasKey(frame) && IsLipMouth(fChannel->GetValue(frame)));
    }
    void ByRank(int frame, std::string v);

    AnimString* fChannel;
    float fFps;
    double fFrameMs;
    int fOS, fOA;
    int fLastFrame = -1, fRestFrame = -1;
    int fLipFrame = -1;           // the last lip mouth's frame, until a vowel or a rest follows it
    bool fRightAfterLip = false;  // whether the last event's mouth was that lip mouth
    int fLipUntil = -1;           // the last frame a lip mouth's sound (its release's included) plays in
    std::set<int> fVowels;        // the frames of vowels after lip mouths
};

void MouthKeying::Key(const LipSyncEvent& e)
{
    // A mouth moves ahead of its sound, and holds until the sound ends.
    int frame = KeyFrame(e.start - kMouthLeadMs, fFps, fOS, fOA);
    const int own = KeyFrame(e.start, fFps, fOS, fOA);
    fRestFrame = std::max(fRestFrame, KeyFrame(e.end, fFps, fOS, fOA));
    // Copies: keying may move the channel's strings.
    const std::string v = SwitchLayer::PhonemeToViseme(static_cast<char>(e.phoneme));
    const int afterLip = fLipFrame;
    const bool rightAfterLip = fRightAfterLip;
    fLipFrame = -1;
    fRightAfterLip = false;
    if (IsLipMouth(v)) {
        // The vowel before it keeps its frame: the lips close on the next, though their lead
        // would put them before it.
        if (!fVowels.empty())
            frame = std::max(frame, *fVowels.rbegin() + 1);
        // Led onto the frame of a lip mouth of the other kind (the m of "gave Mimmett"), it closes
        // on the frame its own sound starts in: shown on none, it read as met only while the next
        // closure came early.
        if (frame < own && fChannel->HasKey(frame) && IsLipMouth(fChannel->GetValue(frame)) &&
            fChannel->GetValue(frame) != v)
            frame = own;
        if (!fChannel->HasKey(frame) || !IsLipMouth(fChannel->GetValue(frame)))
            fChannel->SetValue(frame, v.c_str());
        // A mouth waiting for the last lips' sound to pass may have been keyed past this one's start.
        const int until = KeyFrame(e.end - 1, fFps, fOS, fOA);
        for (int f = frame + 1; f <= until && f <= fLastFrame; f++) {
            if (fChannel->HasKey(f) && !Kept(f))
                fChannel->DeleteKey(f);
        }
        fLipFrame = frame;
        fRightAfterLip = true;
        fLipUntil = std::max(fLipUntil, KeyFrame(e.end - 1, fFps, fOS, fOA));
    } else if (rightAfterLip && v == "rest" && e.end - e.start < fFrameMs) {
        // The release of a stop, too short to be seen.
        fLipFrame = afterLip;
        fRightAfterLip = true;
        fLipUntil = std::max(fLipUntil, KeyFrame(e.end - 1, fFps, fOS, fOA));
        return;
    } else if (afterLip >= 0 && IsVowelMouth(v) && e.end > e.start) {
        // The lips stay closed until the vowel sounds, through a consonant between them too. A
        // vowel shorter than two frames opens no earlier than the frame that plays its middle: the
        // aligner lays a fast voice's vowel up to 40 ms early, and keyed on the frame nearest its
        // start, the vowel of "mop" showed on a frame that ended before its sound began.
        frame = std::max(afterLip + 1, own);
        if (e.end - e.start < 2.0 * fFrameMs) {
            const int middle = int(std::floor((e.start + e.end) / 2.0 - fFrameMs / 2.0));
            frame = std::max(frame, KeyFrame(middle, fFps, fOS, fOA));
        }
        if (!Kept(frame)) {
            fChannel->SetValue(frame, v.c_str());
            fVowels.insert(frame);
        }
    } else {
        // The mouth right after the lips waits for the frames their sound plays in to pass: keyed
        // ahead of its sound, the r of "bring" took the only frame the b sounded in. A later mouth
        // moved ahead of its sound stops short of those frames too.
        frame = rightAfterLip ? std::max({afterLip + 1, own, fLipUntil + 1})
                              : std::max(frame, std::min(own, fLipUntil + 1));
        if (!Kept(frame))
            ByRank(frame, v);
        // A consonant between the lips and a vowel ("br" of "bring") keeps the vowel waiting.
        if (afterLip >= 0 && v != "rest")
            fLipFrame = afterLip;
    }
    fLastFrame = std::max(fLastFrame, frame);
}

// A mouth on a frame of its own or beside another: the higher rank wins.
void MouthKeying::ByRank(int frame, std::string v)
{
    AnimString* channel = fChannel;
    const std::string here = channel->HasKey(frame) ? channel->GetValue(frame) : "";
    if (!here.empty() && SwitchLayer::RankViseme(here.c_str()) > SwitchLayer::RankViseme(v.c_str()))
        v = here;
    if (frame > 0 && channel->HasKey(frame - 1)) {
        const std::string p = channel->GetValue(frame - 1);
        const int rankV = SwitchLayer::RankViseme(v.c_str());
        const int rankP = SwitchLayer::RankViseme(p.c_str());
        if (p == "rest" && v != p) {
            channel->SetValue(frame, v.c_str());
        } else if (v == "rest") {
            channel->SetValue(frame, v.c_str());
        } else if (rankV == rankP) {
            channel->SetValue(frame, v.c_str());
        } else if (rankV > rankP) {
            if (!Kept(frame - 1))
                channel->DeleteKey(frame - 1);
            channel->SetValue(frame, v.c_str());
        }
        // A mouth ranked below the previous frame's is dropped.
    } else {
        channel->SetValue(frame, v.c_str());
    }
}

// The analysis's result when it had to run, else 0.
int LipSync(SwitchLayer* S, AudioLayer* A, float fps, int oS, int oA)
{
    const int result = A->HasCurrentLipSync() ? 0 : A->RunLipSync();
    const int count = A->CountLipSyncEvents();
    const LipSyncEvent* events = A->LipSyncEvents();
    if (count <= 0 || !events)
        return result;
    MouthKeying keying(S->SwitchValues(), fps, oS, oA);
    for (int i = 0; i < count; ++i) {
        if (events[i].kind == kPhonemeEvent)
            keying.Key(events[i]);
    }
    keying.EndWithRest();
    return result;
}

// The children a key may name: a sound among them shows nothing when keyed.
bool Shows(const QuroLayer* child)
{
    return child && child->LayerType() != QuroLayer::LT_AUDIO;
}

std::vector<QuroLayer*> ShownChildren(SwitchLayer* S)
{
    std::vector<QuroLayer*> children;
    for (int i = 0; i < S->CountLayers(); ++i) {
        if (QuroLayer* child = S->Layer(i); Shows(child))
            children.push_back(child);
    }
    return children;
}

void ByLoudness(SwitchLayer* S, AudioLayer* A, float fps, float duration, double step, int oA)
{
    const std::vector<QuroLayer*> children = ShownChildren(S);
    const int n = static_cast<int>(children.size());
    if (n < 2)
        return;
    float lo = 1.0f, hi = 0.0f;
    for (int pass = 0; pass < 2; ++pass) {
        // Switch frames: SetValue adds the switch's own offset.
        int frame = AudioLayer::LayerFrameOfSoundTime(0.0, fps) - oA;
        int previous = -1;
        // Counted in steps, so that a long sound does not drift by rounding.
        for (int i = 0; i * step < duration; ++i, ++frame) {
            const double t = i * step;
            const float a = A->GetRMSAmplitude(static_cast<float>(t), static_cast<float>(step));
            if (pass == 0) {
                lo = std::min(lo, a);
                hi = std::max(hi, a);
                continue;
            }
            int index = 0;
            if (hi > lo)
                index = std::clamp(RoundAway((a - lo) / (hi - lo) * (n - 1)), 0, n - 1);
            if (index != previous) {
                S->SetValue(frame, children[static_cast<size_t>(index)]->Name());
                previous = index;
            }
        }
        S->SetValue(frame, children.front()->Name());
    }
}

// The keys up to the span's end that name no child the switch can show (the key the channel always
// keeps at its start, left from a child renamed since, or a sound among the children) show the
// resting mouth, or the first child that shows.
void NameOnlyChildren(SwitchLayer* S, int lastFrame)
{
    const std::vector<QuroLayer*> children = ShownChildren(S);
    if (children.empty())
        return;
    const RV_String resting = S->ContainsVisemes() ? RV_String("rest") : RV_String(children.front()->Name());
    AnimString* channel = S->SwitchValues();
    for (int i = 0; i < channel->CountKeys(); ++i) {
        const int frame = channel->GetKeyWhen(i);
        if (frame > lastFrame)
            break;
        const RV_String name(channel->GetValue(frame));
        const bool shown = std::any_of(children.begin(), children.end(),
                                       [&](const QuroLayer* child) { return name == child->Name(); });
        if (!shown)
            channel->SetValue(frame, resting);
    }
    S->SetCurFrame(S->CurFrame() - S->TotalTimingOffset());
}

}  // namespace

int LayerDlog::SwitchKeysFromAudio(QuroDoc* doc, SwitchLayer* S, AudioLayer* A)
{
    if (!doc || !S || !A || !A->AudioData())
        return 0;
    const float fps = doc->Fps();
    if (!(fps > 0.0f))
        return 0;
    const double step = 1.0 / fps;
    const float duration = A->AudioData()->Duration();
    const int oS = S->TotalTimingOffset();
    const int oA = A->TotalTimingOffset();

    // The sound's span, and the frame after it that holds the closing key (rest, or the first
    // child); the previous keying's span too, which another sound or offset may have put elsewhere.
    AnimString* channel = S->SwitchValues();
    const int first = AudioLayer::LayerFrameOfSoundTime(0.0, fps) - oA + oS;
    int frames = 0;
    while (frames * step < duration)
        ++frames;
    const SwitchLayer::SoundKeying& previous = S->LastSoundKeying();
    for (int frame = previous.firstFrame; frame <= previous.lastFrame; ++frame)
        channel->DeleteKey(frame);
    for (int frame = first; frame <= first + frames; ++frame)
        channel->DeleteKey(frame);
    SwitchLayer::SoundKeying keying;
    keying.layer = A;
    keying.name = A->Name();
    keying.file = A->AudioFile();
    keying.text = A->AudioText();
    keying.firstFrame = first;
    keying.lastFrame = first + frames;
    S->SetLastSoundKeying(keying);

    int result = 0;
    if (S->ContainsVisemes())
        result = LipSync(S, A, fps, oS, oA);
    else
        ByLoudness(S, A, fps, duration, step, oA);
    if (result == 0)
        NameOnlyChildren(S, keying.lastFrame);
    return result;
}
