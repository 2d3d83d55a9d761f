// The FFmpeg libraries by their sonames: the major versions of the headers we built with.
#define RVI_FFMPEG_TABLE_ITSELF
#include "rv_movieio/rv_ffmpeg.h"

namespace {

#define RVI_SONAME(lib, major) lib ".so." AV_STRINGIFY(major)

RVi_FFmpeg Load()
{
    RVi_FFmpeg table;
    // In dependency order: each library's own needs are loaded before it.
    RV_LOAD_LAZY_TABLE(RVI_FFMPEG_FUNCTIONS, "FFmpeg", RVI_SONAME("libavutil", LIBAVUTIL_VERSION_MAJOR),
                       RVI_SONAME("libswresample", LIBSWRESAMPLE_VERSION_MAJOR),
                       RVI_SONAME("libswscale", LIBSWSCALE_VERSION_MAJOR),
                       RVI_SONAME("libavcodec", LIBAVCODEC_VERSION_MAJOR),
                       RVI_SONAME("libavformat", LIBAVFORMAT_VERSION_MAJOR));
    table.av_log_set_level(AV_LOG_ERROR);
    return table;
}

}  // namespace

const RVi_FFmpeg& RVi_FFmpegLibraries()
{
    static const RVi_FFmpeg table = Load();
    return table;
}
