/*
 * Builds an index of a movie's frames from its packet times without decoding them, then serves
 * frames by number through FFmpeg and swscale. Open fills the sorted time and key-frame tables
 * that ReadFrame consults to choose between decoding on and seeking. DecodeUpTo then pulls
 * pictures through ReceiveFrame until the wanted time is reached, and ScaleIntoPicture converts
 * that one into the offscreen picture. The position state shared by these steps is fDecoded and
 * fDrained, which must be reset together with the decoder after a seek.
 */
#include "rv_movieio/qtreader.h"

#include "rv_base/rv_imageops.h"
#include "rv_imageio/rv_imagelimits.h"
#include "rv_movieio/rv_ffmpeg.h"
#include "rv_movieio/rv_movieio.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "AV_PIX_FMT_ARGB is the byte order A, R, G, B");

QTReader::QTReader() = default;

QTReader::~QTReader()
{
    Close();
}

bool QTReader::Open(const char* path)
{
    Close();
    fFailure.clear();
    if (!RV_QuickTimeAvailable() || !path)
        return false;
    if (avformat_open_input(&fFormat, path, nullptr, nullptr) < 0) {
        fFormat = nullptr;
        return false;
    }
    // The container states the frame size before anything is decoded: probing the streams would
    // decode a frame at that size, so an announced size the image readers refuse ends here.
    if (!FrameSizesAllowed()) {
        Close();
        return false;
    }
    // A frame's own header (a PNG frame's, say) may claim more than the container: the decoders
    // refuse pictures beyond the image readers' pixel cap instead of allocating them.
    std::vector<AVDictionary*> probeOptions(fFormat->nb_streams, nullptr);
    // One dictionary per stream known so far. The probe hands back the entries it did not use, so
    // every dictionary is freed afterwards, whatever the result.
    for (AVDictionary*& options : probeOptions)
        av_dict_set_int(&options, "max_pixels", kRVi_MaxImagePixels, 0);
    const int probed = avformat_find_stream_info(fFormat, probeOptions.data());
    for (AVDictionary*& options : probeOptions)
        av_dict_free(&options);
    const AVCodec* decoder = nullptr;
    // Sizes are checked again because probing can fill in dimensions the container did not
    // announce. A stream that is only an attached picture, such as cover art, does not count as a
    // movie.
    if (probed < 0 || !FrameSizesAllowed() ||
        (fStream = av_find_best_stream(fFormat, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0)) < 0 || !decoder ||
        (fFormat->streams[fStream]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        Close();
        return false;
    }
    AVStream* stream = fFormat->streams[fStream];
    fCodec = avcodec_alloc_context3(decoder);
    fFrame = av_frame_alloc();
    fPacket = av_packet_alloc();
    // The probe's options do not reach this separately allocated context, so the cap is set again,
    // before the decoder is opened.
    if (fCodec)
        fCodec->max_pixels = kRVi_MaxImagePixels;
    if (!fCodec || !fFrame || !fPacket || avcodec_parameters_to_context(fCodec, stream->codecpar) < 0 ||
        avcodec_open2(fCodec, decoder, nullptr) < 0 || stream->codecpar->width < 1 ||
        stream->codecpar->height < 1) {
        Close();
        return false;
    }

    // Every video packet is one frame; their times, sorted, are the frames in display order.
    std::vector<std::pair<int64_t, bool>> frames;
    int64_t firstTime = 0;
    int64_t firstDuration = 0;
    while (av_read_frame(fFormat, fPacket) >= 0) {
        if (fPacket->stream_index == fStream) {
            const int64_t t = fPacket->pts != AV_NOPTS_VALUE ? fPacket->pts : fPacket->dts;
            if (t != AV_NOPTS_VALUE) {
                // Packets arrive in decoding order, so the earliest time, whose duration gives the
                // rate below, need not be the first one read.
                if (frames.empty() || t < firstTime) {
                    firstTime = t;
                    firstDuration = fPacket->duration;
                }
                frames.emplace_back(t, (fPacket->flags & AV_PKT_FLAG_KEY) != 0);
            }
        }
        av_packet_unref(fPacket);
    }
    std::sort(frames.begin(), frames.end());
    // For equal times the pair without the key flag sorts first and survives: (100, false) and
    // (100, true) leave (100, false), so a time counts as a key frame only if all its packets do.
    frames.erase(std::unique(frames.begin(), frames.end(),
                             [](const auto& a, const auto& b) { return a.first == b.first; }),
                 frames.end());
    for (const auto& f : frames) {
        fFrameTimes.push_back(f.first);
        fKeyFrames.push_back(f.second);
    }
    // Without a timed packet the count is still 1, which keeps ReadFrame's modulo valid; the empty
    // time table then makes it skip decoding.
    fNumFrames = frames.empty() ? 1 : static_cast<int>(std::min<size_t>(frames.size(), 0x7fffffff));

    // Example: a duration of 25 in a time base of 1/600 s is 1/24 s, hence 24 frames per second.
    const double frameTime = firstDuration > 0 ? firstDuration * av_q2d(stream->time_base) : 0.0;
    if (frameTime > 0.0) {
        fFps = static_cast<float>(1.0 / frameTime);
    } else {
        const AVRational rate = av_guess_frame_rate(fFormat, stream, nullptr);
        fFps = rate.num > 0 && rate.den > 0 ? static_cast<float>(av_q2d(rate)) : -1.0f;
    }

    fWidth = stream->codecpar->width;
    fHeight = stream->codecpar->height;
    if (fPicture.Initialize(fWidth, fHeight, 32) != 0) {
        Close();
        return false;
    }
    RV_ImageOps::Clear(fPicture.Image(), rgb_color{0, 0, 0, 0});
    fCurFrame = -1;
    // The indexing loop has read the file to its end; -1 forces the first ReadFrame to seek back
    // before it decodes.
    fDecoded = -1;
    return true;
}

bool QTReader::FrameSizesAllowed()
{
    for (unsigned i = 0; i < fFormat->nb_streams; i++) {
        const AVCodecParameters* codec = fFormat->streams[i]->codecpar;
        // A size of 0 x 0 means none is announced yet, so it passes here.
        if (codec->codec_type != AVMEDIA_TYPE_VIDEO || (codec->width == 0 && codec->height == 0))
            continue;
        if (!RVi_ImageSizeAllowed(codec->width, codec->height)) {
            fFailure = "the movie's frames (" + std::to_string(codec->width) + " x " +
                       std::to_string(codec->height) + " pixels) are larger than any image Velmora reads";
            return false;
        }
    }
    return true;
}

// Works on a partly opened reader too, since the FFmpeg free calls accept null. It leaves fFailure
// alone because Open calls it after a refusal has set the reason.
void QTReader::Close()
{
    sws_freeContext(fScaler);
    fScaler = nullptr;
    av_packet_free(&fPacket);
    av_frame_free(&fFrame);
    avcodec_free_context(&fCodec);
    if (fFormat)
        avformat_close_input(&fFormat);
    fStream = -1;
    fPicture.Free();
    fFrameTimes.clear();
    fKeyFrames.clear();
    fDecoded = -1;
    fDrained = false;
    fWidth = 0;
    fHeight = 0;
    fFps = -1.0f;
    fCurFrame = -1;
    fNumFrames = 1;
}

void QTReader::ReadFrame(int frame, RV_image* image)
{
    if (!fFormat || !image || !image->pixels)
        return;
    // With 10 frames, 23 gives 3; -3 keeps its sign under the remainder and is clamped to 0.
    int f = frame % fNumFrames;
    f = std::max(0, std::min(f, fNumFrames - 1));
    if (!fFrameTimes.empty() && f != fDecoded) {
        // Decoding on is cheaper than seeking while no key frame lies between.
        bool onward = fDecoded >= 0 && f > fDecoded && !fDrained;
        // The range includes f itself: going from 10 to 14 with a key frame at 12 or 14 seeks
        // instead. With fDecoded at -1 the loop never indexes the table.
        for (int i = fDecoded + 1; onward && i <= f; i++)
            onward = !fKeyFrames[i];
        if (!onward) {
            av_seek_frame(fFormat, fStream, fFrameTimes[f], AVSEEK_FLAG_BACKWARD);
            // Drops pictures buffered from the old position and lets a drained decoder accept
            // packets again.
            avcodec_flush_buffers(fCodec);
            fDrained = false;
            fDecoded = -1;
        }
        // On failure the decoder's position is unknown, so the next request must seek.
        if (!DecodeUpTo(f))
            fDecoded = -1;
    }
    fCurFrame = f;

    switch (image->pixelBytes) {
        case 4:
            RV_ImageOps::Blit(fPicture.Image(), image, 0, 0);
            break;
        case 2:
            RV_ImageOps::Dither32To16(fPicture.Image(), image, true);
            break;
        case 1:
            RV_ImageOps::Dither32To8(fPicture.Image(), image, true);
            break;
        default:
            break;
    }
}

// False has two meanings, told apart by fDrained: still clear, the decoder wants another packet;
// set, no more pictures will come until a flush.
bool QTReader::ReceiveFrame()
{
    const int result = avcodec_receive_frame(fCodec, fFrame);
    if (result == 0)
        return true;
    if (result != AVERROR(EAGAIN))
        fDrained = true;  // the end, or a decoder that cannot go on
    return false;
}

bool QTReader::DecodeUpTo(int index)
{
    const int64_t target = fFrameTimes[index];
    bool flushed = false;
    for (;;) {
        // Pictures are taken before more input is sent, because one packet may yield none or
        // several.
        if (ReceiveFrame()) {
            int64_t t = fFrame->best_effort_timestamp;
            if (t == AV_NOPTS_VALUE)
                t = fFrame->pts;
            // Earlier pictures are decoded only as references and never scaled: after a seek to
            // time 0 with target 75 and steps of 25, those at 0, 25 and 50 are passed over. A
            // picture without a time is accepted as the target.
            if (t == AV_NOPTS_VALUE || t >= target) {
                ScaleIntoPicture();
                fDecoded = index;
                return true;
            }
            continue;
        }
        if (fDrained)
            return false;
        // Ends the loop if the decoder still asks for input after the end was signalled.
        if (flushed)
            return false;
        if (av_read_frame(fFormat, fPacket) < 0) {
            // A null packet starts draining, so pictures the decoder held back for reordering
            // still come out.
            avcodec_send_packet(fCodec, nullptr);
            flushed = true;
            continue;
        }
        if (fPacket->stream_index == fStream)
            avcodec_send_packet(fCodec, fPacket);  // a damaged packet is skipped
        av_packet_unref(fPacket);
    }
}

void QTReader::ScaleIntoPicture()
{
    if (fFrame->width < 1 || fFrame->height < 1)
        return;
    // The source size and format come from the decoded picture, since they may change within a
    // stream; the context is rebuilt only when they do. The output keeps the movie's size.
    fScaler = sws_getCachedContext(fScaler, fFrame->width, fFrame->height,
                                   static_cast<AVPixelFormat>(fFrame->format), fWidth, fHeight,
                                   AV_PIX_FMT_ARGB, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!fScaler)
        return;
    uint8_t* planes[4] = {fPicture.Bits(), nullptr, nullptr, nullptr};
    int strides[4] = {fPicture.RowBytes(), 0, 0, 0};
    sws_scale(fScaler, fFrame->data, fFrame->linesize, 0, fFrame->height, planes, strides);
}
