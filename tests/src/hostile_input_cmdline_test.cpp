// Files a stranger could send, rendered by the command line: each ends in seconds with a clear
// message and the program alive to say it, whatever the file claims.
#include "image_document.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/particlelayer.h"
#include "lib_quro/qurodoc.h"
#include "scene_text.h"
#include "tests/common/address_sanitizer.h"
#include "tests/common/run_tool.h"
#include "tests/common/tree_paths.h"
#include "velmora_run.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using velmoratest::Result;
using velmoratest::Sandbox;
namespace fs = std::filesystem;

// The processor time a hostile document may cost: what a busy machine does to the clock does not
// count, the work the document asks for does. The dearest case, the movie frame claiming
// 26509 x 6708 pixels, takes under 2 s.
constexpr double kLimitCpuSeconds = 20.0;

// Three nested particle layers of `count` particles each, with a square inside, as saved text.
std::string NestedParticles(const std::vector<int>& counts)
{
    QuroDoc doc;
    ParticleLayer* outer = new ParticleLayer;
    doc.AddLayer(outer, true);
    ParticleLayer* layer = outer;
    for (size_t i = 0; i + 1 < counts.size(); i++) {
        auto* inner = new ParticleLayer;
        layer->AddLayer(inner, true);
        layer = inner;
    }
    auto* shape = new MeshLayer;
    RV_Vector2 a(0.0f, 0.0f);
    shape->Mesh()->AddPoint(a, -1, 0);
    shape->Mesh()->AppendPoint(RV_Vector2(0.1f, 0.1f), 0);
    layer->AddLayer(shape, true);
    RV_MemStream stream;
    stream.OpenWrite();
    doc.Save(&stream, nullptr);
    std::string text(stream.RawData(), static_cast<size_t>(stream.FileSize()));
    // The counts go into the text: the setters hold them to what the nesting allows.
    size_t at = 0;
    for (int count : counts) {
        at = text.find("num_particles 100", at);
        text.replace(at, 17, "num_particles " + std::to_string(count));
        at += 14;
    }
    return text;
}

void PutBigEndian(std::string* bytes, size_t at, uint32_t value, int size)
{
    for (int i = 0; i < size; i++)
        (*bytes)[at + i] = static_cast<char>(value >> (8 * (size - 1 - i)));
}

struct Hostile {
    std::string name;
    std::string document;           // the text rendered
    std::vector<std::string> said;  // on standard error, each
    bool fails;                     // exit status 1, else 0
    std::string namedOnce = {};     // when set: the one line of standard error names it
};

}  // namespace

TEST(HostileInputRender, EachEndsWithLittleWorkAndAClearMessage)
{
    Sandbox box;
    std::vector<Hostile> cases = {
        {"three nested particle layers of 1024",
         NestedParticles({1024, 1024, 1024}),
         {"The particle layer '"},
         true},
        {"four nested particle layers of 64", NestedParticles({64, 64, 64, 64}), {"1048576 particles"}, true},
        {"a garbage header",
         std::string("\x01\x02GIF89a\x7f\xff\xfe") + std::string(200, 'Z') + "\nversion 31\n",
         {"Bad file header: ??GIF89a???ZZZZ", "..."},
         true},
    };
    const std::string whole = velmoratest::SceneText(41, 30, 1, 2);
    std::string eleven = whole.substr(0, whole.find("layer_type 1"));
    const std::string layer = whole.substr(whole.find("layer_type 1"));
    for (int i = 0; i < 11; i++)
        eleven += layer;
    for (int percent : {10, 30, 50, 73, 90})
        cases.push_back({"the document cut at " + std::to_string(percent) + " %",
                         eleven.substr(0, eleven.size() * percent / 100),
                         {"Error loading document"},
                         true});

    // Movies whose container, or whose one frame, claims 26509 x 6708 pixels of 16 x 16.
    if (testtools::HaveTool("ffmpeg")) {
        const std::string movie = box.File("small.mov");
        const testtools::ToolResult made =
            testtools::RunTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=red:s=16x16:d=0.2",
                                "-c:v", "png", "-f", "mov", movie});
        ASSERT_EQ(made.status, 0) << made.out;
        const std::string bytes = box.Read("small.mov");
        std::string container = bytes;
        const size_t entry = container.find("png ");
        ASSERT_NE(entry, std::string::npos);
        PutBigEndian(&container, entry + 28, 26509, 2);
        PutBigEndian(&container, entry + 30, 6708, 2);
        std::string frame = bytes;
        const size_t header = frame.find("IHDR");
        ASSERT_NE(header, std::string::npos);
        PutBigEndian(&frame, header + 4, 26509, 4);
        PutBigEndian(&frame, header + 8, 6708, 4);
        std::ofstream(box.File("container.mov"), std::ios::binary) << container;
        std::ofstream(box.File("frame.mov"), std::ios::binary) << frame;
        // Named once for the run, with the movie reader's reason; it was named three times.
        cases.push_back({"a movie header claiming 26509 x 6708",
                         velmoratest::ImageDocument({box.File("container.mov")}),
                         {"26509 x 6708 pixels"},
                         false,
                         box.File("container.mov")});
        cases.push_back({"a movie frame claiming 26509 x 6708",
                         velmoratest::ImageDocument({box.File("frame.mov")}),
                         {},
                         false});
    } else {
        std::printf("ffmpeg is not installed: the movie cases are left out\n");
    }

    fs::create_directories(box.File("out"));
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(box.File("doc.vlmr"), std::ios::binary) << c.document;
        const Result r =
            box.Run({"-r", "-f", "png", "-start", "1", "-end", "2", "-o", "out/h.png", "doc.vlmr"});
        EXPECT_LT(r.cpuSeconds, kLimitCpuSeconds);
        EXPECT_EQ(r.status, c.fails ? 1 : 0) << r.err;
        for (const std::string& said : c.said)
            EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
        if (!c.namedOnce.empty()) {
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
            EXPECT_NE(r.err.find(c.namedOnce), std::string::npos) << r.err;
        }
    }
}

namespace {

// A render of one small frame takes a fraction of a second; the sanitizer's several times that.
#if defined(VELMORA_ADDRESS_SANITIZER)
constexpr double kAngleRenderGuardSeconds = 40;
#else
constexpr double kAngleRenderGuardSeconds = 10;
#endif

// The text of a file in the source tree.
std::string SourceText(const std::string& relative)
{
    std::ifstream in(treepaths::InSource(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// text with its first `was` (which it must hold) replaced.
std::string Replaced(std::string text, const std::string& was, const std::string& now)
{
    const size_t at = text.find(was);
    EXPECT_NE(at, std::string::npos) << was;
    if (at != std::string::npos)
        text.replace(at, was.size(), now);
    return text;
}

}  // namespace

// A far joint angle in a figure's scene, or a far IK angle key of a locked bone, renders its frame
// at once; one that is not a finite number is taken as 0 with a warning naming the scene's line (the
// figure engine's reader), or refuses the document, naming its line (the document's reader). Each
// render is ended after ten seconds (a hang guard: such an angle looped for ever, deaf to SIGTERM).
TEST(HostileInputRender, AFarOrNonFiniteAngleEndsAtOnceWithItsFrameOrAMessage)
{
    Sandbox box;
    const std::string humanoid = SourceText("share/velmora/3d/Runtime/scenes/Humanoid.ws3");
    const std::string firstAngles = "angles 80 30 330 280";
    const size_t at = humanoid.find(firstAngles);
    ASSERT_NE(at, std::string::npos);
    const int sceneLine = static_cast<int>(std::count(humanoid.begin(), humanoid.begin() + at, '\n')) + 1;
    box.Write("hum.vlmr", Replaced(SourceText("examples/figure.vlmr"), "\":Runtime:scenes:TestFigure.ws3\"",
                                   "\"h.ws3\""));
    // The arm example's bone of lines 228 and 236 locked, its IK angle key the row's.
    std::vector<std::string> arm;
    {
        std::istringstream lines(SourceText("examples/arm.vlmr"));
        for (std::string line; std::getline(lines, line);)
            arm.push_back(line);
    }
    ASSERT_GT(arm.size(), 236u);
    const size_t lockLine = 228, keyLine = 236;
    ASSERT_EQ(arm[lockLine - 1], "\t\t\t\t\t0 1 0.1 0.5 false");
    ASSERT_EQ(arm[keyLine - 1], "\t\t\t\t\t0 1 0.1 0.5 0");
    arm[lockLine - 1] = "\t\t\t\t\t0 1 0.1 0.5 true";
    const double guard = kAngleRenderGuardSeconds;
    for (const char* angle : {"1e30", "-1e30", "inf", "nan", "720.5"}) {
        const bool finite = std::string(angle) != "inf" && std::string(angle) != "nan";
        for (const bool joint : {true, false}) {
            SCOPED_TRACE(std::string(joint ? "the joint angle " : "the IK angle key ") + angle);
            std::string document = "hum.vlmr";
            if (joint) {
                box.Write("h.ws3",
                          Replaced(humanoid, firstAngles, std::string("angles 260 ") + angle + " 150 100"));
            } else {
                document = "arm.vlmr";
                std::string text;
                for (size_t i = 0; i < arm.size(); i++)
                    text +=
                        (i + 1 == keyLine ? "\t\t\t\t\t0 1 0.1 0.5 " + std::string(angle) : arm[i]) + "\n";
                box.Write(document, text);
            }
            fs::remove_all(box.File("out"));
            box.Mkdir("out");
            const RV_ProcessResult run =
                RV_Process::Run({treepaths::VelmoraExe(), "-r", "-f", "png", "-start", "1", "-end", "1", "-o",
                                 "out/f.png", document},
                                guard, box.ProcessOptions());
            ASSERT_EQ(run.outcome, RV_ProcessResult::kExited) << run.Describe("velmora");
            const std::string err = box.Read(".stderr");
            if (joint && !finite) {
                EXPECT_NE(err.find(box.File("h.ws3") + ", line " + std::to_string(sceneLine) +
                                   ": the joint angle " + angle + " is not a finite number; taken as 0."),
                          std::string::npos)
                    << err;
            }
            if (!joint && !finite) {
                EXPECT_EQ(run.status, 1);
                EXPECT_NE(err.find("Error loading document: A key's value at line " +
                                   std::to_string(keyLine) + " of " + box.File("arm.vlmr") + " is "),
                          std::string::npos)
                    << err;
                EXPECT_TRUE(box.Files("out").empty());
                continue;
            }
            EXPECT_EQ(run.status, 0) << err;
            int width = 0, height = 0;
            EXPECT_TRUE(velmoratest::PngSize(box.Read("out/f00001.png"), &width, &height) && width > 0)
                << "no frame";
            if (finite) {
                EXPECT_EQ(err.find("finite"), std::string::npos) << err;
            }
        }
    }
}
