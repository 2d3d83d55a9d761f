// Pictures an image layer cannot read, rendered by the command line: each is named once per run with
// the reader's reason, on one render thread or several, and the render goes on without it; pictures
// that read well are never called unreadable.
#include "image_document.h"
#include "tests/common/bounded_child.h"
#include "tests/common/corpus.h"
#include "tests/common/run_tool.h"
#include "tests/lib_quro/image_test_util.h"
#include "velmora_run.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

using velmoratest::Result;
using velmoratest::Sandbox;
namespace fs = std::filesystem;

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        n++;
    return n;
}

// The standard-error line that names the picture, "" when none does.
std::string LineNaming(const std::string& err, const std::string& path)
{
    const size_t at = err.find("\"" + path + "\"");
    if (at == std::string::npos)
        return "";
    const size_t start = err.rfind('\n', at);
    const size_t end = err.find('\n', at);
    return err.substr(start == std::string::npos ? 0 : start + 1,
                      end == std::string::npos ? std::string::npos : end - start - 1);
}

// A two-frame PNG render of doc.vlmr (with the switches given) on every processor, and on one where
// taskset is there.
struct RenderRun {
    std::string name;
    Result result;
};

std::vector<RenderRun> RenderTwoFrames(const Sandbox& box, const std::vector<std::string>& switches = {})
{
    fs::create_directories(box.File("out"));
    std::vector<std::string> args = {"-r", "-f", "png", "-start", "1", "-end", "2", "-o", "out/p.png"};
    args.insert(args.end(), switches.begin(), switches.end());
    args.push_back("doc.vlmr");
    std::vector<RenderRun> runs;
    runs.push_back({"every processor", box.Run(args)});
    if (testtools::HaveTool("taskset")) {
        std::vector<std::string> pinned = {"-c", "0", treepaths::VelmoraExe()};
        pinned.insert(pinned.end(), args.begin(), args.end());
        runs.push_back({"one processor", box.Run(pinned, nullptr, "/usr/bin/taskset")});
    } else {
        std::printf("taskset is not installed: the one-processor render is left out\n");
    }
    return runs;
}

}  // namespace

TEST(PictureWarnings, EachUnreadablePictureIsNamedOnceWithItsReason)
{
    Sandbox box;
    // A whole layered PSD of our own, then the same file cut in its pixel data.
    std::ofstream(box.File("doc.vlmr"), std::ios::binary) << velmoratest::ImageDocument({});
    {
        fs::create_directories(box.File("psd"));
        const Result made =
            box.Run({"-r", "-f", "psd", "-start", "1", "-end", "1", "-o", "psd/whole.psd", "doc.vlmr"});
        ASSERT_EQ(made.status, 0) << made.err;
    }
    const std::string whole = box.Read("psd/whole00001.psd");
    ASSERT_GT(whole.size(), 200u);
    std::ofstream(box.File("cut.psd"), std::ios::binary) << whole.substr(0, whole.size() / 2);
    std::mt19937 random(218);
    std::string noise(4096, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    std::ofstream(box.File("noise.png"), std::ios::binary) << noise;

    struct Picture {
        std::string path;
        std::string reason;  // a part of the line's reason
    };
    const std::vector<Picture> pictures = {
        {box.File("cut.psd"), "damaged"},
        {box.File("noise.png"), "Not a PNG file"},
        {box.File("missing.png"), "No such file or directory"},
    };
    std::vector<std::string> paths;
    for (const Picture& p : pictures)
        paths.push_back(p.path);
    std::ofstream(box.File("doc.vlmr"), std::ios::binary) << velmoratest::ImageDocument(paths);

    for (const RenderRun& run : RenderTwoFrames(box)) {
        SCOPED_TRACE(run.name);
        EXPECT_EQ(run.result.status, 0) << run.result.err;
        EXPECT_EQ(box.Files("out"), (std::vector<std::string>{"p00001.png", "p00002.png"}));
        for (const Picture& p : pictures) {
            SCOPED_TRACE(p.path);
            EXPECT_EQ(Count(run.result.err, p.path), 1u) << run.result.err;
            const std::string line = LineNaming(run.result.err, p.path);
            EXPECT_NE(line.find("cannot be read"), std::string::npos) << line;
            EXPECT_NE(line.find(p.reason), std::string::npos) << line;
        }
        // The reader says its reason in the line that names the picture, not on a line of its own.
        EXPECT_EQ(Count(run.result.err, "libpng error"), 0u) << run.result.err;
    }
}

// The corpus's Photoshop files (colour modes, depths, blend modes, groups): every one whose merged
// picture is in the file reads, and none is called damaged. The one file written without its merged
// picture (an empty group; 1606 of the 40000 bytes its rows take) is named once, saying just that.
TEST(PictureWarnings, CorpusPhotoshopFilesReadAndNoneIsCalledDamaged)
{
    VELMORA_REQUIRE_CORPUS();
    Sandbox box;
    const std::string withoutMerged = "group-divider-blend-mode.psd";
    std::vector<std::string> paths;
    for (const auto& entry :
         fs::recursive_directory_iterator(velmoratest::CorpusRoot() + std::string("/psd"))) {
        if (entry.is_regular_file() && entry.path().extension() == ".psd")
            paths.push_back(fs::absolute(entry.path()).lexically_normal().string());
    }
    std::sort(paths.begin(), paths.end());
    ASSERT_GT(paths.size(), 50u);
    std::ofstream(box.File("doc.vlmr"), std::ios::binary) << velmoratest::ImageDocument(paths);
    // Which pictures read does not hang on the frame's size or smoothing: small and plain is quick
    // (a sanitizer build too).
    for (const RenderRun& run :
         RenderTwoFrames(box, {"-halfsize", "yes", "-aa", "no", "-extrasmooth", "no"})) {
        SCOPED_TRACE(run.name);
        EXPECT_EQ(run.result.status, 0) << run.result.err;
        EXPECT_EQ(Count(run.result.err, "damaged"), 0u) << run.result.err;
        for (const std::string& path : paths) {
            const bool refused = fs::path(path).filename() == withoutMerged;
            EXPECT_EQ(Count(run.result.err, "\"" + path + "\""), refused ? 1u : 0u) << path << "\n"
                                                                                    << run.result.err;
            if (refused) {
                EXPECT_NE(LineNaming(run.result.err, path).find("written without one"), std::string::npos)
                    << run.result.err;
            }
        }
    }
}

// A picture that memory cannot hold is no damaged file: the render went on without it ("out of
// memory; it is left out", exit 0), and the frame's supersampling image or the movie's bitmap that
// memory could not hold left the picture out, or coarser, without a word. At each address limit
// the render now ends whole, its file as without a limit, or fails with exit 1 naming memory and
// leaves no file.
TEST(PictureWarnings, APictureMemoryCannotHoldFailsTheRenderInsteadOfBeingLeftOut)
{
    if (!testtools::kAddressLimitApplies)
        GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: no limit applies";
    if (!testtools::HaveTool("prlimit"))
        GTEST_SKIP() << "prlimit is not installed";
    Sandbox box;
    // 36 MB of pixels from a small file.
    RV_ImageIo::InitImageLoader();
    ASSERT_TRUE(imagetest::WritePng(box.File("large.png"), 3000, 3000, [](int x, int y) {
        return imagetest::Argb(255, x % 256, y % 256, (x + y) % 256);
    }));
    std::ofstream(box.File("doc.vlmr"), std::ios::binary)
        << velmoratest::ImageDocument({box.File("large.png")});
    for (const char* format : {"png", "swf"}) {
        SCOPED_TRACE(format);
        const std::string name = std::string("p.") + format;
        const std::string whole = std::string("whole-") + format;
        fs::create_directories(box.File(whole));
        const Result unlimited =
            box.Run({"-r", "-f", format, "-end", "1", "-o", whole + "/" + name, "doc.vlmr"});
        ASSERT_EQ(unlimited.status, 0) << unlimited.err;
        const std::vector<std::string> files = box.Files(whole);
        ASSERT_EQ(files.size(), 1u);
        for (int mb = 56; mb <= 200; mb += 8) {
            SCOPED_TRACE(std::to_string(mb) + " MB");
            const std::string folder = std::string("at") + std::to_string(mb) + format;
            fs::create_directories(box.File(folder));
            const Result r =
                box.Run({"--as=" + std::to_string(static_cast<long>(mb) << 20), "--", VELMORA_RUN_PROGRAM,
                         "-r", "-f", format, "-end", "1", "-o", folder + "/" + name, "doc.vlmr"},
                        nullptr, "/usr/bin/prlimit");
            if (r.status == 0) {
                EXPECT_EQ(box.Files(folder), files) << r.err;
                EXPECT_TRUE(box.Read(folder + "/" + files[0]) == box.Read(whole + "/" + files[0]))
                    << "not the unlimited render's file";
                EXPECT_EQ(r.err.find("left out"), std::string::npos) << r.err;
                continue;
            }
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_TRUE(box.Files(folder).empty());
            // A render thread whose stack the limit leaves no room for is told so.
            EXPECT_TRUE(std::regex_search(
                r.err, std::regex("memory|A render thread could not be started", std::regex::icase)))
                << r.err;
        }
    }
}
