/*
 * Shows a movie file by frame number: the constructor opens the file, its video stream and codec
 * and makes the pixmap, and GotoFrame brings that pixmap to the picture due at a frame's time. To
 * do so it turns the number into stream time, seeks if it must, and decodes until a picture lies
 * past that time. The last due picture is scaled into a scratch buffer and copied upside down into
 * the pixmap. Decoder state carries over between calls, so stepping forward decodes just the new
 * pictures.
 */
#include "QEngine/QEVideoShaderFFmpegMovie.h"

#include "rv_imageio/rv_imagelimits.h"
#include "rv_movieio/rv_ffmpeg.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "AV_PIX_FMT_BGRA is the word 0xAARRGGBB");

// Whether a picture is the last one due is known only once the next has been decoded, so two
// frames are held. Flags tell which of them holds a picture, since the frame objects themselves
// stay allocated.
struct QEVideoShaderFFmpegMovie::Decoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* shown = nullptr;    // the picture in the pixmap (or to convert into it)
    AVFrame* pending = nullptr;  // decoded past the last time asked for; shown next when due
    SwsContext* scale = nullptr;
    int stream = -1;
    AVRational timeBase{0, 1};
    bool hasShown = false;
    bool hasPending = false;
    bool ended = false;  // the decoder gave its last picture since the latest seek
    int64_t shownTime = 0;
    std::vector<uint8_t> scratch;  // one picture, top row first

    ~Decoder()
    {
        sws_freeContext(scale);
        av_frame_free(&shown);
        av_frame_free(&pending);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        if (format != nullptr)
            avformat_close_input(&format);
    }

    static int64_t TimeOf(const AVFrame* frame)
    {
        return frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    }

    // The next picture in decoding order into `out`; false at the end or on an error.
    bool Next(AVFrame* out)
    {
        while (!ended) {
            const int got = avcodec_receive_frame(codec, out);
            if (got == 0)
                return true;
            if (got != AVERROR(EAGAIN)) {
                ended = true;
                break;
            }
            const int read = av_read_frame(format, packet);
            if (read < 0) {
                // A null packet makes the decoder hand out the pictures it still holds; after
                // those, receiving reports the end and the loop stops.
                avcodec_send_packet(codec, nullptr);  // drain
                continue;
            }
            if (packet->stream_index == stream)
                avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
        }
        return false;
    }

    void Seek(int64_t time)
    {
        // The backward flag asks for a key frame at or before the time, from which the caller
        // decodes forward. The flush also ends draining, which lets decoding resume after the end
        // of the file.
        av_seek_frame(format, stream, time, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(codec);
        av_frame_unref(pending);
        hasPending = false;
        hasShown = false;
        ended = false;
    }
};

// The zero time base is tested first, so it gives 1 even with no duration. A duration of 48000 in
// units of 1/24000 second gives 30 x 48000 / 24000 = 60 frames.
int32_t QEVideoShaderFFmpegMovie::FrameCountOf(int64_t duration, int64_t num, int64_t den)
{
    if (num == 0 || den == 0)
        return 1;
    if (duration <= 0)
        return 0;
    // 30 x duration x num / den without overflow; a count beyond 32 bits stays the largest one
    // instead of wrapping to a negative count.
    const __int128 count = static_cast<__int128>(30) * duration * num / den;
    return count > INT32_MAX ? INT32_MAX : count < 0 ? 0 : static_cast<int32_t>(count);
}

QEVideoShaderFFmpegMovie::QEVideoShaderFFmpegMovie(const char* file, const char* name)
    : QEVideoShaderMovie(name), mDecoder(new Decoder)
{
    Decoder& d = *mDecoder;
    if (file == nullptr)
        return;
    // The path comes from a scene file: it names a local file only, read by a movie container's
    // demuxer (no playlists, concatenation lists or image sequences that open further files or URLs).
    const std::string local = std::string("file:") + file;
    AVDictionary* open = nullptr;
    av_dict_set(&open, "protocol_whitelist", "file", 0);
    av_dict_set(&open, "enable_drefs", "0", 0);
    av_dict_set(&open, "format_whitelist", "mov,mp4,avi,matroska,webm,gif,flv,mpeg,mpegts,ogg", 0);
    const int opened = avformat_open_input(&d.format, local.c_str(), nullptr, &open);
    av_dict_free(&open);
    if (opened < 0) {
        d.format = nullptr;
        return;
    }
    // avformat_find_stream_info takes one dictionary per stream and may open decoders itself, so
    // the pixel cap has to reach those too, ahead of the codec opened below.
    std::vector<AVDictionary*> options(d.format->nb_streams, nullptr);
    for (AVDictionary*& o : options)
        av_dict_set_int(&o, "max_pixels", kRVi_MaxImagePixels, 0);
    const int probed = avformat_find_stream_info(d.format, options.data());
    for (AVDictionary*& o : options)
        av_dict_free(&o);
    const AVCodec* decoder = nullptr;
    if (probed < 0 ||
        (d.stream = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0)) < 0 ||
        decoder == nullptr)
        return;
    AVStream* stream = d.format->streams[d.stream];
    const AVCodecParameters* par = stream->codecpar;
    if (!RVi_ImageSizeAllowed(par->width, par->height))
        return;
    d.codec = avcodec_alloc_context3(decoder);
    d.packet = av_packet_alloc();
    d.shown = av_frame_alloc();
    d.pending = av_frame_alloc();
    if (d.codec == nullptr || d.packet == nullptr || d.shown == nullptr || d.pending == nullptr)
        return;
    d.codec->max_pixels = kRVi_MaxImagePixels;
    if (avcodec_parameters_to_context(d.codec, par) < 0 || avcodec_open2(d.codec, decoder, nullptr) < 0)
        return;
    d.timeBase = stream->time_base;
    int64_t duration = stream->duration;
    AVRational base = stream->time_base;
    // Without a stream duration the container's is used, in units of 1/1000000 second: 2500000
    // gives 75 frames. With neither, the count is 0 and the movie can still open.
    if (duration == AV_NOPTS_VALUE || duration <= 0) {
        duration = d.format->duration != AV_NOPTS_VALUE ? d.format->duration : 0;
        base = AVRational{1, AV_TIME_BASE};
    }
    mWidth = static_cast<uint32_t>(par->width);
    mHeight = static_cast<uint32_t>(par->height);
    mFrameCount = FrameCountOf(duration, base.num, base.den);
    d.scratch.resize(size_t(mWidth) * mHeight * 4);
    if (!CreateQuenfelPixmap(nullptr))
        return;
    mValid = 1;
}

QEVideoShaderFFmpegMovie::~QEVideoShaderFFmpegMovie()
{
    mDecoder.reset();
    DestroyQuenfelPixmap();
}

bool QEVideoShaderFFmpegMovie::GotoFrame(int n)
{
    Decoder& d = *mDecoder;
    if (mValid == 0 || mPixmap == nullptr || mPixmap->pixelData == nullptr || d.codec == nullptr)
        return false;
    const int rate = mFrameRate >= 1 ? mFrameRate : 30;
    // (n - 1) / rate seconds in stream time, truncated toward zero.
    const double seconds = (static_cast<double>(n) - 1) / rate;
    // With frame 31, rate 30 and a time base of 1/600, 1 second becomes 600 units.
    const double units = seconds * d.timeBase.den / (d.timeBase.num != 0 ? d.timeBase.num : 1);
    // Casting a double beyond the 64-bit range is undefined, so large values are clamped first.
    const int64_t target = units > 9.0e18    ? INT64_MAX
                           : units < -9.0e18 ? INT64_MIN
                                             : static_cast<int64_t>(units);

    const int64_t farAhead = 2LL * d.timeBase.den / (d.timeBase.num > 0 ? d.timeBase.num : 1);
    if (d.hasShown && (target < d.shownTime || (target - d.shownTime > farAhead && !d.hasPending)))
        d.Seek(target < 0 ? 0 : target);
    bool changed = false;
    // A due picture moves from pending to shown and the loop fetches the next. With pictures at 0,
    // 40 and 80 and a target of 60, 0 and then 40 are shown and 80 stays pending, ready for a
    // later call. With nothing shown yet, the first picture is taken even if it lies past the
    // target.
    for (;;) {
        if (d.hasPending) {
            const int64_t t = Decoder::TimeOf(d.pending);
            if (d.hasShown && t > target)
                break;
            // av_frame_move_ref overwrites its destination without releasing it, so the old
            // picture has to go first.
            av_frame_unref(d.shown);
            av_frame_move_ref(d.shown, d.pending);
            d.hasPending = false;
            d.hasShown = true;
            d.shownTime = t;
            changed = true;
            continue;
        }
        if (!d.Next(d.pending))
            break;
        d.hasPending = true;
    }
    if (!d.hasShown)
        return false;  // nothing decodable: the pixmap keeps its picture
    if (!changed)
        return true;

    const AVFrame* f = d.shown;
    const int stride = static_cast<int>(mWidth) * 4;
    // The source size and format come from the picture, since they may change within a stream,
    // while the output keeps the pixmap's size. The context is reused until one of these differs.
    d.scale = sws_getCachedContext(d.scale, f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                   static_cast<int>(mWidth), static_cast<int>(mHeight), AV_PIX_FMT_BGRA,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (d.scale == nullptr)
        return false;
    uint8_t* dst[4] = {d.scratch.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {stride, 0, 0, 0};
    if (sws_scale(d.scale, f->data, f->linesize, 0, f->height, dst, dstStride) <= 0)
        return false;
    // The pixmap's first row is the picture's bottom row.
    auto* pixels = static_cast<uint8_t*>(mPixmap->pixelData);
    // With 480 rows, row 0 of the scratch picture goes to row 479 of the pixmap.
    for (uint32_t y = 0; y < mHeight; ++y)
        std::memcpy(pixels + size_t(mHeight - 1 - y) * stride, d.scratch.data() + size_t(y) * stride,
                    size_t(stride));
    ++mDecodedPictures;
    return true;
}
