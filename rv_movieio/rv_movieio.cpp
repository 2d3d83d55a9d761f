#include "rv_movieio/rv_movieio.h"

#include "rv_movieio/rv_ffmpeg.h"

#include <mutex>

namespace {

// Whether FFmpeg writes and reads QuickTime movies with MPEG-4 video; asked on the first need, as
// asking loads the libraries.
bool Probe()
{
    return av_guess_format("mov", nullptr, nullptr) && av_find_input_format("mov") &&
           avcodec_find_encoder(AV_CODEC_ID_MPEG4) && avcodec_find_decoder(AV_CODEC_ID_MPEG4);
}

std::once_flag gProbed;
bool gQuickTimeAvailable = false;

}  // namespace

int RV_InitQuickTime()
{
    return RV_QuickTimeAvailable() ? 0 : -1;
}

bool RV_QuickTimeAvailable()
{
    std::call_once(gProbed, [] { gQuickTimeAvailable = Probe(); });
    return gQuickTimeAvailable;
}

// The movie format is always listed, so that format numbers never depend on whether the libraries
// have been loaded yet; a movie that cannot be written fails when it is opened.
int RV_CountMovieFormats()
{
    return 1;
}

const char* RV_GetMovieFormatName(int index)
{
    return index == 0 ? "QuickTime Movie" : "Movie Format Error";
}

const char* RV_GetMovieFormatExtension(int index)
{
    return index == 0 ? "mov" : "";
}
