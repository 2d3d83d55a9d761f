// Files a stranger could send, rendered by the command line: each ends in seconds with a clear
// message and the program alive to say it, whatever the file claims.
#include "image_document.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/particlelayer.h"
#include "lib_quro/qurodoc.h"
#include "scene_text.h"
#include "tests/common/run_tool.h"
#include "velmora_run.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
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
