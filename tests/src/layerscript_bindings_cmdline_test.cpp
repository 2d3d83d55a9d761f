// A layer script that moves its vector layer through the bound channels drives the command-line
// render: the frames, read back by ImageMagick, show the layer where the script put it, on one
// render thread and on several.
#include "scene_text.h"
#include "tests/common/run_tool.h"
#include "velmora_run.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sched.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace layerscript_bindings_cmdline_test {

namespace {

using velmoratest::Result;
using velmoratest::Sandbox;

constexpr int kWidth = 41;
constexpr int kHeight = 30;

// The left-most column holding a pixel of the square's red fill, -1 for none; ImageMagick decodes
// the file.
int LeftmostRed(const Sandbox& box, const std::string& png)
{
    const std::string raw = box.File(png + ".rgb");
    const testtools::ToolResult r =
        testtools::RunTool({"convert", box.File(png), "-depth", "8", "RGB:" + raw});
    EXPECT_EQ(r.status, 0) << r.out;
    std::ifstream in(raw, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string pixels = bytes.str();
    if (pixels.size() != static_cast<size_t>(kWidth * kHeight * 3))
        return -2;
    int left = -1;
    for (int y = 0; y < kHeight; y++) {
        for (int x = 0; x < kWidth; x++) {
            const unsigned char* p =
                reinterpret_cast<const unsigned char*>(pixels.data()) + (y * kWidth + x) * 3;
            if (p[0] > 150 && p[1] < 90 && p[2] < 90 && (left < 0 || x < left))
                left = x;
        }
    }
    return left;
}

Result Render(const Sandbox& box, bool oneProcessor)
{
    cpu_set_t saved;
    sched_getaffinity(0, sizeof saved, &saved);
    if (oneProcessor) {
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &saved)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        sched_setaffinity(0, sizeof one, &one);
    }
    const Result result = box.Run({"-r", "doc.vlmr", "-f", "png", "-start", "1", "-end", "10"});
    sched_setaffinity(0, sizeof saved, &saved);
    return result;
}

// The document keys the square from x -0.5 to 0.5; the script overrides the current translation
// with x = frame / 10 (document units: 2 over the frame height, so 15 pixels each).
TEST(LayerScriptBindings, TheScriptPlacesItsVectorLayer)
{
    if (!testtools::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed (tools/install-deps installs it)";
    Sandbox box;
    box.Write("move.lua",
              "function LayerScript(si)\n"
              "    local layer = si:LayerAsVector(si.layer)\n"
              "    layer.fTranslation.value.x = si.frame / 10\n"
              "end\n");
    std::string scene = velmoratest::SceneText(kWidth, kHeight, 1, 10);
    const std::string name = "\tname \"Box\"\n";
    scene.replace(scene.find(name), name.size(), name + "\tlayer_script \"" + box.File("move.lua") + "\"\n");
    box.Write("doc.vlmr", scene);

    for (bool oneProcessor : {true, false}) {
        SCOPED_TRACE(oneProcessor ? "one thread" : "up to four threads");
        const Result r = Render(box, oneProcessor);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        for (int frame : {1, 10}) {
            // Left edge of the square: the centre column 20.5, less half a side, plus the move.
            const double edge = 20.5 - 7.5 + 15.0 * frame / 10.0;
            char png[32];
            snprintf(png, sizeof png, "doc%05d.png", frame);
            EXPECT_NEAR(LeftmostRed(box, png), edge, 1.0) << png;
        }
    }
}

// A layer script that places its layer by math.random renders each frame the same in every run, on
// one render thread and on several: its numbers come from the layer and the frame, not from the
// process's generator (seeded by the clock and drawn by whichever thread ran first); they still
// differ from frame to frame.
TEST(LayerScriptBindings, TheScriptsRandomNumbersAreTheFramesOwn)
{
    if (!testtools::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed (tools/install-deps installs it)";
    Sandbox box;
    box.Write("jitter.lua",
              "function LayerScript(si)\n"
              "    local layer = si:LayerAsVector(si.layer)\n"
              "    layer.fTranslation.value.x = math.random() - 0.5\n"
              "end\n");
    std::string scene = velmoratest::SceneText(kWidth, kHeight, 1, 10);
    const std::string name = "\tname \"Box\"\n";
    scene.replace(scene.find(name), name.size(),
                  name + "\tlayer_script \"" + box.File("jitter.lua") + "\"\n");
    box.Write("doc.vlmr", scene);

    std::vector<std::string> first;
    std::vector<int> edges;
    for (int run = 0; run < 4; ++run) {
        const bool oneProcessor = run % 2 == 0;
        SCOPED_TRACE(std::string(oneProcessor ? "one thread" : "up to four threads") + ", run " +
                     std::to_string(run / 2 + 1));
        const Result r = Render(box, oneProcessor);
        ASSERT_EQ(r.status, 0) << r.err;
        for (int frame = 1; frame <= 10; ++frame) {
            char png[32];
            snprintf(png, sizeof png, "doc%05d.png", frame);
            const std::string bytes = box.Read(png);
            if (run == 0) {
                first.push_back(bytes);
                edges.push_back(LeftmostRed(box, png));
            } else {
                EXPECT_TRUE(bytes == first[static_cast<size_t>(frame - 1)])
                    << png << " differs from the first run's";
            }
        }
    }
    EXPECT_GT(std::set<int>(edges.begin(), edges.end()).size(), 2u) << "the numbers change with the frame";
}

// A layer script's range message and result reach standard error during a command-line render
// (print itself writes nothing for nil, so the script prints the result's text).
TEST(LayerScriptBindings, TheDocumentsRangeMessageReachesStandardError)
{
    Sandbox box;
    box.Write("probe.lua",
              "function LayerScript(si)\n"
              "    print(tostring(si.document:Layer(-1)))\n"
              "end\n");
    std::string scene = velmoratest::SceneText(kWidth, kHeight, 1, 2);
    const std::string name = "\tname \"Box\"\n";
    scene.replace(scene.find(name), name.size(), name + "\tlayer_script \"" + box.File("probe.lua") + "\"\n");
    box.Write("doc.vlmr", scene);
    const Result r = box.Run({"-r", "doc.vlmr", "-f", "png", "-start", "1", "-end", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string pair = "QuroDoc:Layer - out of range\nnil\n";
    EXPECT_NE(r.err.find(pair), std::string::npos) << r.err;
    // Every line is one of the two.
    std::istringstream lines(r.err);
    std::string line;
    while (std::getline(lines, line))
        EXPECT_TRUE(line == "QuroDoc:Layer - out of range" || line == "nil") << line;
}

}  // namespace

}  // namespace layerscript_bindings_cmdline_test
