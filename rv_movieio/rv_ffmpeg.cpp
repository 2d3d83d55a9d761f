// Loading the FFmpeg libraries by their sonames (the major versions of the headers we built with),
// once per process, and filling the function table from them.
#define RVI_FFMPEG_TABLE_ITSELF
#include "rv_movieio/rv_ffmpeg.h"

#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

#define RVI_SONAME(lib, major) lib ".so." AV_STRINGIFY(major)
// In dependency order: each library's own needs are loaded before it.
const char* const kLibraries[] = {
    RVI_SONAME("libavutil", LIBAVUTIL_VERSION_MAJOR),       RVI_SONAME("libswresample", LIBSWRESAMPLE_VERSION_MAJOR),
    RVI_SONAME("libswscale", LIBSWSCALE_VERSION_MAJOR),     RVI_SONAME("libavcodec", LIBAVCODEC_VERSION_MAJOR),
    RVI_SONAME("libavformat", LIBAVFORMAT_VERSION_MAJOR),
};
#undef RVI_SONAME
constexpr int kLibraryCount = sizeof kLibraries / sizeof kLibraries[0];

[[noreturn]] void Fail(const std::string& why)
{
    fprintf(stderr, "velmora: the FFmpeg libraries cannot be used: %s\n", why.c_str());
    fflush(stderr);
    _exit(1);
}

RVi_FFmpeg gTable;
std::once_flag gLoaded;

void Load()
{
    void* handles[kLibraryCount];
    for (int i = 0; i < kLibraryCount; ++i) {
        handles[i] = dlopen(kLibraries[i], RTLD_NOW | RTLD_LOCAL);
        if (!handles[i]) {
            const char* why = dlerror();
            Fail(why ? why : kLibraries[i]);
        }
    }
    auto find = [&](const char* name) {
        for (void* handle : handles) {
            if (void* symbol = dlsym(handle, name))
                return symbol;
        }
        Fail(std::string("no function ") + name);
    };
#define RVI_FFMPEG_FIND(name) gTable.name = reinterpret_cast<decltype(gTable.name)>(find(#name));
    RVI_FFMPEG_FUNCTIONS(RVI_FFMPEG_FIND)
#undef RVI_FFMPEG_FIND
    gTable.av_log_set_level(AV_LOG_ERROR);
}

}  // namespace

const RVi_FFmpeg& RVi_FFmpegLibraries()
{
    std::call_once(gLoaded, Load);
    return gTable;
}
