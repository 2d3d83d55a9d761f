/*
 * Loads the sound of a file into one float buffer at construction, then answers loudness questions
 * about spans of time in it. libsndfile is tried first; only a file it cannot open goes to the
 * movie library, whose first audio stream is decoded to 16-bit samples and then scaled to floats.
 * Both ways fill the same fields, so the queries do not care which one ran. Indexes and
 * fNumSamples count interleaved values, not frames: one second of 48000 Hz stereo is 96000 of
 * them.
 */
#include "rv_movieio/rv_soundextractor.h"

#include "rv_movieio/rv_ffmpeg.h"
#include "rv_movieio/rv_movieio.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Samples of greater magnitude are left out of the measurements; the margin over 1 admits small
// overshoots from conversion.
constexpr float kFaultyAbove = 1.001f;
// Below every magnitude, so even a silent sample replaces it; it comes back unchanged when no
// sample in the span was usable.
constexpr float kPeakStart = -1000000.0f;

// Interleaved 16-bit samples of a sound track, decoded and converted in memory.
struct Pcm16 {
    std::vector<int16_t> samples;
    int rate = 0;
    int channels = 0;
};

// Appends what the resampler makes of frame (null drains it); false on failure.
bool Convert(SwrContext* resampler, const AVFrame* frame, int channels, int64_t maxSamples, Pcm16* out)
{
    const int inCount = frame ? frame->nb_samples : 0;
    const int room = swr_get_out_samples(resampler, inCount);
    // Nothing to append counts as success, so decoding goes on.
    if (room <= 0)
        return true;
    const size_t at = out->samples.size();
    // Tested against the upper bound before anything grows: a frame that might pass the cap is
    // left out whole, and the caller stops decoding there.
    if (int64_t(at) + int64_t(room) * channels > maxSamples)
        return false;
    out->samples.resize(at + size_t(room) * channels);
    uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out->samples.data() + at)};
    const int got = swr_convert(resampler, planes, room,
                                frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, inCount);
    if (got < 0) {
        out->samples.resize(at);
        return false;
    }
    // Cuts the unused room off again. With 2000 samples held, 2 channels and room for 1056, the
    // vector grows to 4112; if 1024 frames arrive it ends at 4048.
    out->samples.resize(at + size_t(got) * channels);
    return true;
}

// The first audio stream of a file through the movie library; false when it has none or the
// decoder cannot start. A decoding error later keeps what was converted so far.
bool DecodeFirstSoundTrack(const char* path, int64_t maxFrames, Pcm16* out)
{
    AVFormatContext* format = nullptr;
    // A failed open has already freed the context, and nothing else is allocated yet, so returning
    // here leaks nothing.
    if (avformat_open_input(&format, path, nullptr, nullptr) < 0)
        return false;
    const AVCodec* decoder = nullptr;
    int stream = -1;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool ok = packet && frame && avformat_find_stream_info(format, nullptr) >= 0;
    if (ok) {
        for (unsigned i = 0; i < format->nb_streams && stream < 0; i++) {
            if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                stream = int(i);
        }
        // Each step relies on the one before it, and the && chain stops at the first failure; the
        // cleanup below copes with pointers that are still null.
        ok = stream >= 0 && (decoder = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id)) &&
             (codec = avcodec_alloc_context3(decoder)) &&
             avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) >= 0 &&
             avcodec_open2(codec, decoder, nullptr) >= 0 && codec->sample_rate > 0 &&
             codec->ch_layout.nb_channels > 0;
    }
    if (ok) {
        out->rate = codec->sample_rate;
        out->channels = codec->ch_layout.nb_channels;
        AVChannelLayout layout;
        av_channel_layout_copy(&layout, &codec->ch_layout);
        if (layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&layout, out->channels);
        ok = swr_alloc_set_opts2(&resampler, &layout, AV_SAMPLE_FMT_S16, out->rate, &layout,
                                 codec->sample_fmt, out->rate, 0, nullptr) >= 0 &&
             swr_init(resampler) >= 0;
        av_channel_layout_uninit(&layout);
    }
    const int64_t maxSamples = ok ? maxFrames * out->channels : 0;
    bool more = ok;
    bool flushed = false;
    // Asks the decoder for frames first and feeds it a packet only when it wants more, as one
    // packet can yield several frames or none.
    while (more) {
        int got = avcodec_receive_frame(codec, frame);
        if (got == 0) {
            more = Convert(resampler, frame, out->channels, maxSamples, out);
            continue;
        }
        // Any other error, or a request for input after the flush, ends the loop; without the
        // flushed test it could go round forever.
        if (got != AVERROR(EAGAIN) || flushed)
            break;
        if (av_read_frame(format, packet) < 0) {
            // The file has ended: the null packet makes the decoder give out the frames it still
            // holds.
            avcodec_send_packet(codec, nullptr);
            flushed = true;
            continue;
        }
        if (packet->stream_index == stream)
            avcodec_send_packet(codec, packet);  // a damaged packet is skipped
        av_packet_unref(packet);
    }
    // Fetches what the resampler still buffers. A decoding error leaves more true, so this also
    // runs then, but not after a failed Convert.
    if (ok && more)
        Convert(resampler, nullptr, out->channels, maxSamples, out);
    swr_free(&resampler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return ok;
}

}  // namespace

RV_SoundExtractor::RV_SoundExtractor()
{
    memset(&fInfo, 0, sizeof fInfo);
}

// The delegated constructor has finished before this body runs, so the destructor still runs if
// reading throws.
RV_SoundExtractor::RV_SoundExtractor(const char* path) : RV_SoundExtractor()
{
    if (!path || !*path)
        return;
    // A true result means that libsndfile recognised the file, even if no sound could be kept; the
    // movie library is then not tried.
    if (!ReadWithSndfile(path))
        ReadWithMovieLibrary(path);
}

RV_SoundExtractor::~RV_SoundExtractor()
{
    if (fOwnsSamples)
        delete[] fSamples;
}

bool RV_SoundExtractor::ReadWithSndfile(const char* path)
{
    SF_INFO info;
    memset(&info, 0, sizeof info);
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (!file)
        return false;
    if (info.channels < 1 || info.samplerate < 1 || info.frames < 0) {
        sf_close(file);
        return true;  // opened, but no sound: invalid
    }
    info.frames = std::min<sf_count_t>(info.frames, kMaxFrames);
    // The sample count is a 32-bit number: many channels shorten the cap further.
    info.frames = std::min<sf_count_t>(info.frames, 0x7fffffff / info.channels);
    fInfo = info;
    const int64_t count = int64_t(info.frames) * info.channels;
    // Zero-filled, so frames that a short read does not deliver are silence; at least one element
    // is allocated for an empty sound.
    fSamples = new (std::nothrow) float[size_t(std::max<int64_t>(count, 1))]();
    if (!fSamples) {
        sf_close(file);
        return true;
    }
    fNumSamples = int32_t(count);
    fFramesRead = sf_readf_float(file, fSamples, info.frames);
    sf_close(file);
    return true;
}

bool RV_SoundExtractor::ReadWithMovieLibrary(const char* path)
{
    if (!RV_QuickTimeAvailable())
        return false;
    Pcm16 pcm;
    const int64_t maxFrames = kMaxFrames;
    if (!DecodeFirstSoundTrack(path, maxFrames, &pcm) || pcm.channels < 1 ||
        int64_t(pcm.samples.size()) > 0x7fffffff)
        return false;
    const int64_t frames = int64_t(pcm.samples.size()) / pcm.channels;
    fSamples = new (std::nothrow) float[std::max<size_t>(pcm.samples.size(), 1)]();
    if (!fSamples)
        return false;
    // 32767 becomes 1.0 and -32768 about -1.00003, which is still under kFaultyAbove and so is
    // measured.
    for (size_t i = 0; i < pcm.samples.size(); i++)
        fSamples[i] = pcm.samples[i] / 32767.0f;
    fInfo.frames = frames;
    fInfo.samplerate = pcm.rate;
    fInfo.channels = pcm.channels;
    fInfo.format = SF_FORMAT_PCM_16;
    fNumSamples = int32_t(frames * pcm.channels);
    fFramesRead = frames;
    return true;
}

float RV_SoundExtractor::Duration() const
{
    if (!IsValid())
        return 0.0f;
    // Divided in double, because a float cannot hold every frame count above 16777216 exactly.
    return static_cast<float>(static_cast<double>(fInfo.frames) / fInfo.samplerate);
}

int64_t RV_SoundExtractor::SampleAt(double seconds, int rate, int channels)
{
    const double exact = seconds * (double(rate) * channels);
    // Far beyond any buffer the index saturates.
    int64_t i = std::llround(std::max(-4.0e18, std::min(4.0e18, exact)));
    // Steps back to the first channel of the frame, also below zero where % gives a negative rest:
    // with 2 channels, 5 becomes 4 and -3 becomes -4.
    return i - ((i % channels) + channels) % channels;
}

int RV_SoundExtractor::TimeToSample(double seconds, bool clamp) const
{
    if (!IsValid())
        return 0;
    int64_t i = SampleAt(seconds, fInfo.samplerate, fInfo.channels);
    if (clamp)
        i = std::max<int64_t>(0, std::min<int64_t>(i, int64_t(fNumSamples) - 1));
    // Without clamp the index can leave the int range: 30000 seconds of 48000 Hz stereo would be
    // 2880000000, and gives INT32_MAX.
    return int(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, i)));
}

bool RV_SoundExtractor::Window(double start, double length, int* first, int* end) const
{
    if (!IsValid() || length < 0.0)
        return false;
    *first = TimeToSample(start, true);
    *end = TimeToSample(start + length, true);
    // Both ends are clamped, so a span wholly before or after the sound shrinks to nothing and
    // gives false. The callers count on this: MeanOf and RmsOf divide by the difference.
    return *first != *end;
}

float RV_SoundExtractor::PeakOf(const float* samples, int first, int end)
{
    float peak = kPeakStart;
    for (int i = first; i < end; i++) {
        const float v = std::fabs(samples[i]);
        // A NaN fails the first comparison and is skipped like a sample that is too loud.
        if (v <= kFaultyAbove && v > peak)
            peak = v;
    }
    return peak;
}

float RV_SoundExtractor::MeanOf(const float* samples, int first, int end)
{
    double sum = 0.0;
    for (int i = first; i < end; i++) {
        const float v = std::fabs(samples[i]);
        if (v <= kFaultyAbove)
            sum += v;
    }
    // Skipped samples still count in the divisor, so they weigh as silence: 0.5, 2.0 and 0.1 give
    // 0.6 / 3 = 0.2.
    return static_cast<float>(sum / (end - first));
}

float RV_SoundExtractor::RmsOf(const float* samples, int first, int end)
{
    double sum = 0.0;
    for (int i = first; i < end; i++) {
        const float v = std::fabs(samples[i]);
        if (v <= kFaultyAbove)
            sum += double(v) * v;
    }
    // The divisor is the whole span here too: 0.6, 0.8 and a skipped 2.0 give the root of 1.0 / 3,
    // about 0.577.
    return static_cast<float>(std::sqrt(sum / (end - first)));
}

// The span covers the samples of all channels together, so the loudest channel decides the answer.
float RV_SoundExtractor::GetMaxAmplitude(double start, double length) const
{
    int a = 0;
    int b = 0;
    return Window(start, length, &a, &b) ? PeakOf(fSamples, a, b) : 0.0f;
}

float RV_SoundExtractor::GetAmplitude(double start, double length) const
{
    int a = 0;
    int b = 0;
    return Window(start, length, &a, &b) ? MeanOf(fSamples, a, b) : 0.0f;
}

float RV_SoundExtractor::GetRMSAmplitude(double start, double length) const
{
    int a = 0;
    int b = 0;
    return Window(start, length, &a, &b) ? RmsOf(fSamples, a, b) : 0.0f;
}
