// Movie frames read through RV_MovieReader, in order and at random, beside a plain decode loop
// over the same file; and the sound mixer's callback for a full track list.
//
// The movie (1920 x 1080, 300 frames, MPEG-4 at the writer's defaults) is written once per run in
// a private temporary folder.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "rv_base/rv_baseimage.h"
#include "rv_movieio/rv_movieio.h"
#include "rv_movieio/rv_moviereader.h"
#include "rv_movieio/rv_moviewriter.h"
#include "rv_movieio/rv_soundextractor.h"
#include "rv_movieio/rv_soundmixer.h"

namespace {

// Measures how fast movie frames are decoded and sound tracks are mixed. The first benchmark that
// asks for MoviePath builds the movie before its timed loop, and later ones share that file until
// the process ends. ReadFrames serves both reader benchmarks, which differ only in the order of
// the frame numbers, while the plain loop opens, decodes, scales and closes by hand. An empty path
// means the movie could not be made, and the movie benchmarks then skip with an error. The mixer
// benchmark needs no movie and calls the callback itself.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 300;

// The benchmark movie: a diagonal gradient that moves every frame, so every frame differs.
class BenchMovie {
public:
    BenchMovie()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
        // mkdtemp writes the final name over the X's, so it needs a writable buffer. On failure
        // both strings stay empty: the benchmarks see no path, and the destructor has nothing to
        // delete.
        if (!mkdtemp(&pattern[0]))
            return;
        fFolder = pattern;
        fPath = fFolder + "/bench.mov";
        RV_InitQuickTime();
        RV_BaseImage frame;
        frame.Initialize(kWidth, kHeight, 32);
        RV_MovieWriter writer;
        if (writer.Open(fPath.c_str(), 30.0f, kFrames, &frame, 0, nullptr, true) != 0) {
            // Only the path is cleared. The folder exists by now, and fFolder must keep its name
            // for the destructor to remove it.
            fPath.clear();
            return;
        }
        for (int f = 0; f < kFrames; f++) {
            for (int y = 0; y < kHeight; y++) {
                uint8_t* p = frame.RowPtr(y);
                for (int x = 0; x < kWidth; x++, p += 4) {
                    // Bytes run alpha, red, green, blue, the order the plain loop asks for with
                    // AV_PIX_FMT_ARGB. The casts wrap at 256: for x = 300, y = 40, f = 10 red is
                    // 330 - 256 = 74, green 60 and blue 340 / 8 + 10 = 52.
                    p[0] = 255;
                    p[1] = uint8_t(x + f * 3);
                    p[2] = uint8_t(y + f * 2);
                    p[3] = uint8_t((x + y) / 8 + f);
                }
            }
            writer.AddFrame(frame.Image());
        }
        writer.Close();
    }
    ~BenchMovie()
    {
        // The error_code overload reports failure without throwing, which a destructor must not
        // do.
        std::error_code ignored;
        if (!fFolder.empty())
            std::filesystem::remove_all(fFolder, ignored);
    }
    const std::string& Path() const { return fPath; }

private:
    std::string fFolder;
    std::string fPath;
};

const std::string& MoviePath()
{
    // A local static is built on the first call only, so a run filtered to the mixer benchmark
    // never encodes a movie.
    static BenchMovie movie;
    return movie.Path();
}

void ReadFrames(benchmark::State& state, bool random)
{
    const std::string& path = MoviePath();
    RV_MovieReader reader;
    if (path.empty() || !reader.Open(path.c_str())) {
        state.SkipWithError("no benchmark movie");
        return;
    }
    RV_BaseImage image;
    image.Initialize(kWidth, kHeight, 32);
    std::vector<int> order(kFrames);
    for (int i = 0; i < kFrames; i++)
        order[i] = i;
    // The fixed seed gives the same permutation on every run with one standard library. Each frame
    // is still read exactly once per pass.
    if (random)
        std::shuffle(order.begin(), order.end(), std::mt19937(12345));
    // The reader stays open across passes, so opening the file is not timed here. The plain loop
    // opens it anew in every pass.
    for (auto _ : state) {
        for (int f : order)
            reader.ReadFrame(f, const_cast<RV_image*>(image.Image()));
        benchmark::DoNotOptimize(image.Bits()[0]);
    }
    // The library multiplies this by the iteration count and divides by the time: two passes in 3
    // s give 2 * 300 / 3 = 200 frames/s.
    state.counters["frames/s"] =
        benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_MovieReaderInOrder(benchmark::State& state)
{
    ReadFrames(state, false);
}

void BM_MovieReaderAtRandom(benchmark::State& state)
{
    ReadFrames(state, true);
}

// The peer: every frame decoded in file order and converted to ARGB, straight through the library.
void BM_PlainDecodeLoop(benchmark::State& state)
{
    const std::string& path = MoviePath();
    if (path.empty()) {
        state.SkipWithError("no benchmark movie");
        return;
    }
    RV_BaseImage image;
    image.Initialize(kWidth, kHeight, 32);
    for (auto _ : state) {
        AVFormatContext* format = nullptr;
        avformat_open_input(&format, path.c_str(), nullptr, nullptr);
        avformat_find_stream_info(format, nullptr);
        const AVCodec* decoder = nullptr;
        const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        AVCodecContext* codec = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
        avcodec_open2(codec, decoder, nullptr);
        SwsContext* scaler = nullptr;
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        int frames = 0;
        // One packet may yield no frame or several, so this receives until the decoder has nothing
        // more to give. It runs after each packet sent and once more after the flush.
        auto drain = [&]() {
            while (avcodec_receive_frame(codec, frame) == 0) {
                // The context is rebuilt only when size or format changes, so in a uniform movie
                // just the first frame pays for it.
                scaler = sws_getCachedContext(scaler, frame->width, frame->height,
                                              AVPixelFormat(frame->format), kWidth, kHeight, AV_PIX_FMT_ARGB,
                                              SWS_BILINEAR, nullptr, nullptr, nullptr);
                uint8_t* planes[4] = {image.Bits(), nullptr, nullptr, nullptr};
                int strides[4] = {image.RowBytes(), 0, 0, 0};
                sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
                frames++;
            }
        };
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == stream) {
                avcodec_send_packet(codec, packet);
                drain();
            }
            // Each successful av_read_frame hands over a reference, so packets of other streams
            // must be released too.
            av_packet_unref(packet);
        }
        // A null packet tells the decoder that the input has ended. Frames it held back for
        // reordering come out only now; without this the last ones would be lost.
        avcodec_send_packet(codec, nullptr);
        drain();
        benchmark::DoNotOptimize(frames);
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
    state.counters["frames/s"] =
        benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}

// A mixer that plays without a device: the callback runs on the benchmark's buffers.
class BenchMixer : public RV_SoundMixer {
protected:
    bool OpenStream() override { return true; }
    void StartStream() override {}
};

// 64 stereo tracks, each 10 s at 44,100 Hz with its own volume and stereo position, mixed 256
// frames at a time: the buffer lasts 256 / 44,100 s = 5.8 ms.
void BM_MixerCallback64Tracks(benchmark::State& state)
{
    // Declared before the mixer and therefore destroyed after it: AddTrack gets only raw pointers,
    // and the sounds must outlive the tracks that use them.
    std::vector<std::unique_ptr<RV_SoundExtractor>> sounds;
    BenchMixer mixer;
    for (int i = 0; i < RV_SoundMixer::kMaxTracks; i++) {
        std::unique_ptr<RV_SoundExtractor> sound(new RV_SoundExtractor);
        const int count = 2 * 44100 * 10;
        sound->fSamples = new float[count];
        // The remainder lies in 0 to 2000, so samples span -1 to 1. The largest product, 881,999 *
        // 70, is about 62 million and fits an int.
        for (int s = 0; s < count; s++)
            sound->fSamples[s] = float((s * (i + 7)) % 2001 - 1000) / 1000.0f;
        sound->fInfo.samplerate = i % 4 == 0 ? 22050 : 44100;
        sound->fInfo.channels = 2;
        sound->fInfo.frames = count / 2;
        sound->fNumSamples = count;
        RV_SoundTrack* track = mixer.AddTrack(sound.get(), 0.01 * i, nullptr);
        track->fVolume = 0.5f + 0.005f * i;
        // Positions run from -1 for track 0 through 0 for track 32 to 0.97 for track 63.
        track->fStereoPosition = -1.0f + i / 32.0f;
        sounds.push_back(std::move(sound));
    }
    mixer.Play();
    std::vector<float> out(2 * RV_SoundMixer::kFramesPerBuffer);
    int buffers = 0;
    for (auto _ : state) {
        RV_SoundMixer::MixCallback(nullptr, out.data(), RV_SoundMixer::kFramesPerBuffer, nullptr, 0, &mixer);
        benchmark::DoNotOptimize(out[0]);
        // 1,500 buffers of 256 frames last 8.7 s, so a round that starts at 0.5 s ends near 9.2 s,
        // before the 10 s sounds run out.
        if (++buffers == 1500) {  // stay inside the sounds
            mixer.SetCurTime(0.5);
            buffers = 0;
        }
    }
    state.counters["buffer ms"] = 256.0 / 44100.0 * 1000.0;
}

}  // namespace

BENCHMARK(BM_MovieReaderInOrder)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MovieReaderAtRandom)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PlainDecodeLoop)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MixerCallback64Tracks)->Unit(benchmark::kMicrosecond);
