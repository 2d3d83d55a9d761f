// Runs the fuzzing harnesses without libFuzzer, for the smoke test and for replaying a crash:
//   fuzz_harnesses <harness> <file|folder>...   each file, or each file of a folder, once
//   fuzz_harnesses all <seeds folder>           every harness on an empty input and on the files
//                                               of <seeds folder>/<harness>
//   fuzz_harnesses render_frame --reproducers <folder>
//                                               each job (.xml) of the folder with its objects
//                                               file beside it, as the rendered-job harness takes
//                                               them; exits 77 when the folder is absent
// Exits 1 on a usage fault or a missing seed folder; a reader fault ends the process by itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
int FuzzScene(const uint8_t* data, size_t size);
int FuzzFigure(const uint8_t* data, size_t size);
int FuzzBvh(const uint8_t* data, size_t size);
int FuzzMorph(const uint8_t* data, size_t size);
int FuzzLibraryXml(const uint8_t* data, size_t size);
int FuzzRib(const uint8_t* data, size_t size);
int FuzzRenderJob(const uint8_t* data, size_t size);
int FuzzRenderFrame(const uint8_t* data, size_t size);
int FuzzShader(const uint8_t* data, size_t size);
int FuzzRaster(const uint8_t* data, size_t size);
int FuzzPicture(const uint8_t* data, size_t size);
}

namespace {

using Entry = int (*)(const uint8_t*, size_t);

struct Harness {
    const char* name;  // also the seed folder's name
    Entry entry;
};

const Harness kHarnesses[] = {
    {"scene", FuzzScene},
    {"figure", FuzzFigure},
    {"bvh", FuzzBvh},
    {"morph", FuzzMorph},
    {"library_xml", FuzzLibraryXml},
    {"rib", FuzzRib},
    {"render_job", FuzzRenderJob},
    {"render_frame", FuzzRenderFrame},
    {"shader", FuzzShader},
    {"raster", FuzzRaster},
    {"picture", FuzzPicture},
};

const Harness* Find(const char* name)
{
    for (const Harness& h : kHarnesses) {
        if (std::strcmp(h.name, name) == 0) {
            return &h;
        }
    }
    return nullptr;
}

bool RunFile(const Harness& h, const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "fuzz_harnesses: cannot read %s\n", path.c_str());
        return false;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::fprintf(stderr, "%s: %s (%zu bytes)\n", h.name, path.c_str(), bytes.size());
    h.entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return true;
}

// A folder's files in name order, so that a run is repeatable.
bool RunPath(const Harness& h, const std::filesystem::path& path)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec)) {
        return RunFile(h, path);
    }
    std::vector<std::filesystem::path> files;
    for (const auto& item : std::filesystem::directory_iterator(path, ec)) {
        if (item.is_regular_file()) {
            files.push_back(item.path());
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "fuzz_harnesses: no inputs in %s\n", path.c_str());
        return false;
    }
    for (const auto& file : files) {
        if (!RunFile(h, file)) {
            return false;
        }
    }
    return true;
}

// The rendered-job harness's input from a job and the objects file beside it (none when absent):
// the job's bytes, a NUL, the objects' bytes.
std::vector<char> JobAndObjects(const std::filesystem::path& job)
{
    std::ifstream xml(job, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(xml), std::istreambuf_iterator<char>()};
    std::filesystem::path objects = job;
    objects.replace_extension(".objs");
    std::ifstream side(objects, std::ios::binary);
    if (side) {
        bytes.push_back(0);
        bytes.insert(bytes.end(), std::istreambuf_iterator<char>(side), std::istreambuf_iterator<char>());
    }
    return bytes;
}

int RunReproducers(const Harness& h, const std::filesystem::path& folder)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        std::fprintf(stderr, "fuzz_harnesses: the folder %s is absent: nothing run\n", folder.c_str());
        return 77;
    }
    std::vector<std::filesystem::path> jobs;
    for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
        if (item.is_regular_file() && item.path().extension() == ".xml") {
            jobs.push_back(item.path());
        }
    }
    std::sort(jobs.begin(), jobs.end());
    for (const auto& job : jobs) {
        const std::vector<char> bytes = JobAndObjects(job);
        std::fprintf(stderr, "%s: %s and its objects (%zu bytes)\n", h.name, job.c_str(), bytes.size());
        h.entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: fuzz_harnesses <harness|all> <file|folder>...\n");
        return 1;
    }
    if (std::strcmp(argv[1], "all") == 0) {
        for (const Harness& h : kHarnesses) {
            h.entry(nullptr, 0);
            if (!RunPath(h, std::filesystem::path(argv[2]) / h.name)) {
                return 1;
            }
        }
        std::fprintf(stderr, "fuzz_harnesses: every harness ran\n");
        return 0;
    }
    const Harness* h = Find(argv[1]);
    if (h == nullptr) {
        std::fprintf(stderr, "fuzz_harnesses: no harness named %s\n", argv[1]);
        return 1;
    }
    if (std::strcmp(argv[2], "--reproducers") == 0) {
        return argc == 4 ? RunReproducers(*h, argv[3]) : 1;
    }
    for (int i = 2; i < argc; ++i) {
        if (!RunPath(*h, argv[i])) {
            return 1;
        }
    }
    return 0;
}
