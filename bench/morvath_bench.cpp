// The built-in tracer on one 400 x 400 picture (outlines, fitting with the trace dialog's options,
// EPS text), beside Debian's potrace tracing the same picture from a BMP to EPS in the same run
// (started from an argument vector, as the trace dialog starts it).
#include "Korvu/Morvath/morvath_fit.h"
#include "Korvu/Morvath/morvath_outline.h"
#include "Korvu/Morvath/morvath_output.h"
#include "rv_base/rv_process.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Traces one generated picture in two ways: in process through the outline, fitting and EPS calls,
// and by starting potrace on a BMP copy. Picture supplies the same pixels to both. The in-process
// run works from memory to memory, while the potrace run includes process start and file access on
// every iteration. Its BMP is written once, before timing.
constexpr int kSize = 400;

// Black shapes on white: discs, a ring, a square with a hole and a wavy band.
std::vector<uint8_t> Picture()
{
    std::vector<uint8_t> grey(size_t(kSize) * kSize, 255);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            auto d2 = [&](int cx, int cy) { return (x - cx) * (x - cx) + (y - cy) * (y - cy); };
            // All comparisons are strict. Pixel (290, 170) has a squared distance of 3600 from the
            // ring's centre, between 2025 and 6400, so it is ink. The band spans the full width
            // and crosses the square and its hole; at x = 0 it covers rows 289 to 311.
            const bool ink =
                d2(100, 100) < 70 * 70 || (d2(290, 110) < 80 * 80 && d2(290, 110) > 45 * 45) ||
                (x > 40 && x < 180 && y > 220 && y < 360 && !(x > 80 && x < 140 && y > 260 && y < 320)) ||
                std::fabs(y - (300 + 30 * std::sin(x / 20.0))) < 12;
            if (ink)
                grey[size_t(y) * kSize + x] = 0;
        }
    }
    return grey;
}

bool WriteBmp(const std::string& path, const std::vector<uint8_t>& grey)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // BMP rows are padded to a multiple of four bytes. Here 400 * 3 = 1200 already is one, so data
    // is 480,000 and size 480,054.
    const int row = (kSize * 3 + 3) & ~3;
    const uint32_t data = uint32_t(row) * kSize, size = 54 + data;
    uint8_t h[54] = {'B', 'M'};
    // BMP fields are little-endian: 480,054 is stored as 36 53 07 00. Header bytes not set below
    // stay zero.
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            h[at + i] = uint8_t(v >> (8 * i));
    };
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, kSize);
    put32(22, kSize);
    h[26] = 1;
    h[28] = 24;
    put32(34, data);
    std::fwrite(h, 1, 54, f);
    std::vector<uint8_t> line(size_t(row), 0);
    for (int y = kSize - 1; y >= 0; --y) {  // bottom row first
        for (int x = 0; x < kSize; ++x)
            line[size_t(x) * 3] = line[size_t(x) * 3 + 1] = line[size_t(x) * 3 + 2] =
                grey[size_t(y) * kSize + x];
        std::fwrite(line.data(), 1, line.size(), f);
    }
    // Closing flushes buffered data, so a late write error can show up here.
    return std::fclose(f) == 0;
}

// The peer program through the process helper, as Velmora runs it; its exit status, or -1.
int Run(const std::vector<std::string>& args)
{
    RV_ProcessOptions options;
    options.searchPath = true;
    options.errors.kind = RV_ProcessOutput::kInherit;
    const RV_ProcessResult run = RV_Process::Run(args, 300, options);
    // A run that did not exit normally gives -1, so a caller's test against 0 catches it as well
    // as a failing exit status.
    return run.outcome == RV_ProcessResult::kExited ? run.status : -1;
}

void BM_MorvathTraceToEps(benchmark::State& state)
{
    std::vector<uint8_t> grey = Picture();
    // Holds a pointer into grey, which must stay alive and unresized through the loop.
    const bitmap_type bitmap{kSize, kSize, grey.data(), 1};
    fitting_opts_type options = new_fitting_opts();
    options.corner_always_threshold = 5.0f;
    options.corner_surround = 1;
    options.corner_threshold = 60.0f;
    options.error_threshold = 0.5f;
    options.line_threshold = 0.1f;
    size_t bytes = 0;
    for (auto _ : state) {
        pixel_outline_list_type outlines = find_outline_pixels(bitmap, true);
        spline_list_array_type splines = fitted_splines(outlines, &options);
        char* text = nullptr;
        FILE* out = open_memstream(&text, &bytes);
        output_eps_writer(out, "trace.eps", 0, 0, kSize, kSize, splines);
        // The memory stream must be closed before text and bytes are used; the buffer then belongs
        // to the caller and is released with free.
        std::fclose(out);
        std::free(text);
        free_spline_list_array(&splines);
        free_pixel_outline_list(&outlines);
    }
    state.counters["eps_bytes"] = double(bytes);
}
BENCHMARK(BM_MorvathTraceToEps)->Unit(benchmark::kMillisecond);

void BM_PotraceBmpToEps(benchmark::State& state)
{
    char pattern[] = "/tmp/velmora-tracebench-XXXXXX";
    if (!mkdtemp(pattern)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string folder = pattern, bmp = folder + "/tracing_image.bmp",
                      eps = folder + "/tracing_image.eps";
    if (!WriteBmp(bmp, Picture())) {
        state.SkipWithError("cannot write the BMP");
        return;
    }
    for (auto _ : state) {
        if (Run({"potrace", "-e", "-c", "-q", "-k", "0.5", "-o", eps, bmp}) != 0) {
            state.SkipWithError("potrace failed or is not installed");
            break;
        }
    }
    // Reached after a failed run too, since the loop breaks instead of returning. Both files go
    // first because rmdir removes only an empty folder.
    std::remove(bmp.c_str());
    std::remove(eps.c_str());
    rmdir(folder.c_str());
}
// Wall-clock time, since the work happens in a child process that this process's own CPU time
// would not include.
BENCHMARK(BM_PotraceBmpToEps)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
