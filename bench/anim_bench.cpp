// Channel evaluation costs: GetValue and SetCurFrame swept frame by frame over channels with many
// keys, per interpolation mode and kind, and keying a channel frame by frame.
#include "lib_quro/animcolor.h"
#include "lib_quro/animstring.h"
#include "lib_quro/animval.h"
#include "lib_quro/animvec2.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kKeySpacing = 3;  // frames between keys

// Puts keys at frames 0, 3, 6 and so on, passing the key's index, not its frame, to the value
// callable. The value is set before the mode because the mode belongs to the key at that same
// frame.
template <class Channel, class MakeValue>
void KeyChannel(Channel& ch, int keys, int mode, MakeValue value)
{
    for (int k = 0; k < keys; k++) {
        ch.SetValue(k * kKeySpacing, value(k));
        ch.SetKeyInterp(k * kKeySpacing, mode, 0.5f, 0.3f);
    }
}

float Wave(int k)
{
    // Whole numbers from -5 to 5 that repeat every 11 keys: k = 0, 1, 2, 3 give -5, -1, 3, -4.
    // Neighbouring keys always differ, so no span between them is flat.
    return static_cast<float>((k * 37) % 11) - 5.0f;
}

void BM_NumberGetValue(benchmark::State& state)
{
    const int keys = static_cast<int>(state.range(0));
    const int mode = static_cast<int>(state.range(1));
    AnimVal ch;
    KeyChannel(ch, keys, mode, Wave);
    // The sweep runs two frames past the last key: 16 keys end at frame 45 and the frames run from
    // 0 to 47.
    const int frames = keys * kKeySpacing;
    for (auto _ : state) {
        float sum = 0.0f;
        for (int f = 0; f < frames; f++)
            sum += ch.GetValue(f);
        // Summing and then keeping the sum makes each GetValue result needed, so the compiler
        // cannot drop the calls.
        benchmark::DoNotOptimize(sum);
    }
    // Counting frames as items gives a cost per evaluated frame, comparable between key counts.
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_NumberGetValue)
    ->ArgNames({"keys", "mode"})
    ->ArgsProduct({{16, 1024, 65536}, {INTERP_LINEAR, INTERP_SMOOTH, INTERP_NOISY, INTERP_EASE_OUT}});

// Channel appears in no parameter, so callers must name it; the type of the value callable is
// deduced.
template <class Channel, class MakeValue>
void SetCurFrameSweep(benchmark::State& state, MakeValue value)
{
    const int keys = static_cast<int>(state.range(0));
    Channel ch;
    KeyChannel(ch, keys, INTERP_SMOOTH, value);
    const int frames = keys * kKeySpacing;
    for (auto _ : state) {
        for (int f = 0; f < frames; f++) {
            ch.SetCurFrame(f);
            // SetCurFrame leaves its result in the channel's value member, so that is what must be
            // kept alive on each frame.
            benchmark::DoNotOptimize(ch.value);
        }
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

void BM_SetCurFrameNumber(benchmark::State& state)
{
    SetCurFrameSweep<AnimVal>(state, Wave);
}
BENCHMARK(BM_SetCurFrameNumber)->Arg(16)->Arg(1024)->Arg(65536);

void BM_SetCurFrameVec2(benchmark::State& state)
{
    // The second component runs three keys ahead, so the two always differ: key 0 is (-5, -4).
    SetCurFrameSweep<AnimVec2>(state, [](int k) { return RV_Vector2(Wave(k), Wave(k + 3)); });
}
BENCHMARK(BM_SetCurFrameVec2)->Arg(1024);

void BM_SetCurFrameColor(benchmark::State& state)
{
    SetCurFrameSweep<AnimColor>(
        state, [](int k) { return RV_ColorVector(0.1f * (k % 10), 0.05f * (k % 20), 0.5f, 1.0f); });
}
BENCHMARK(BM_SetCurFrameColor)->Arg(1024);

void BM_SetCurFrameString(benchmark::State& state)
{
    // Static storage lets the lambda use the array without capturing it.
    static const char* const kNames[] = {"left", "right", "centre", "off"};
    SetCurFrameSweep<AnimString>(state, [](int k) { return kNames[k % 4]; });
}
BENCHMARK(BM_SetCurFrameString)->Arg(1024);

// A reference key in the middle of the channel plays an action of 24 frames.
void BM_SetCurFrameThroughAction(benchmark::State& state)
{
    AnimVal ch;
    // The pose is active only while its frames 1 to 24 are keyed; it is cleared before the
    // channel's own 64 keys are set.
    ch.SetActivePose("walk");
    for (int f = 1; f <= 24; f++)
        ch.SetValue(f, Wave(f));
    ch.SetActivePose(nullptr);
    KeyChannel(ch, 64, INTERP_SMOOTH, Wave);
    // Every fourth key, at frames 0, 12, 24 up to 180, has its smooth mode replaced, so this must
    // follow KeyChannel.
    for (int k = 0; k < 64; k += 4)
        ch.SetKeyInterp(k * kKeySpacing, INTERP_POSE, 0.0f, -1.0f);
    const int frames = 64 * kKeySpacing;
    for (auto _ : state) {
        for (int f = 0; f < frames; f++) {
            ch.SetCurFrame(f);
            benchmark::DoNotOptimize(ch.value);
        }
    }
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_SetCurFrameThroughAction);

// Keying frame by frame: amortised growth of the key arrays.
void BM_KeyFrameByFrame(benchmark::State& state)
{
    const int keys = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // A new channel for each iteration makes the arrays grow from empty every time; its
        // construction and destruction are timed too.
        AnimVal ch;
        for (int f = 1; f <= keys; f++)
            ch.SetValue(f, static_cast<float>(f));
        benchmark::DoNotOptimize(ch.CountKeys());
    }
    state.SetItemsProcessed(state.iterations() * keys);
}
BENCHMARK(BM_KeyFrameByFrame)->Arg(1024)->Arg(65536);

}  // namespace
