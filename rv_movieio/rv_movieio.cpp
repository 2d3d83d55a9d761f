#include "rv_movieio/rv_movieio.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <atomic>

namespace {

std::atomic<bool> gQuickTimeAvailable{false};

}  // namespace

int RV_InitQuickTime()
{
    // The library's notes and warnings would reach the command line's output; errors still do.
    av_log_set_level(AV_LOG_ERROR);
    const bool available = av_guess_format("mov", nullptr, nullptr) && av_find_input_format("mov") &&
                           avcodec_find_encoder(AV_CODEC_ID_MPEG4) && avcodec_find_decoder(AV_CODEC_ID_MPEG4);
    gQuickTimeAvailable = available;
    return available ? 0 : -1;
}

bool RV_QuickTimeAvailable()
{
    return gQuickTimeAvailable;
}

int RV_CountMovieFormats()
{
    return gQuickTimeAvailable ? 1 : 0;
}

const char* RV_GetMovieFormatName(int index)
{
    return index == 0 ? "QuickTime Movie" : "Movie Format Error";
}

const char* RV_GetMovieFormatExtension(int index)
{
    return index == 0 ? "mov" : "";
}
