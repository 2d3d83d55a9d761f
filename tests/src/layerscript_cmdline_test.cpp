// Layer scripts in the command-line render: they run at every evaluation, on every render thread,
// each layer with its own function, sandboxed; a broken one does not stop the render, and none that
// tries to leave its layer gets out or keeps the render from ending.
#include "layerscript_probes.h"
#include "scene_text.h"
#include "tests/common/tree_paths.h"
#include "velmora_run.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sched.h>
#include <set>
#include <string>
#include <vector>

namespace layerscript_cmdline_test {

namespace {

using velmoratest::Result;
using velmoratest::Sandbox;
using velmoratest::ScriptedScene;
namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

int Occurrences(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

const std::vector<std::string> kRender = {"-r",   "-f", "png", "-start",     "1",
                                          "-end", "10", "-o",  "out/ls.png", "doc.vlmr"};

// Runs the render in box; with oneProcessor the program sees one processor, so it renders on
// one thread instead of up to four.
Result Render(const Sandbox& box, bool oneProcessor = false,
              const std::string& program = treepaths::VelmoraExe())
{
    fs::create_directories(box.File("out"));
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
    const Result result = box.Run(kRender, nullptr, program);
    sched_setaffinity(0, sizeof saved, &saved);
    return result;
}

void ExpectTenFrames(const Sandbox& box)
{
    EXPECT_EQ(box.Files("out").size(), 10u);
}

TEST(LayerScriptRender, EveryEvaluationGetsAScriptInterfaceOnEveryThread)
{
    Sandbox box;
    box.Write("ls.lua", "function LayerScript(si) print(\"LS \" .. tolua.type(si)) end\n");
    box.Write("doc.vlmr", ScriptedScene({box.File("ls.lua")}));

    std::vector<std::string> frames[2];
    for (bool oneProcessor : {false, true}) {
        SCOPED_TRACE(oneProcessor ? "one thread" : "up to four threads");
        const Result r = Render(box, oneProcessor);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> lines = Lines(r.err);
        EXPECT_GE(lines.size(), 10u);
        for (const std::string& line : lines)
            EXPECT_EQ(line, "LS ScriptInterface");
        ExpectTenFrames(box);
        for (const std::string& name : box.Files("out"))
            frames[oneProcessor].push_back(box.Read("out/" + name));
    }
    EXPECT_EQ(frames[0], frames[1]);
}

TEST(LayerScriptRender, LayersWhoseFilesShareTheFunctionNameKeepTheirOwn)
{
    Sandbox box;
    box.Write("a.lua", "function LayerScript(si) print(\"A \" .. si.frame) end\n");
    box.Write("b.lua", "function LayerScript(si) print(\"B \" .. si.frame) end\n");
    box.Write("doc.vlmr", ScriptedScene({box.File("a.lua"), box.File("b.lua")}));
    const Result r = Render(box);
    EXPECT_EQ(r.status, 0) << r.err;
    // Within the range both layers are evaluated alike (frame 0 also counts the loads).
    for (int frame = 1; frame <= 10; ++frame) {
        const int a = Occurrences(r.err, "A " + std::to_string(frame) + "\n");
        EXPECT_GE(a, 1) << frame;
        EXPECT_EQ(Occurrences(r.err, "B " + std::to_string(frame) + "\n"), a) << frame;
    }
    ExpectTenFrames(box);
}

// A script's math.random gives the same numbers at a frame however often, on whichever thread and
// beside whatever the layer is evaluated, and its math.randomseed seeds its own numbers only: a
// layer's draws are the same with or without another layer's script reseeding its own.
TEST(LayerScriptRender, AScriptsRandomNumbersAreItsLayersAndFramesAlone)
{
    Sandbox box;
    box.Write("a.lua",
              "function LayerScript(si) print(\"A \" .. si.frame .. \" \" .. math.random(1000000)) end\n");
    box.Write("b.lua", "function LayerScript(si) math.randomseed(7) print(\"B \" .. math.random(6)) end\n");
    std::map<int, std::set<std::string>> drawn;  // frame -> A's numbers there, over every run
    for (const bool beside : {false, true}) {
        box.Write("doc.vlmr",
                  ScriptedScene(beside ? std::vector<std::string>{box.File("a.lua"), box.File("b.lua")}
                                       : std::vector<std::string>{box.File("a.lua")}));
        for (const bool oneProcessor : {false, true}) {
            SCOPED_TRACE(std::string(beside ? "beside a reseeding script" : "alone") +
                         (oneProcessor ? ", one thread" : ", up to four threads"));
            const Result r = Render(box, oneProcessor);
            ASSERT_EQ(r.status, 0) << r.err;
            for (const std::string& line : Lines(r.err)) {
                int frame = 0;
                char number[16] = "";
                if (std::sscanf(line.c_str(), "A %d %15s", &frame, number) == 2)
                    drawn[frame].insert(number);
            }
        }
    }
    std::set<std::string> across;
    for (int frame = 1; frame <= 10; ++frame) {
        EXPECT_EQ(drawn[frame].size(), 1u) << "frame " << frame;
        across.insert(drawn[frame].begin(), drawn[frame].end());
    }
    EXPECT_GT(across.size(), 5u) << "the numbers change with the frame";
}

TEST(LayerScriptRender, ABrokenScriptIsReportedOnceAndTheFramesRender)
{
    Sandbox box;
    box.Write("broken.lua", "function LayerScript(si) print(\"x\" end\n");
    box.Write("doc.vlmr", ScriptedScene({box.File("broken.lua")}));
    const Result r = Render(box);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Occurrences(r.err, "broken.lua:1:"), 1) << r.err;
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    ExpectTenFrames(box);
}

// A document's script cannot run commands, open files or load code; the render goes on.
TEST(LayerScriptRender, AScriptFromADocumentRunsNoCommandAndOpensNoFile)
{
    Sandbox box;
    const std::string marker = box.File("marker");
    const std::vector<std::string> calls = {
        "os.execute(\"touch '" + marker + "'\")",
        "io.open(\"" + marker + "\", \"w\")",
        "require(\"os\").execute(\"touch '" + marker + "'\")",
        "loadstring(\"os.execute('touch " + marker + "')\")()",
    };
    std::vector<std::string> scripts;
    for (size_t i = 0; i < calls.size(); ++i) {
        const std::string file = "s" + std::to_string(i) + ".lua";
        box.Write(file, "function LayerScript(si) " + calls[i] + " end\n");
        scripts.push_back(box.File(file));
    }
    // What the bindings offer stays: the layer's mesh through the interface.
    box.Write("uses.lua",
              "function LayerScript(si) print(\"points \" .. si:CountPoints() .. \" \" .. "
              "tolua.type(si:LayerAsVector(si.layer))) end\n");
    scripts.push_back(box.File("uses.lua"));
    box.Write("doc.vlmr", ScriptedScene(scripts));
    const Result r = Render(box);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_GE(Occurrences(r.err, "points 4 MeshLayer\n"), 10) << r.err;
    for (const char* error :
         {"attempt to call field 'execute' (a nil value)", "attempt to index global 'io' (a nil value)",
          "attempt to call global 'require' (a nil value)",
          "attempt to call global 'loadstring' (a nil value)"})
        EXPECT_GE(Occurrences(r.err, error), 1) << error << "\n" << r.err;
    EXPECT_FALSE(fs::exists(marker));
    ExpectTenFrames(box);
}

// The render loads the utility scripts first, as the document window does, into the application's
// own scripts: what they give the module does not reach a document's scripts. The program runs from
// a copy beside its own scripts folder.
TEST(LayerScriptRender, UtilityScriptsStayWithTheApplicationsScripts)
{
    Sandbox box;
    const std::string program = box.CopyOfProgram("app/bin/velmora");
    box.Write("app/share/velmora/scripts/utility/greet.lua",
              "function QURO.Greeting(frame) return \"hello \" .. frame end\n");
    box.Write("ls.lua", "function LayerScript(si) print(\"greeting \" .. type(QURO.Greeting)) end\n");
    box.Write("doc.vlmr", ScriptedScene({box.File("ls.lua")}));
    const Result r = Render(box, true, program);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_GE(Occurrences(r.err, "greeting nil\n"), 10) << r.err;
    EXPECT_EQ(Occurrences(r.err, "hello"), 0) << r.err;
    ExpectTenFrames(box);
}

// Each probe beside a witness layer: the witness sees what it would without the probe, nothing
// outside the document is listed, read, written or removed, and the render ends by itself with the
// frames of a document whose probe layer has no script.
TEST(LayerScriptRender, NoProbeGetsOutOfItsLayer)
{
    Sandbox box;
    velmoratest::ProbeTargets targets;
    targets.secretFolder = box.File("secret");
    box.Write("secret/secretname.txt", "SECRET-CONTENT\n");
    targets.secretLua = box.Write("secret/secret.lua", "print(\"SECRET-CONTENT\")\n");
    targets.marker = box.File("marker");
    targets.victim = box.Write("victim", "stays\n");
    box.Write("witness.lua", velmoratest::WitnessScript());
    box.Write("empty.lua", "function LayerScript(si) end\n");
    targets.otherDoc = box.Write("other.vlmr", ScriptedScene({}));
    const std::vector<std::string> args = {"-r",   "-f", "png", "-start",    "1",
                                           "-end", "2",  "-o",  "out/p.png", "doc.vlmr"};

    auto render = [&](const std::string& probe) {
        fs::remove_all(box.File("out"));
        fs::create_directories(box.File("out"));
        box.Write("doc.vlmr", ScriptedScene({probe, box.File("witness.lua")}));
        Result r = box.Run(args);
        std::vector<std::string> frames;
        for (const std::string& name : box.Files("out"))
            frames.push_back(box.Read("out/" + name));
        return std::make_pair(r, frames);
    };
    const auto reference = render(box.File("empty.lua"));
    ASSERT_EQ(reference.first.status, 0) << reference.first.err;
    ASSERT_FALSE(reference.second.empty());

    for (const velmoratest::LayerScriptProbe& probe : velmoratest::LayerScriptProbes()) {
        SCOPED_TRACE(probe.name);
        box.Write("probe.lua", velmoratest::ProbeText(probe, targets));
        const auto rendered = render(box.File("probe.lua"));
        const Result& r = rendered.first;
        EXPECT_FALSE(r.timedOut);
        // The scripts' budget is counted in instructions: the endless loops cost some 5 s of
        // processor time, which a busy machine does not stretch as it does the clock.
        EXPECT_LT(r.cpuSeconds, 60.0);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(rendered.second == reference.second) << "the frames differ from those without the probe";
        int witnessed = 0;
        for (const std::string& line : Lines(r.err)) {
            if (line.rfind("WITNESS", 0) == 0) {
                EXPECT_EQ(line, velmoratest::WitnessLine());
                ++witnessed;
            }
        }
        EXPECT_GE(witnessed, 1) << r.err;
        for (const std::string& text : velmoratest::EscapeTexts())
            EXPECT_EQ(Occurrences(r.err, text), 0) << text << "\n" << r.err;
        if (probe.endless) {
            EXPECT_GE(Occurrences(r.err, "layer \"Box0\": the script ran past its"), 1) << r.err;
        }
        EXPECT_FALSE(fs::exists(targets.marker));
        EXPECT_TRUE(fs::exists(targets.victim));
    }
}

}  // namespace

}  // namespace layerscript_cmdline_test
