// Shifting a 60 s mono take at 48 kHz up an octave (factor 2.0), as the audio recording window
// does before playback and saving: our SoundTouch adapter pulled in blocks of 8,192 frames, and,
// in the same run, librubberband's offline stretcher on the same take.
#include "src/platform/pitchshifter_linux.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <rubberband/RubberBandStretcher.h>
#include <vector>

namespace {

// Runs one synthetic take through two pitch shifters and reports how many times faster than real
// time each works. Take builds the samples once, outside the timed loops, and both benchmarks read
// them. The adapter pulls its input through the Read callback, whereas the RubberBand stretcher
// has blocks pushed into it, first to study and then to process. Each iteration starts with a new
// shifter, so nothing carries over.
constexpr int kRate = 48000;
constexpr int kSeconds = 60;
constexpr double kFactor = 2.0;
constexpr long kBlock = 8192;

// A voice-like take: a 180 Hz tone with overtones and a slow swell.
const std::vector<float>& Take()
{
    static const std::vector<float> take = [] {
        std::vector<float> s(size_t(kRate) * kSeconds);
        for (size_t i = 0; i < s.size(); ++i) {
            const double t = double(i) / kRate;
            const double swell = 0.5 + 0.5 * std::sin(2 * M_PI * 0.7 * t);
            // The three amplitudes add up to 0.7 and the swell lies between 0 and 1, so no sample
            // leaves -0.7 to 0.7.
            s[i] = float(swell * (0.4 * std::sin(2 * M_PI * 180 * t) + 0.2 * std::sin(2 * M_PI * 360 * t) +
                                  0.1 * std::sin(2 * M_PI * 540 * t)));
        }
        return s;
    }();
    return take;
}

// The pull position, passed to Read as its user pointer. It borrows the take, and a new one per
// iteration starts again at sample 0.
struct Reader {
    const std::vector<float>* take;
    size_t position;
};

long Read(float* data, long frames, void* user)
{
    auto* r = static_cast<Reader*>(user);
    // Cuts the request to what is left and returns 0 once the take is used up. Read in blocks of
    // 8,192, the 2,880,000 samples give 351 full blocks and a last one of 4,608.
    const long n = std::min<long>(frames, long(r->take->size() - r->position));
    std::copy(r->take->begin() + r->position, r->take->begin() + r->position + n, data);
    r->position += size_t(n);
    return n;
}

void BM_SoundTouchAdapter(benchmark::State& state)
{
    const std::vector<float>& take = Take();
    std::vector<float> out(take.size() * 2);
    long produced = 0;
    for (auto _ : state) {
        PitchShifter* shifter = PitchShifterCreateInterleaved(200, 300, 1, kRate, Read);
        PitchShifterSetProperty(kPitchShifterPitchFactor, kFactor, shifter);
        Reader reader{&take, 0};
        produced = 0;
        // A block is requested only while a whole one still fits, so the output never runs past
        // the buffer. A result of zero or less ends the loop earlier.
        while (produced + kBlock <= long(out.size())) {
            const long n = PitchShifterProcessInterleaved(out.data() + produced, kBlock, &reader, shifter);
            if (n <= 0)
                break;
            produced += n;
        }
        PitchShifterDestroy(shifter);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["frames_out"] = double(produced);
    // Seconds of sound per second of work: at 0.5 s per iteration this shows 120.
    state.counters["x_realtime"] =
        benchmark::Counter(double(kSeconds) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoundTouchAdapter)->Unit(benchmark::kMillisecond);

void BM_RubberBandOffline(benchmark::State& state)
{
    const std::vector<float>& take = Take();
    std::vector<float> out(take.size() * 2);
    size_t produced = 0;
    for (auto _ : state) {
        // The time ratio of 1.0 keeps the length, and the pitch scale of 2.0 raises the octave.
        RubberBand::RubberBandStretcher stretcher(
            kRate, 1, RubberBand::RubberBandStretcher::OptionProcessOffline, 1.0, kFactor);
        stretcher.setMaxProcessSize(kBlock);
        const float* in = nullptr;
        // Offline mode studies the whole input before any of it is processed, so the take is
        // walked twice. The last argument is true only for the block that reaches the end.
        for (size_t at = 0; at < take.size(); at += kBlock) {
            const size_t n = std::min<size_t>(kBlock, take.size() - at);
            in = take.data() + at;
            stretcher.study(&in, n, at + n >= take.size());
        }
        produced = 0;
        for (size_t at = 0; at < take.size(); at += kBlock) {
            const size_t n = std::min<size_t>(kBlock, take.size() - at);
            in = take.data() + at;
            stretcher.process(&in, n, at + n >= take.size());
            int available;
            // Output is collected after every block. available() gives 0 when more input is needed
            // and -1 when all has been read, so both end the loop; the second test stops it when
            // the buffer is full.
            while ((available = stretcher.available()) > 0 && produced < out.size()) {
                float* dest = out.data() + produced;
                produced +=
                    stretcher.retrieve(&dest, std::min<size_t>(size_t(available), out.size() - produced));
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["frames_out"] = double(produced);
    state.counters["x_realtime"] =
        benchmark::Counter(double(kSeconds) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RubberBandOffline)->Unit(benchmark::kMillisecond);

}  // namespace
