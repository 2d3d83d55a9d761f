// Reading a 200,000-line RIB file of Color and Translate lines into a world, beside an fgets and
// strtof loop over the same file that converts the same numbers, in the same run. Medians of 5;
// printed: both medians in milliseconds and their ratio (ours / peer).
//
//   build/bin/raytrace_rib_bench [runs]
#include "raytrace/QR_RiBegin.h"
#include "raytrace/QR_RiFrame.h"
#include "raytrace/QR_RibReader.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kLines = 200000;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename Body>
double Milliseconds(Body&& body)
{
    const auto t0 = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Every line's numbers through strtof, as a plain reader of the same file would.
double PeerPass(const char* path)
{
    FILE* f = std::fopen(path, "r");
    char line[4096];
    double sum = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        char* at = line;
        while (*at != 0 && *at != ' ') {
            ++at;  // the keyword
        }
        for (int k = 0; k < 3; ++k) {
            while (*at == ' ' || *at == '[') {
                ++at;
            }
            char* end = nullptr;
            sum += std::strtof(at, &end);
            at = end;
        }
    }
    std::fclose(f);
    return sum;
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    char path[] = "/tmp/raytrace_rib_bench_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        std::perror("mkstemp");
        return 1;
    }
    FILE* out = fdopen(fd, "w");
    std::fprintf(out, "FrameBegin 1\nWorldBegin\n");
    for (int i = 2; i < kLines; ++i) {
        if (i % 2 == 0) {
            std::fprintf(out, "Color [%.3f %.3f %.3f]\n", (i % 7) / 7.0, (i % 5) / 5.0, (i % 3) / 3.0);
        } else {
            std::fprintf(out, "Translate %.4f %.4f %.4f\n", 1e-4 * (i % 11), -1e-4 * (i % 13), 1e-4);
        }
    }
    std::fclose(out);

    std::vector<double> ours, peer;
    double keep = 0;
    for (int r = 0; r < runs; ++r) {
        QR_World* world = nullptr;
        QR_RiBegin(&world, nullptr);
        FILE* rib = std::fopen(path, "r");
        ours.push_back(Milliseconds([&] { keep += QR_parseRIB(world, rib); }));
        std::fclose(rib);
        QR_RiFrameEnd(world);
        QR_RiEnd(world);
        peer.push_back(Milliseconds([&] { keep += PeerPass(path); }));
    }
    unlink(path);
    const double a = Median(ours), b = Median(peer);
    std::printf("RIB reader, %d lines: %.1f ms; fgets + strtof loop: %.1f ms; ratio %.2f (checksum %g)\n",
                kLines, a, b, a / b, keep);
    return 0;
}
