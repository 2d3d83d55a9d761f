#include "rv_movieio/qtwriter.h"

#include "rv_base/rv_imageops.h"
#include "rv_base/rv_replacingfile.h"
#include "rv_movieio/rv_ffmpeg.h"
#include "rv_movieio/rv_movieio.h"
#include "rv_movieio/rv_soundextractor.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "AV_PIX_FMT_ARGB is the byte order A, R, G, B");

namespace {

constexpr uint32_t FourCC(const char code[5])
{
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

constexpr uint32_t kMpeg4 = FourCC("mp4v");
constexpr int kDefaultDepth = 24;
constexpr int kDefaultQualityStep = 3;  // high
constexpr int kSoundChunkFrames = 4096;
constexpr int kEncoderThreads = 4;

// A codec the writer offers: its four-character code, the library's codec and encoder, and the
// encoder's pixel formats. The 4:2:0 codecs need even frame sizes.
struct CodecRow {
    uint32_t code;
    AVCodecID id;
    const char* encoder;            // null: the library's default encoder of id
    AVPixelFormat format;           // depth 24 (and anything but 32)
    AVPixelFormat formatWithAlpha;  // depth 32
    bool evenSize;
};

const CodecRow kCodecs[] = {
    {FourCC("mp4v"), AV_CODEC_ID_MPEG4, nullptr, AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P, true},
    {FourCC("avc1"), AV_CODEC_ID_H264, "libx264", AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P, true},
    {FourCC("jpeg"), AV_CODEC_ID_MJPEG, nullptr, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ420P, true},
    {FourCC("png "), AV_CODEC_ID_PNG, nullptr, AV_PIX_FMT_RGB24, AV_PIX_FMT_RGBA, false},
    {FourCC("rle "), AV_CODEC_ID_QTRLE, nullptr, AV_PIX_FMT_RGB24, AV_PIX_FMT_ARGB, false},
};

// An unknown code (a preference from elsewhere) writes MPEG-4.
const CodecRow& CodecFor(uint32_t code)
{
    for (const CodecRow& row : kCodecs) {
        if (row.code == code)
            return row;
    }
    return kCodecs[0];
}

// The quality steps 0 (minimum) .. 5 (lossless) on each encoder's own scale: the quantiser of
// MPEG-4 and JPEG (31 worst, 1 best), the constant rate factor of H.264 (0 lossless).
constexpr int kQuantiser[6] = {31, 16, 8, 4, 2, 1};
constexpr int kRateFactor[6] = {40, 32, 26, 20, 14, 0};

// The settings of this run: replaced by every successful open, kept until the program ends.
std::mutex gSettingsLock;
bool gHaveRunSettings = false;
QTCompression gRunSettings{kMpeg4, kDefaultDepth, kDefaultQualityStep};
QTSettingsStore gStore;  // under gSettingsLock

QTCompression StoredSettings()
{
    QTCompression settings{kMpeg4, kDefaultDepth, kDefaultQualityStep};
    void (*load)(QTCompression*) = nullptr;
    {
        std::lock_guard<std::mutex> hold(gSettingsLock);
        load = gStore.load;
    }
    if (load)
        load(&settings);
    return settings;
}

// Opens a "mov" muxer on path whose video track counts time in 1/600 s.
AVFormatContext* NewMovieMuxer(const char* path)
{
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, "mov", path) < 0)
        return nullptr;
    return format;
}

bool StartMovieFile(AVFormatContext* format, const char* path)
{
    if (avio_open(&format->pb, path, AVIO_FLAG_WRITE) < 0)
        return false;
    // Left alone the muxer raises small time scales; every movie here counts in 1/600 s.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "video_track_timescale", "600", 0);
    const int result = avformat_write_header(format, &options);
    av_dict_free(&options);
    return result >= 0;
}

// Frees the muxer after writing its last buffered bytes and closing its file: 0, or a negative
// library code with *call the call that failed ("write" for the last bytes, "close" for the file),
// so a failed close is not told as a write.
int FreeMuxer(AVFormatContext** format, const char** call = nullptr)
{
    if (!*format)
        return 0;
    int result = 0;
    const char* failed = "close";
    if ((*format)->pb) {
        avio_flush((*format)->pb);
        if ((*format)->pb->error < 0) {
            result = (*format)->pb->error;
            failed = "write";
        }
        const int closed = avio_closep(&(*format)->pb);
        if (result == 0)
            result = closed;
    }
    avformat_free_context(*format);
    *format = nullptr;
    if (call)
        *call = failed;
    return result;
}

std::string SystemText(int error)
{
    return std::generic_category().message(error);
}

// Why a library call failed: its codes for system errors are the negated errno values (a full
// disk is -ENOSPC); its own codes are four-character tags far below them.
std::string CodeText(int code)
{
    constexpr int kLastSystemError = 4095;
    if (code < 0 && code >= -kLastSystemError)
        return SystemText(-code);
    return "the movie library's error " + std::to_string(code);
}

// A fresh temporary in the output's folder (".<file name>.velmora-tmp-XXXXXX"), locked while *fd
// stays open, with the mode the output has (a new file's under the user's umask, or the one it had
// before), since it is renamed into its place. "" and *fd -1 when it cannot be made, or cannot
// have that mode (it would take the output's name as 0600): *failedCall and *failedPath name the
// call that failed, errno its error.
std::string TemporaryBeside(const std::string& path, int* fd, const char** failedCall,
                            std::string* failedPath)
{
    std::string pattern = RV_HiddenPrefix(path, "tmp") + "XXXXXX";
    *fd = mkostemp(&pattern[0], O_CLOEXEC);
    *failedCall = "open";
    *failedPath = RV_HiddenFolder(path);
    if (*fd < 0)
        return std::string();
    flock(*fd, LOCK_EX | LOCK_NB);
    struct stat output;
    if (fchmod(*fd, stat(path.c_str(), &output) == 0 ? output.st_mode & 07777 : 0666 & ~RV_CurrentUmask()) !=
        0) {
        const int error = errno;
        *failedCall = "fchmod";
        *failedPath = pattern;
        unlink(pattern.c_str());
        close(*fd);
        *fd = -1;
        errno = error;
        return std::string();
    }
    return pattern;
}

int16_t ToPcm16(float v)
{
    const float scaled = std::round(v * 32767.0f);
    return static_cast<int16_t>(std::max(-32768.0f, std::min(32767.0f, scaled)));
}

}  // namespace

QTWriter::QTWriter() = default;

QTWriter::~QTWriter()
{
    Close();
}

void QTWriter::KeepSettings(const QTCompression& settings)
{
    void (*save)(const QTCompression&) = nullptr;
    {
        std::lock_guard<std::mutex> hold(gSettingsLock);
        gRunSettings = settings;
        gHaveRunSettings = true;
        save = gStore.save;
    }
    if (save)
        save(settings);
}

void QTWriter::SetSettingsStore(const QTSettingsStore& store)
{
    std::lock_guard<std::mutex> hold(gSettingsLock);
    gStore = store;
}

int QTWriter::FrameDuration(float fps)
{
    return static_cast<int>(std::lround(kTimeScale / static_cast<double>(fps)));
}

QTCompression QTWriter::CurrentSettings()
{
    {
        std::lock_guard<std::mutex> hold(gSettingsLock);
        if (gHaveRunSettings)
            return gRunSettings;
    }
    return StoredSettings();
}

bool QTWriter::ChooseCompression()
{
    return RV_QuickTimeAvailable();
}

int QTWriter::Open(const char* path, float fps, int, const RV_BaseImage* sampleFrame, void*, bool)
{
    if (!sampleFrame || !sampleFrame->IsValid()) {
        Close();
        return -1;
    }
    const QTCompression settings = CurrentSettings();
    const int result = OpenWith(path, fps, sampleFrame->Width(), sampleFrame->Height(), settings);
    if (result == 0)
        KeepSettings(settings);
    return result;
}

int QTWriter::OpenWith(const char* path, float fps, int width, int height, const QTCompression& settings)
{
    Close();
    if (!RV_QuickTimeAvailable() || !path || !*path || !(fps > 0.0f) || width < 1 || height < 1)
        return -1;
    fFramesAdded = 0;
    fFrameDuration = std::max(1, FrameDuration(fps));
    fWidth = width;
    fHeight = height;

    // The output's name is not touched until the finished movie is renamed onto it: a failed or
    // killed export leaves the file that was there before. A link stays a link: the file it leads
    // to is replaced.
    fPath = RV_ReplacedPath(path);
    fError.clear();
    fWriteError.Clear();
    if (fPath.empty())
        return FailAt("open", path), -1;
    // A movie this process may not write is not replaced through its folder either.
    RV_WriteError refused;
    if (!RV_MayReplace(fPath, &refused)) {
        fWriteError = refused;
        fError = refused.Reason();
        return -1;
    }
    RV_RemoveStaleTemporaries(fPath);
    const char* failedCall = "open";
    std::string failedPath;
    fVideoPath = TemporaryBeside(fPath, &fVideoFd, &failedCall, &failedPath);
    if (fVideoPath.empty())
        return FailAt(failedCall, failedPath), -1;

    errno = 0;
    if (!OpenEncoder(settings, fWidth, fHeight, fps)) {
        // The encoder's first writes (the file's header) meet a full disk here.
        if (errno != 0)
            FailAt("write", fVideoPath);
        else
            Fail("the movie encoder could not be started");
        FreeEncoder();
        DropTemporary(&fVideoPath, &fVideoFd);
        return -1;
    }
    return 0;
}

bool QTWriter::OpenEncoder(const QTCompression& settings, int width, int height, float fps)
{
    const CodecRow& row = CodecFor(settings.codec);
    const AVCodec* encoder =
        row.encoder ? avcodec_find_encoder_by_name(row.encoder) : avcodec_find_encoder(row.id);
    if (!encoder)
        return false;
    // 4:2:0 needs even sizes: the offscreen picture repeats the last column or row.
    const int codedWidth = row.evenSize ? (width + 1) & ~1 : width;
    const int codedHeight = row.evenSize ? (height + 1) & ~1 : height;

    fFormat = NewMovieMuxer(fVideoPath.c_str());
    if (!fFormat || !(fStream = avformat_new_stream(fFormat, nullptr)))
        return false;
    fCodec = avcodec_alloc_context3(encoder);
    fPacket = av_packet_alloc();
    if (!fCodec || !fPacket)
        return false;
    fCodec->width = codedWidth;
    fCodec->height = codedHeight;
    fCodec->pix_fmt = settings.depth == 32 ? row.formatWithAlpha : row.format;
    fCodec->time_base = AVRational{1, kTimeScale};
    fCodec->framerate = av_d2q(fps, 100000);
    if (fFormat->oformat->flags & AVFMT_GLOBALHEADER)
        fCodec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The encoder's own threads, where the codec has them: a fixed count, so that a movie's bytes
    // do not depend on the machine or on how many workers rendered it.
    if (encoder->capabilities & (AV_CODEC_CAP_SLICE_THREADS | AV_CODEC_CAP_FRAME_THREADS)) {
        fCodec->thread_count = kEncoderThreads;
        fCodec->thread_type = FF_THREAD_SLICE;
    }
    const int step = std::max(0, std::min(5, settings.qualityStep));
    if (row.id == AV_CODEC_ID_MPEG4 || row.id == AV_CODEC_ID_MJPEG) {
        // libavcodec takes a fixed quantiser from each frame's quality; global_quality alone leaves
        // the frames at quantiser 2 whatever the step.
        fCodec->flags |= AV_CODEC_FLAG_QSCALE;
        fCodec->global_quality = FF_QP2LAMBDA * kQuantiser[step];
        fFrameQuality = fCodec->global_quality;
    } else if (row.id == AV_CODEC_ID_H264) {
        av_opt_set_int(fCodec->priv_data, "crf", kRateFactor[step], 0);
    }
    if (avcodec_open2(fCodec, encoder, nullptr) < 0 ||
        avcodec_parameters_from_context(fStream->codecpar, fCodec) < 0)
        return false;
    fStream->time_base = fCodec->time_base;
    if (!StartMovieFile(fFormat, fVideoPath.c_str()))
        return false;
    fCodedWidth = codedWidth;
    fCodedHeight = codedHeight;
    fPixelFormat = fCodec->pix_fmt;
    return true;
}

QTReadyFrame::~QTReadyFrame()
{
    Free();
}

void QTReadyFrame::Free()
{
    sws_freeContext(fScaler);
    fScaler = nullptr;
    av_frame_free(&fFrame);
    fWorld.Free();
    fReady = false;
}

bool QTWriter::PadFrame(const RV_image* image, RV_BaseImage* world) const
{
    if (!world->IsValid() || world->Width() != fCodedWidth || world->Height() != fCodedHeight) {
        if (world->Initialize(fCodedWidth, fCodedHeight, 32) != 0)
            return false;
        RV_ImageOps::Clear(world->Image(), rgb_color{0, 0, 0, 255});
    }
    RV_ImageOps::Blit(image, world->Image(), 0, 0);
    // Padding repeats the last column and row of the frame.
    const int width = std::min(fWidth, image->width);
    const int height = std::min(fHeight, image->height);
    if (width < 1 || height < 1)
        return false;
    for (int y = 0; y < height; y++) {
        uint32_t* row = reinterpret_cast<uint32_t*>(world->RowPtr(y));
        for (int x = width; x < world->Width(); x++)
            row[x] = row[width - 1];
    }
    for (int y = height; y < world->Height(); y++)
        memcpy(world->RowPtr(y), world->RowPtr(height - 1), size_t(world->Width()) * 4);
    return true;
}

bool QTWriter::PrepareFrame(const RV_image* image, QTReadyFrame* ready) const
{
    if (!ready)
        return false;
    ready->fReady = false;
    if (fPixelFormat < 0 || !image || !image->pixels || image->pixelBytes != 4)
        return false;
    const auto format = static_cast<AVPixelFormat>(fPixelFormat);
    // A frame of the coded size goes to the scaler as it is; only one to pad is copied first.
    const bool padded = image->width != fCodedWidth || image->height != fCodedHeight;
    if (!ready->fFrame || ready->fFrame->width != fCodedWidth || ready->fFrame->height != fCodedHeight ||
        ready->fFrame->format != format) {
        ready->Free();
        ready->fFrame = av_frame_alloc();
        if (!ready->fFrame)
            return false;
        ready->fFrame->format = format;
        ready->fFrame->width = fCodedWidth;
        ready->fFrame->height = fCodedHeight;
        ready->fScaler = sws_getContext(fCodedWidth, fCodedHeight, AV_PIX_FMT_ARGB, fCodedWidth, fCodedHeight,
                                        format, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (av_frame_get_buffer(ready->fFrame, 0) < 0 || !ready->fScaler) {
            ready->Free();
            return false;
        }
    }
    const uint8_t* planes[4] = {image->pixels, nullptr, nullptr, nullptr};
    int strides[4] = {image->rowBytes, 0, 0, 0};
    if (padded) {
        if (!PadFrame(image, &ready->fWorld))
            return false;
        planes[0] = ready->fWorld.Bits();
        strides[0] = ready->fWorld.RowBytes();
    }
    // The encoder may still hold the last picture: writable gives this one its own buffer then.
    if (av_frame_make_writable(ready->fFrame) < 0)
        return false;
    sws_scale(ready->fScaler, planes, strides, 0, fCodedHeight, ready->fFrame->data, ready->fFrame->linesize);
    ready->fReady = true;
    return true;
}

void QTWriter::AddReadyFrame(QTReadyFrame* ready)
{
    if (!fFormat || !fError.empty() || !ready || !ready->fReady)
        return;
    ready->fFrame->pts = int64_t(fFramesAdded) * fFrameDuration;
    ready->fFrame->quality = fFrameQuality;
    if (Encode(ready->fFrame))
        fFramesAdded++;
}

void QTWriter::AddFrame(const RV_image* image)
{
    if (!fFormat || !fError.empty())
        return;
    if (PrepareFrame(image, &fOwnFrame))
        AddReadyFrame(&fOwnFrame);
}

bool QTWriter::Encode(AVFrame* frame)
{
    if (avcodec_send_frame(fCodec, frame) < 0)
        return false;
    while (avcodec_receive_packet(fCodec, fPacket) == 0) {
        fPacket->stream_index = fStream->index;
        fPacket->duration = fFrameDuration;
        av_packet_rescale_ts(fPacket, fCodec->time_base, fStream->time_base);
        const int written = av_interleaved_write_frame(fFormat, fPacket);
        av_packet_unref(fPacket);
        if (written < 0)
            return FailCode(written, fVideoPath);
    }
    return true;
}

bool QTWriter::Fail(const std::string& reason)
{
    if (fError.empty())
        fError = reason.empty() ? "the movie could not be written" : reason;
    return false;
}

bool QTWriter::FailAt(const char* call, const std::string& path)
{
    if (fError.empty()) {
        fWriteError.Take(call, path);
        fError = fWriteError.Reason();
    }
    return false;
}

bool QTWriter::FailCode(int code, const std::string& path, const char* call)
{
    constexpr int kLastSystemError = 4095;
    if (fError.empty() && code < 0 && code >= -kLastSystemError)
        fWriteError.Set(-code, call, path);
    return Fail(CodeText(code));
}

void QTWriter::DropTemporary(std::string* path, int* fd)
{
    if (!path->empty())
        unlink(path->c_str());
    path->clear();
    if (*fd >= 0)
        close(*fd);
    *fd = -1;
}

bool QTWriter::Publish(const std::string& temporary, int fd)
{
    // On the disk before it takes the name, so that the name never holds a part of a movie, with
    // the older movie's owner and attributes.
    RV_KeepAttributesOf(fPath, fd);
    if (fsync(fd) != 0)
        return FailAt("fsync", temporary);
    if (rename(temporary.c_str(), fPath.c_str()) != 0)
        return FailAt("rename", fPath);
    // The name lasts only once the folder's entry for it is on the disk.
    const std::string folder = fPath.substr(0, fPath.rfind('/') + 1);
    if (!RV_SyncFolder(folder)) {
        // Published only while nothing failed: this is the first failure.
        FailAt("fsync", folder);
        fWriteError.inPlace = true;
        fError = "saved, but the folder could not be flushed: " + fWriteError.Reason();
        return false;
    }
    return true;
}

void QTWriter::AddSoundtrack(const char* path)
{
    if (fFormat && path && *path)
        fSoundPath = path;
}

void QTWriter::FailWith(const RV_WriteError& error)
{
    if (fError.empty()) {
        fWriteError = error;
        fError = error.Reason();
    }
}

int QTWriter::Close()
{
    if (!fFormat) {
        FreeEncoder();
        return 0;
    }
    // Every step's failure is kept, and the old file of the name stays: the temporaries go.
    if (fError.empty() && Encode(nullptr)) {
        const int trailer = av_write_trailer(fFormat);
        if (trailer < 0)
            FailCode(trailer, fVideoPath);
    }
    const char* call = "close";
    const int closed = FreeMuxer(&fFormat, &call);
    if (closed < 0)
        FailCode(closed, fVideoPath, call);
    FreeEncoder();
    if (fError.empty()) {
        // A soundtrack that cannot be read leaves the movie without sound; one that cannot be
        // written fails the movie.
        int muxedFd = -1;
        std::string muxed;
        const int remuxed = fSoundPath.empty() ? 0 : Remux(&muxed, &muxedFd);
        if (remuxed > 0)
            Publish(muxed, muxedFd);
        else if (remuxed == 0)
            Publish(fVideoPath, fVideoFd);
        DropTemporary(&muxed, &muxedFd);
    }
    DropTemporary(&fVideoPath, &fVideoFd);
    fSoundPath.clear();
    return fError.empty() ? 0 : -7;
}

void QTWriter::FreeEncoder()
{
    fFrameQuality = 0;
    fPixelFormat = -1;
    fCodedWidth = fCodedHeight = 0;
    av_packet_free(&fPacket);
    fOwnFrame.Free();
    avcodec_free_context(&fCodec);
    FreeMuxer(&fFormat);
    fStream = nullptr;
}

int QTWriter::Remux(std::string* muxed, int* muxedFd)
{
    RV_SoundExtractor sound(fSoundPath.c_str());
    if (!sound.IsValid())
        return 0;
    const int rate = sound.SampleRate();
    const int channels = sound.fInfo.channels;
    // The sound is cut to the video: the shorter of the two.
    const double videoSeconds = double(fFramesAdded) * fFrameDuration / kTimeScale;
    const int64_t soundFrames = sound.NumSamples() / channels;
    const int64_t frames = std::min<int64_t>(soundFrames, std::llround(videoSeconds * rate));

    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, fVideoPath.c_str(), nullptr, nullptr) < 0)
        return 0;
    const char* madeCall = "open";
    std::string madePath;
    *muxed = TemporaryBeside(fPath, muxedFd, &madeCall, &madePath);
    if (muxed->empty()) {
        const int error = errno;
        avformat_close_input(&input);
        errno = error;
        FailAt(madeCall, madePath);
        return -1;
    }
    AVFormatContext* output = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVPacket* soundPacket = av_packet_alloc();
    bool ok = avformat_find_stream_info(input, nullptr) >= 0 && input->nb_streams == 1 && packet &&
              soundPacket && (output = NewMovieMuxer(muxed->c_str())) != nullptr;
    AVStream* video = ok ? avformat_new_stream(output, nullptr) : nullptr;
    AVStream* audio = video ? avformat_new_stream(output, nullptr) : nullptr;
    if (audio && avcodec_parameters_copy(video->codecpar, input->streams[0]->codecpar) >= 0) {
        video->time_base = input->streams[0]->time_base;
        AVCodecParameters* a = audio->codecpar;
        a->codec_type = AVMEDIA_TYPE_AUDIO;
        a->codec_id = AV_CODEC_ID_PCM_S16LE;
        a->format = AV_SAMPLE_FMT_S16;
        a->sample_rate = rate;
        av_channel_layout_default(&a->ch_layout, channels);
        a->bits_per_coded_sample = 16;
        a->block_align = 2 * channels;
        a->bit_rate = int64_t(rate) * channels * 16;
        audio->time_base = AVRational{1, rate};
        ok = StartMovieFile(output, muxed->c_str());
    } else {
        ok = false;
    }

    // Video samples as they are, the sound in chunks between them by time. From here on a failure
    // is the output's: the first write's code says why.
    const bool started = ok;
    int failure = 0;
    const float* samples = sound.Buffer();
    int64_t written = 0;
    auto writeSoundUpTo = [&](double seconds) {
        while (ok && written < frames && double(written) / rate <= seconds) {
            const int n = int(std::min<int64_t>(kSoundChunkFrames, frames - written));
            if (av_new_packet(soundPacket, n * channels * 2) < 0) {
                ok = false;
                break;
            }
            int16_t* out = reinterpret_cast<int16_t*>(soundPacket->data);
            const float* in = samples + written * channels;
            for (int i = 0; i < n * channels; i++)
                out[i] = ToPcm16(in[i]);
            soundPacket->stream_index = audio->index;
            soundPacket->pts = soundPacket->dts = written;
            soundPacket->duration = n;
            av_packet_rescale_ts(soundPacket, AVRational{1, rate}, audio->time_base);
            const int result = av_interleaved_write_frame(output, soundPacket);
            ok = result >= 0;
            failure = ok ? failure : result;
            av_packet_unref(soundPacket);
            written += n;
        }
    };
    while (ok && av_read_frame(input, packet) >= 0) {
        const AVRational from = input->streams[0]->time_base;
        writeSoundUpTo(packet->dts == AV_NOPTS_VALUE ? 0.0 : packet->dts * av_q2d(from));
        packet->stream_index = video->index;
        av_packet_rescale_ts(packet, from, video->time_base);
        if (ok) {
            const int result = av_interleaved_write_frame(output, packet);
            ok = result >= 0;
            failure = ok ? failure : result;
        }
        av_packet_unref(packet);
    }
    writeSoundUpTo(videoSeconds + 1.0);
    if (ok) {
        const int result = av_write_trailer(output);
        ok = result >= 0;
        failure = ok ? failure : result;
    }
    av_packet_free(&soundPacket);
    av_packet_free(&packet);
    const char* failedCall = "write";
    const char* closeCall = "close";
    const int closed = FreeMuxer(&output, &closeCall);
    if (ok && closed < 0) {
        ok = false;
        failure = closed;
        failedCall = closeCall;
    }
    avformat_close_input(&input);
    if (ok)
        return 1;
    if (!started) {
        // The sound could not be joined (its format): the movie goes without it.
        unlink(muxed->c_str());
        muxed->clear();
        close(*muxedFd);
        *muxedFd = -1;
        return 0;
    }
    if (failure < 0)
        FailCode(failure, *muxed, failedCall);
    else
        Fail(std::string());
    return -1;
}
