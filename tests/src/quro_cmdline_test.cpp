// The command-line render, driven through the built program: what it writes, how it names the
// files, and how it refuses.
#include "src/quro.h"

#include "lib_quro/audiolayer.h"
#include "lib_quro/qurodoc.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_filestream.h"
#include "rv_movieio/rv_movieio.h"
#include "rv_movieio/rv_moviereader.h"
#include "scene_text.h"
#include "tests/common/address_sanitizer.h"
#include "tests/common/locked_folder.h"
#include "tests/common/run_tool.h"
#include "tests/common/saved_environment.h"
#include "tests/common/tree_paths.h"
#include "tests/lib_quro/swf/swf_readback.h"
#include "tests/lib_quro/swf/swf_test_inputs.h"
#include "tests/rv_movieio/media_tools.h"
#include "velmora_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <regex>
#include <sched.h>
#include <set>
#include <sndfile.h>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

using velmoratest::PngSize;
using velmoratest::Result;
using velmoratest::Sandbox;
using velmoratest::SceneText;
namespace fs = std::filesystem;

using Names = std::vector<std::string>;

Names Numbered(const std::string& base, const std::vector<int>& frames, const std::string& extension)
{
    Names names;
    for (int f : frames) {
        char number[16];
        snprintf(number, sizeof number, "%05d", f);
        names.push_back(base + number + extension);
    }
    return names;
}

// The sandbox's files less the document itself.
Names Written(const Sandbox& box)
{
    Names names = box.Files();
    names.erase(std::remove(names.begin(), names.end(), "scene.vlmr"), names.end());
    return names;
}

TEST(CmdLineRender, PngForEveryFrameOfTheDocumentsRange)
{
    Sandbox box;
    box.Write("scene.vlmr", SceneText(64, 48, 1, 4));
    const Result r = box.Run({"-r", "scene.vlmr", "-f", "png"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Written(box), Numbered("scene", {1, 2, 3, 4}, ".png"));
    int width = 0;
    int height = 0;
    ASSERT_TRUE(PngSize(box.Read("scene00004.png"), &width, &height));
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);
}

// Options that choose the frames, the size and the names.
TEST(CmdLineRender, OptionsChooseFramesSizeAndNames)
{
    struct Case {
        const char* name;
        int first, last;                // the document's range
        std::vector<std::string> args;  // after "-r"
        Names files;
        int width, height;  // of the first PNG, 0 when not PNG
    };
    const std::vector<Case> cases = {
        {"start and end",
         1,
         10,
         {"-start", "3", "-end", "5", "-f", "png", "scene.vlmr"},
         Numbered("scene", {3, 4, 5}, ".png"),
         41,
         30},
        {"a start below 0 is the document's",
         2,
         5,
         {"-start", "-1", "-end", "3", "-f", "png", "scene.vlmr"},
         Numbered("scene", {2, 3}, ".png"),
         41,
         30},
        {"an end below 0 is the document's",
         2,
         4,
         {"-end", "-7", "-start", "3", "-f", "png", "scene.vlmr"},
         Numbered("scene", {3, 4}, ".png"),
         41,
         30},
        {"half size, words in any case",
         1,
         2,
         {"-f", "PNG", "-halfsize", "YES", "scene.vlmr"},
         Numbered("scene", {1, 2}, ".png"),
         20,
         15},
        {"half frame rate numbers 1 to 5",
         1,
         10,
         {"-halffps", "yes", "-f", "png", "scene.vlmr"},
         Numbered("scene", {1, 2, 3, 4, 5}, ".png"),
         41,
         30},
        {"default format is a movie", 1, 2, {"scene.vlmr"}, {"scene.mov"}, 0, 0},
        {"bmp", 1, 1, {"-f", "bmp", "scene.vlmr"}, Numbered("scene", {1}, ".bmp"), 0, 0},
        {"tga", 1, 1, {"-f", "tga", "scene.vlmr"}, Numbered("scene", {1}, ".tga"), 0, 0},
        {"psd", 1, 2, {"-f", "psd", "scene.vlmr"}, Numbered("scene", {1, 2}, ".psd"), 0, 0},
        {"-o names the sequence",
         1,
         2,
         {"-o", "Shot.png", "-f", "png", "scene.vlmr"},
         Numbered("Shot", {1, 2}, ".png"),
         41,
         30},
        {"-o naming another format takes the format's extension",
         1,
         1,
         {"-o", "frame.jpg", "-f", "png", "scene.vlmr"},
         Numbered("frame", {1}, ".png"),
         41,
         30},
        {"-o without an extension takes the format's",
         1,
         2,
         {"-o", "take", "-f", "png", "scene.vlmr"},
         Numbered("take", {1, 2}, ".png"),
         41,
         30},
        {"a second -r is ignored",
         1,
         1,
         {"-r", "-f", "png", "scene.vlmr"},
         Numbered("scene", {1}, ".png"),
         41,
         30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        box.Write("scene.vlmr", SceneText(41, 30, c.first, c.last));
        std::vector<std::string> args = {"-r"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = box.Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Written(box), c.files);
        if (c.width > 0 && !c.files.empty()) {
            int width = 0;
            int height = 0;
            ASSERT_TRUE(PngSize(box.Read(c.files[0]), &width, &height));
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
        }
    }
}

TEST(CmdLineRender, RefusalsSayWhyWriteNothingAndFail)
{
    struct Case {
        std::vector<std::string> args;  // after "-r"
        const char* message;            // the first line of standard error, past "velmora: "
    };
    const std::vector<Case> cases = {
        {{}, "No input file specified."},
        {{"-aa", "scene.vlmr"}, "-aa takes yes or no, not \"scene.vlmr\"."},
        {{"scene.vlmr", "other.vlmr"}, "one document at a time: other.vlmr follows scene.vlmr"},
        {{"Notes.TXT"}, "File could not be opened: Notes.TXT (No such file or directory)"},
        {{"-x", "scene.vlmr"}, "unknown option -x (velmora --help lists the options)"},
        {{"-f", "qt", "-o", "no/such/folder/x.mov", "scene.vlmr"},
         "Output could not be written: no/such/folder/x.mov (No such file or directory)"},
        {{"-f", "SWF", "-o", "no/such/folder/x.swf", "scene.vlmr"},
         "Output could not be written: no/such/folder/x.swf (the folder no/such/folder does not exist)"},
        {{"scene.vlmr", "-o"}, "No output path given after -o."},
        {{"missing.vlmr"}, "File could not be opened: missing.vlmr (No such file or directory)"},
        {{"broken.vlmr"}, "Error loading document: "},
        {{"cut.vlmr"},
         "Error loading document: The file ends before its end line: it may have been cut short."},
        {{"-f", "png", "-o", "no/such/folder/x.png", "scene.vlmr"},
         "Output could not be written: no/such/folder/x.png (the folder no/such/folder does not exist)"},
        {{"-f", "png", "-o", "scene.vlmr/x.png", "scene.vlmr"},
         "Output could not be written: scene.vlmr/x.png (scene.vlmr is not a folder)"},
        // A missing input is told as such, whatever the output's folder would say.
        {{"-f", "png", "-o", "no/such/folder/x.png", "missing.vlmr"},
         "File could not be opened: missing.vlmr (No such file or directory)"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        Sandbox box;
        box.Write("scene.vlmr", SceneText(16, 16, 1, 2));
        box.Write("broken.vlmr",
                  "application/x-vnd.rv_qurodoc\nversion 31\n### layers\nlayer_type "
                  "1\n{\n\tmesh\n\t[\n\t\tpoints 99\n");
        // Cut before its layer list: the end line its header declares is missing.
        box.Write("cut.vlmr",
                  "application/x-vnd.rv_qurodoc\nversion 31\n### ends with the line \"### end\"\n"
                  "\n### static values\ndimensions 16 16\n");
        std::vector<std::string> args = {"-r"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = box.Run(args);
        EXPECT_NE(r.status, 0);
        const std::string message = std::string("velmora: ") + c.message;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')).substr(0, message.size()), message) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(box.Files(), (Names{"broken.vlmr", "cut.vlmr", "scene.vlmr"}));
    }
}

// A render reads the settings and writes none, whether it renders or is refused: the settings
// file stays byte for byte (a window may save it while a long render runs), and a render with
// none makes none.
TEST(CmdLineRender, ARenderWritesNoSettings)
{
    const std::string settings =
        "\"QuroVersion\"\t\"2109\"\n\"Locale\"\t\"DE\"\n\"SomeWindow\"\t\"kept as the window saved it\"\n";
    const std::vector<std::vector<std::string>> runs = {
        {"-r", "-f", "png", "scene.vlmr"}, {"-r", "-x", "scene.vlmr"}, {"-r", "missing.vlmr"}};
    for (const auto& args : runs) {
        SCOPED_TRACE(args[1]);
        for (const bool present : {true, false}) {
            Sandbox box;
            box.Write("scene.vlmr", SceneText(16, 16, 1, 1));
            if (present)
                box.Write(box.PrefsFile(), settings);
            const Result r = box.Run(args);
            EXPECT_EQ(r.status, args[1] == "-f" ? 0 : args[1] == "-x" ? 2 : 1) << r.err;
            if (present) {
                EXPECT_EQ(box.Read(box.PrefsFile()), settings);
            } else {
                EXPECT_FALSE(TempFolder::Exists(box.File(box.PrefsFile())));
            }
            // Nor any other settings file, the application-wide one among them.
            for (const auto& entry : fs::recursive_directory_iterator(box.Path())) {
                const std::string name = entry.path().filename().string();
                if (name.size() > 9 && name.compare(name.size() - 9, 9, ".settings") == 0) {
                    EXPECT_EQ(entry.path().string(), box.File(box.PrefsFile())) << "written";
                }
            }
        }
    }
}

// A render writes its frames and nothing else into the user's folders: no folder for the settings it
// does not save, nor for the figure engine's preferences it only reads, whether the configuration
// folder is there or not.
TEST(CmdLineRender, ARenderMakesNoFolderForWhatItOnlyReads)
{
    const std::string walk = treepaths::InSource("examples/walk.vlmr");
    ASSERT_TRUE(fs::exists(walk)) << walk;
    for (const std::string& document : {std::string("scene.vlmr"), walk}) {
        for (const bool configThere : {true, false}) {
            SCOPED_TRACE(document + (configThere ? ", the configuration folder there" : ", none"));
            Sandbox box;
            box.Write("scene.vlmr", SceneText(16, 16, 1, 1));
            if (configThere)
                box.Mkdir("config");
            const Result r = box.Run(
                {"-r", "-f", "png", "-start", "1", "-end", "1", "-halfsize", "yes", "-o", "f.png", document});
            ASSERT_EQ(r.status, 0) << r.err;
            Names made;
            for (const auto& entry : fs::recursive_directory_iterator(box.Path()))
                made.push_back(fs::relative(entry.path(), box.Path()).string());
            std::sort(made.begin(), made.end());
            Names expected = {"f00001.png", "run", "scene.vlmr"};  // run: the sandbox's runtime folder
            if (configThere)
                expected.insert(expected.begin(), "config");
            EXPECT_EQ(made, expected);
        }
    }
}

// The command line read as shell tools read theirs: "--" ends the options, "--help" answers
// anywhere before it, an unknown option, "-" or a reversed range is refused with exit status 2 (the
// window never opening), and a document is known by its first line, whatever its name.
TEST(CmdLineRender, ArgumentsAreReadAsShellToolsReadThem)
{
    // Standard input is never read for a document: "-" names none (a file named "-" is "./-").
    const char* const kNoStandardInput =
        "velmora: - would read the document from standard input, which is not read: name the document's "
        "file (./- for a file named -)";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* err;  // the first line of standard error ("" none)
        const char* out;  // the start of standard output
        Names files;      // written beside the fixtures
    };
    const std::vector<Case> cases = {
        {"-- ends the options",
         {"-r", "-f", "png", "-o", "a.png", "--", "-dash.vlmr"},
         0,
         "",
         "",
         Numbered("a", {1, 2}, ".png")},
        {"a start after the end",
         {"-r", "-start", "5", "-end", "2", "-f", "png", "scene.vlmr"},
         2,
         "velmora: the range starts at frame 5 (-start) after it ends at frame 2 (-end): no frame to render",
         "",
         {}},
        {"a start past the document's end",
         {"-r", "-start", "9", "-f", "png", "scene.vlmr"},
         2,
         "velmora: the range starts at frame 9 (-start) after it ends at frame 2 (the document's end): no "
         "frame "
         "to render",
         "",
         {}},
        {"an unknown long option, no window",
         {"--bogus"},
         2,
         "velmora: unknown option --bogus (velmora --help lists the options)",
         "",
         {}},
        {"an unknown short option, no window",
         {"-x", "scene.vlmr"},
         2,
         "velmora: unknown option -x (velmora --help lists the options)",
         "",
         {}},
        {"two documents for one window",
         {"scene.vlmr", "b.txt"},
         2,
         "velmora: one document at a time: b.txt follows scene.vlmr; none was opened",
         "",
         {}},
        {"--help after -r", {"-r", "--help"}, 0, "", "Usage: velmora [document.vlmr]\n", {}},
        {"-h after the document",
         {"-r", "-f", "png", "scene.vlmr", "-h"},
         0,
         "",
         "Usage: velmora [document.vlmr]\n",
         {}},
        {"--help after -- names a document",
         {"-r", "-f", "png", "--", "--help"},
         1,
         "velmora: File could not be opened: --help (No such file or directory)",
         "",
         {}},
        {"- as the document", {"-r", "-f", "png", "-"}, 2, kNoStandardInput, "", {}},
        {"- after --", {"-r", "-f", "png", "--", "-"}, 2, kNoStandardInput, "", {}},
        {"- for the window", {"-"}, 2, kNoStandardInput, "", {}},
        {"a file named - by its path", {"-r", "-f", "png", "./-"}, 0, "", "", Numbered("-", {1, 2}, ".png")},
        {"a document named .txt", {"-r", "-f", "png", "b.txt"}, 0, "", "", Numbered("b", {1, 2}, ".png")},
        {"a document without an extension",
         {"-r", "-f", "png", "plain"},
         0,
         "",
         "",
         Numbered("plain", {1, 2}, ".png")},
        {"a text file",
         {"-r", "-f", "png", "notes.txt"},
         1,
         "velmora: notes.txt is not a Velmora document (its first line is not "
         "\"application/x-vnd.rv_qurodoc\")",
         "",
         {}},
        {"a folder",
         {"-r", "-f", "png", "folder"},
         1,
         "velmora: File could not be opened: folder (Is a directory)",
         "",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        const std::string document = SceneText(16, 16, 1, 2);
        const Names fixtures = {"-", "-dash.vlmr", "b.txt", "notes.txt", "plain", "scene.vlmr"};
        for (const std::string& name : fixtures)
            box.Write(name, name == "notes.txt" ? std::string("A list of shots\n") : document);
        box.Mkdir("folder");
        const Result r = box.Run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err);
        EXPECT_EQ(r.out.substr(0, std::string(c.out).size()), c.out);
        Names written = box.Files();
        for (const std::string& name : fixtures)
            written.erase(std::remove(written.begin(), written.end(), name), written.end());
        EXPECT_EQ(written, c.files);
    }
}

// "-f qt" writes one movie of the document's size and frames, whatever the processors: one
// processor renders on the calling thread, more on worker threads through temporary PNG frames.
TEST(CmdLineRender, MovieOfTheDocumentWithAnyWorkerCount)
{
    if (!mediatest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe is not installed (tools/install-deps)";
    ASSERT_EQ(RV_InitQuickTime(), 0);
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<std::vector<uint8_t>> movies[2];
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run == 0 ? "one processor" : "all processors");
        Sandbox box;
        box.Write("scene.vlmr", SceneText(64, 48, 1, 4));
        // 'png ' keeps the frames exact, so that the two renders compare byte for byte.
        box.Write(box.PrefsFile(), "\"QuroVersion\"\t\"2109\"\n\"qtCodec\"\t\"1886283552\"\n");
        if (run == 0) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(sched_getcpu(), &one);
            ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);  // the program inherits it
        }
        const Result r = box.Run({"-r", "-f", "qt", "-o", "x.mov", "scene.vlmr"});
        sched_setaffinity(0, sizeof all, &all);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(Written(box), Names{"x.mov"});
        EXPECT_EQ(
            mediatest::Probe(box.File("x.mov"), "v:0", "stream=codec_name,width,height,nb_read_frames", true),
            "png\n64\n48\n4");
        RV_MovieReader reader;
        ASSERT_TRUE(reader.Open(box.File("x.mov").c_str()));
        RV_BaseImage frame;
        ASSERT_EQ(frame.Initialize(64, 48, 32), 0);
        for (int f = 0; f < reader.GetNumFrames(); f++) {
            reader.ReadFrame(f, const_cast<RV_image*>(frame.Image()));
            movies[run].emplace_back(frame.Bits(), frame.Bits() + frame.RowBytes() * 48);
        }
    }
    ASSERT_EQ(movies[0].size(), 4u);
    ASSERT_EQ(movies[1].size(), 4u);
    for (int f = 0; f < 4; f++)
        EXPECT_TRUE(movies[0][f] == movies[1][f]) << "frame " << f;
}

// A frame file that cannot be written fails the render even though the folder takes files.
TEST(CmdLineRender, AFrameThatCannotBeSavedFails)
{
    Sandbox box;
    box.Write("scene.vlmr", SceneText(16, 16, 1, 2));
    fs::create_directory(box.File("scene00002.png"));
    const Result r = box.Run({"-r", "-f", "png", "scene.vlmr"});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.err, "velmora: Output could not be written: scene00002.png (Is a directory)\n");
}

// Memory that runs short in a frame fails the render: under ulimit -v 100 to 120 MB the walk
// example once exited 0 with 32 frames of the empty room (its figure's depth buffer or
// supersampling image could not be had and was silently left out). At each address limit the
// render now either ends whole, every frame as without a limit, or fails with exit 1 and a message
// naming memory, every frame it wrote as without a limit and none for the frame that failed.
TEST(CmdLineRender, MemoryShortInAFrameFailsTheRender)
{
#if defined(VELMORA_ADDRESS_SANITIZER)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: no limit applies";
#endif
    SKIP_WITHOUT_TOOL("prlimit");
    const std::string document = treepaths::InSource("examples/walk.vlmr");
    ASSERT_TRUE(fs::exists(document)) << document;
    Sandbox box;
    fs::create_directory(box.File("whole"));
    const Result whole = box.Run({"-r", document, "-f", "png", "-o", "whole/walk.png"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const Names frames = box.Files("whole");
    ASSERT_EQ(frames.size(), 32u);
    for (const int mb : {90, 100, 110, 120, 130}) {
        SCOPED_TRACE(std::to_string(mb) + " MB");
        const std::string folder = "at" + std::to_string(mb);
        fs::create_directory(box.File(folder));
        const std::string limit = "--as=" + std::to_string(static_cast<long>(mb) << 20);
        const Result r = box.Run(
            {limit, "--", VELMORA_RUN_PROGRAM, "-r", document, "-f", "png", "-o", folder + "/walk.png"},
            nullptr, "/usr/bin/prlimit");
        const Names written = box.Files(folder);
        for (const std::string& name : written)
            EXPECT_EQ(box.Read(folder + "/" + name), box.Read("whole/" + name)) << name;
        if (r.status == 0) {
            EXPECT_EQ(written, frames);
            continue;
        }
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_LT(written.size(), frames.size());
        EXPECT_TRUE(std::regex_search(r.err, std::regex("memory", std::regex::icase))) << r.err;
    }
}

// The frame image that memory cannot hold is told as memory: the render once blamed the document,
// "Error loading document: the frame size 480 x 270 cannot be rendered", for a frame of any size.
TEST(CmdLineRender, AFrameImageMemoryCannotHoldIsToldAsMemory)
{
#if defined(VELMORA_ADDRESS_SANITIZER)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: no limit applies";
#endif
    SKIP_WITHOUT_TOOL("prlimit");
    Sandbox box;
    box.Write("wide.vlmr", SceneText(30000, 30000, 1, 1));  // 3.6 GB of pixels
    const Result r = box.Run({"--as=" + std::to_string(1L << 30), "--", VELMORA_RUN_PROGRAM, "-r",
                              "wide.vlmr", "-f", "png", "-o", "wide.png"},
                             nullptr, "/usr/bin/prlimit");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "velmora: Render failed: out of memory for a frame of 30000 x 30000\n");
    EXPECT_EQ(box.Files(), Names{"wide.vlmr"});
}

// A PSD frame whose layer image or merged image memory could not hold was written all the same,
// exit 0 and no word: the layer drawn into the frame but left out of the file, or the merged
// picture that viewers show left white; a layer whose effects' buffer memory could not hold was
// drawn without its effects (here its opacity). At each address limit the render now ends whole,
// every file as without a limit, or fails with exit 1 naming memory; a frame it did not finish
// keeps the older file of its name, and nothing is left beside them.
TEST(CmdLineRender, APsdFrameMemoryCannotHoldFailsTheRender)
{
#if defined(VELMORA_ADDRESS_SANITIZER)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: no limit applies";
#endif
    SKIP_WITHOUT_TOOL("prlimit");
    // 24 MB a frame image: the limits below leave room for some of the frame's images, not all.
    const std::string plain = SceneText(3000, 2000, 1, 1);
    const std::string name = "\tname \"Box\"\n";
    ASSERT_NE(plain.find(name), std::string::npos);
    std::string faded = plain;
    faded.insert(faded.find(name) + name.size(), "\talpha\n\t[\n\t\tkeys 1\n\t\t\t0 1 0.1 0.5 0.6\n\t]\n");
    const std::vector<std::pair<std::string, std::string>> documents = {{"a plain layer", plain},
                                                                        {"a faded layer", faded}};
    for (const auto& [layer, document] : documents) {
        SCOPED_TRACE(layer);
        Sandbox box;
        box.Write("scene.vlmr", document);
        fs::create_directory(box.File("whole"));
        const Result whole = box.Run({"-r", "scene.vlmr", "-f", "psd", "-o", "whole/p.psd"});
        ASSERT_EQ(whole.status, 0) << whole.err;
        const Names frames = box.Files("whole");
        ASSERT_EQ(frames, Numbered("p", {1}, ".psd"));
        for (int mb = 160; mb <= 250; mb += 2) {
            SCOPED_TRACE(std::to_string(mb) + " MB");
            const std::string folder = "at" + std::to_string(mb);
            fs::create_directory(box.File(folder));
            for (const std::string& frame : frames)
                box.Write(folder + "/" + frame, "older " + frame);
            const std::string limit = "--as=" + std::to_string(static_cast<long>(mb) << 20);
            const Result r = box.Run(
                {limit, "--", VELMORA_RUN_PROGRAM, "-r", "scene.vlmr", "-f", "psd", "-o", folder + "/p.psd"},
                nullptr, "/usr/bin/prlimit");
            EXPECT_EQ(box.Files(folder), frames);
            int kept = 0;
            for (const std::string& frame : frames) {
                const std::string bytes = box.Read(folder + "/" + frame);
                kept += bytes == "older " + frame;
                EXPECT_TRUE(bytes == "older " + frame || bytes == box.Read("whole/" + frame))
                    << frame << ": neither the older file nor the unlimited render's";
            }
            if (r.status == 0) {
                EXPECT_EQ(kept, 0) << r.err;
                continue;
            }
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_GT(kept, 0);
            EXPECT_TRUE(std::regex_search(
                r.err, std::regex("memory|A render thread could not be started", std::regex::icase)))
                << r.err;
        }
    }
}

// An unknown format word is no failure: the format stays as it was, and one line says so.
TEST(CmdLineRender, AnUnknownFormatWordKeepsTheFormatWithOneWarning)
{
    struct Case {
        std::vector<std::string> args;  // after "-r"
        Names files;
        const char* warning;
    };
    const std::vector<Case> cases = {
        {{"-f", "gif", "scene.vlmr"},
         Names{"scene.mov"},
         "velmora: warning: unknown output format \"gif\", writing qt (use jpeg, png, bmp, tga, psd, qt or "
         "swf).\n"},
        {{"-f", "bmp", "-f", "gif", "scene.vlmr"},
         Numbered("scene", {1, 2}, ".bmp"),
         "velmora: warning: unknown output format \"gif\", writing bmp (use jpeg, png, bmp, tga, psd, qt or "
         "swf).\n"},
        {{"-f", "png", "-f", "WebP", "scene.vlmr"},
         Numbered("scene", {1, 2}, ".png"),
         "velmora: warning: unknown output format \"webp\", writing png (use jpeg, png, bmp, tga, psd, qt or "
         "swf).\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        Sandbox box;
        box.Write("scene.vlmr", SceneText(16, 16, 1, 2));
        std::vector<std::string> args = {"-r"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = box.Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, c.warning);
        EXPECT_EQ(Written(box), c.files);
    }
}

// Lines of a text, without their line breaks.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t stop = text.find('\n', at);
        lines.push_back(text.substr(at, stop - at));
        at = stop == std::string::npos ? text.size() : stop + 1;
    }
    return lines;
}

// Pins the calling thread, and so the programs it starts, to one processor: the command line then
// renders with the single-threaded manager.
class OneProcessor {
public:
    OneProcessor()
    {
        fPinned = sched_getaffinity(0, sizeof fSaved, &fSaved) == 0;
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; fPinned && cpu < CPU_SETSIZE; cpu++) {
            if (CPU_ISSET(cpu, &fSaved)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        fPinned = fPinned && sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OneProcessor()
    {
        if (fPinned)
            sched_setaffinity(0, sizeof fSaved, &fSaved);
    }
    bool Pinned() const { return fPinned; }

private:
    cpu_set_t fSaved;
    bool fPinned = false;
};

// The manager reports a frame once it has reached it: one line per frame, the first without timing.
TEST(CmdLineRender, VerboseReportsEachFrameAfterTheManagerReachesIt)
{
    Sandbox box;
    box.Write("scene.vlmr", SceneText(16, 16, 1, 3));
    OneProcessor one;
    ASSERT_TRUE(one.Pinned());
    const Result r = box.Run({"-r", "-v", "scene.vlmr", "-f", "png"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[0], "Frame 1 (1/3)");
    const std::regex timed(
        "Frame ([23]) \\(\\1/3\\)\t[0-9]+\\.[0-9]{2} secs/frame\t[0-9]+\\.[0-9]{2} secs remaining");
    EXPECT_TRUE(std::regex_match(lines[1], timed)) << lines[1];
    EXPECT_EQ(lines[1].substr(0, 7), "Frame 2");
    EXPECT_TRUE(std::regex_match(lines[2], timed)) << lines[2];
    EXPECT_EQ(lines[2].substr(0, 7), "Frame 3");
    EXPECT_EQ(lines[3], "Done!");
}

// Worker threads are polled once a second: a fast render may report only where its first worker
// stands at the end (the last frame), and a frame past the first carries its timing.
TEST(CmdLineRender, VerboseReportsWorkerProgressOnStandardOutput)
{
    Sandbox box;
    box.Write("scene.vlmr", SceneText(16, 16, 1, 3));
    const Result r = box.Run({"-r", "-v", "scene.vlmr", "-f", "png"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines.back(), "Done!");
    const std::regex frame(
        "Frame 1 \\(1/3\\)|Frame ([23]) \\(\\1/3\\)\t[0-9]+\\.[0-9]{2} secs/frame\t"
        "[0-9]+\\.[0-9]{2} secs remaining");
    for (size_t i = 0; i + 1 < lines.size(); i++)
        EXPECT_TRUE(std::regex_match(lines[i], frame)) << lines[i];
}

TEST(CmdLineRender, HelpAndVersionAnswerOnStandardOutput)
{
    const char* const options[] = {"-r",
                                   "-f",
                                   "-o",
                                   "-start",
                                   "-end",
                                   "-v",
                                   "-aa",
                                   "-shapefx",
                                   "-layerfx",
                                   "-halfsize",
                                   "-halffps",
                                   "-fewparticles",
                                   "-extrasmooth",
                                   "-ntscsafe",
                                   "-premultiply",
                                   "-variablewidths",
                                   "--help",
                                   "--version",
                                   "--"};
    for (const char* help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        Sandbox box;
        box.Write("scene.vlmr", SceneText(16, 16, 1, 1));
        const Result r = box.Run({help});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(Written(box), Names{});
        const std::vector<std::string> lines = Lines(r.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "Usage: velmora [document.vlmr]");
        for (const char* option : options) {
            // Each option starts one line of its own.
            const std::regex start("  (-h, )?" + std::string(option) + "( .*)?");
            const auto found = std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
                return std::regex_match(line, start);
            });
            EXPECT_EQ(found, 1) << option;
        }
    }
    Sandbox box;
    const Result r = box.Run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Velmora Pro 8.0.1\n");
    EXPECT_EQ(r.err, "");
}

// Help or version that cannot be written (standard output closed, or a full device) fail with why,
// as shell tools do, rather than exit 0 having said nothing.
TEST(CmdLineRender, HelpAndVersionThatCannotBeWrittenFail)
{
    struct Case {
        const char* option;
        const char* redirection;  // of standard output, in the shell that starts the program
        const char* message;
    };
    const Case cases[] = {
        {"--help", ">&-",
         "velmora: the help could not be written to standard output (Bad file descriptor)\n"},
        {"--version", ">&-",
         "velmora: the version could not be written to standard output (Bad file descriptor)\n"},
        {"--help", ">/dev/full",
         "velmora: the help could not be written to standard output (No space left on device)\n"},
        {"--version", ">/dev/full",
         "velmora: the version could not be written to standard output (No space left on device)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.redirection);
        // The shell only redirects: the program gets its arguments as they are.
        const testtools::ToolResult r =
            testtools::RunTool({"sh", "-c", std::string("exec \"$0\" \"$@\" ") + c.redirection,
                                treepaths::VelmoraExe(), c.option},
                               60);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.message);
    }
}

// The help's format line names the render's default and every word "-f" takes.
TEST(CmdLineRender, HelpNamesQtAsTheDefaultAndEveryFormatWord)
{
    Sandbox box;
    const Result r = box.Run({"--help"});
    const std::vector<std::string> lines = Lines(r.out);
    const auto line = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.rfind("  -f FORMAT", 0) == 0; });
    ASSERT_NE(line, lines.end());
    EXPECT_NE(line->find("qt (the default)"), std::string::npos) << *line;
    for (const char* word : {"jpeg", "png", "bmp", "tga", "psd", "swf"})
        EXPECT_NE(line->find(word), std::string::npos) << word;
}

// What Velmora refuses reads the same in the README as on the screen: each refusal's line stands
// there (the editing window without a display).
TEST(CmdLineRender, TheReadmeQuotesEveryRefusalAsTheProgramSaysIt)
{
    std::ifstream file(treepaths::InSource("README.md"));
    std::stringstream readme;
    readme << file.rdbuf();
    ASSERT_FALSE(readme.str().empty()) << "README.md";
    const std::vector<std::vector<std::string>> asks = {{}};
    for (const auto& args : asks) {
        Sandbox box;
        box.Write("scene.vlmr", SceneText(16, 16, 1, 1));
        const Result r = box.Run(args);
        EXPECT_EQ(r.status, 1);
        const std::string line = r.err.substr(0, r.err.find('\n'));
        ASSERT_FALSE(line.empty());
        EXPECT_NE(readme.str().find("| " + line + " |"), std::string::npos) << line;
    }
}

// A display that cannot be reached changes nothing: the render never asks for one.
TEST(CmdLineRender, NeedsNoDisplay)
{
    Sandbox box;
    box.Write("scene.vlmr", SceneText(16, 16, 1, 1));
    const Result r = box.Run({"-r", "scene.vlmr", "-f", "png"}, ":4242");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Written(box), Numbered("scene", {1}, ".png"));
}

// The names of the shared libraries the dynamic loader loaded for a run with LD_DEBUG=files: its
// "file=NAME [0];  needed by" and "dynamically loaded by" lines on standard error.
Names LoadedLibraries(const std::string& err)
{
    Names names;
    const std::regex loaded("\\s*[0-9]+:\\s+file=(\\S+) \\[[0-9]+\\];\\s+(needed|dynamically loaded) by.*");
    for (const std::string& line : Lines(err)) {
        std::smatch m;
        if (std::regex_match(line, m, loaded))
            names.push_back(m[1]);
    }
    return names;
}

// The command line never loads the window's libraries (the toolkit, GTK, the web view and its
// JavaScript engine, GStreamer): they come only with the window module. Nor does it load the
// libraries that come on first use (FreeImage and its codecs for image files, FFmpeg for movies,
// sound and speech, the keyring) before it needs them: a PNG render of a scene without images,
// --version and --help need none of them, a movie needs FFmpeg alone.
TEST(CmdLineRender, LoadsNoneOfTheWindowsLibraries)
{
    struct DebugLoader {
        DebugLoader() { setenv("LD_DEBUG", "files", 1); }
        ~DebugLoader() { unsetenv("LD_DEBUG"); }
    };
    const std::regex window(
        "(libwx_gtk|libgtk|libgdk-|libwebkit2gtk|libjavascriptcoregtk|libgst|velmora-window).*");
    const std::regex firstUse("(libfreeimage|libraw|libjxrglue|libportaudio|libpocketsphinx|libsecret).*");
    const std::regex movie("(libavcodec|libavformat|libswscale|libopenjp2).*");
    const std::vector<std::vector<std::string>> runs = {
        {"-r", "scene.vlmr", "-f", "png"}, {"-r", "scene.vlmr", "-f", "qt"}, {"--version"}, {"--help"}};
    for (const auto& args : runs) {
        const bool makesMovie = args.size() > 3 && args[3] == "qt";
        SCOPED_TRACE(args[0] + " " + (args.size() > 3 ? args[3] : ""));
        Sandbox box;
        box.Write("scene.vlmr", SceneText(16, 16, 1, 1));
        Result r;
        {
            DebugLoader debug;
            r = box.Run(args, ":4242");
        }
        EXPECT_EQ(r.status, 0) << r.err;
        const Names loaded = LoadedLibraries(r.err);
        // The loader did report: the C++ library is there.
        EXPECT_TRUE(std::any_of(loaded.begin(), loaded.end(), [](const std::string& name) {
            return name.rfind("libstdc++", 0) == 0;
        })) << r.err.substr(0, 2000);
        for (const std::string& name : loaded) {
            EXPECT_FALSE(std::regex_match(name, window)) << name;
            EXPECT_FALSE(std::regex_match(name, firstUse)) << name;
            if (!makesMovie) {
                EXPECT_FALSE(std::regex_match(name, movie)) << name;
            }
        }
    }
}

// A window asked for where the window module is missing fails with the reason, status 1: the
// program runs from a copy without the module beside it.
TEST(CmdLineRender, AWindowWithoutItsModuleSaysWhy)
{
    Sandbox box;
    const std::string program = box.CopyOfProgram("app/bin/velmora");
    const Result r = box.Run({}, ":4242", program);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the editing window cannot start: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("velmora-window.so"), std::string::npos) << r.err;
    // The command line still works from that copy.
    box.Write("scene.vlmr", SceneText(16, 16, 1, 1));
    const Result render = box.Run({"-r", "scene.vlmr", "-f", "png"}, nullptr, program);
    EXPECT_EQ(render.status, 0) << render.err;
    EXPECT_TRUE(fs::exists(box.File("scene00001.png")));
}

// Without anti-aliasing an edge has no partly covered pixels: the PNG of the same frame differs.
TEST(CmdLineRender, AntialiasingCanBeSwitchedOff)
{
    Sandbox box;
    box.Write("scene.vlmr", SceneText(40, 40, 1, 1));
    ASSERT_EQ(box.Run({"-r", "-o", "smooth.png", "-f", "png", "scene.vlmr"}).status, 0);
    ASSERT_EQ(box.Run({"-r", "-aa", "no", "-o", "hard.png", "-f", "png", "scene.vlmr"}).status, 0);
    EXPECT_NE(box.Read("smooth00001.png"), box.Read("hard00001.png"));
}

// The sandbox's scene.vlmr saved again with an audio layer playing the sandbox's file audio.
void AddAudioLayer(const Sandbox& box, const char* audio)
{
    RV_FileStream in;
    ASSERT_EQ(in.Open(box.File("scene.vlmr").c_str(), true), 0);
    QuroDoc doc(&in);
    ASSERT_FALSE(doc.IsCorrupt()) << in.ErrorMessage();
    in.Close();
    auto* sound = new AudioLayer();
    ASSERT_EQ(sound->SetAudioFile(box.File(audio).c_str()), 0);
    doc.AddLayer(sound);
    doc.SetPath(box.File("scene.vlmr").c_str());
    ASSERT_EQ(doc.Save(nullptr), 0);
}

// scene.vlmr of 24 frames at 32 x 24 with an audio layer playing tone.wav, two seconds of a tone.
void WriteSceneWithTone(const Sandbox& box)
{
    box.Write("scene.vlmr", SceneText(32, 24, 1, 24));
    SF_INFO info = {};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(box.File("tone.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> samples(2 * 44100);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * std::sin(float(i) * 0.0627f);
    sf_writef_float(file, samples.data(), sf_count_t(samples.size()));
    sf_close(file);
    ASSERT_NO_FATAL_FAILURE(AddAudioLayer(box, "tone.wav"));
}

// The program run with its temporary files in folder.
Result RunWithTemporaries(const Sandbox& box, const std::string& folder, const std::vector<std::string>& args)
{
    SavedEnvironment saved({"TMPDIR"});
    setenv("TMPDIR", folder.c_str(), 1);
    return box.Run(args);
}

// A movie of a document with an audio layer carries a sound stream as long as its video (the
// 2-second sound is cut to the 1-second range), and the mixed temporary file is gone afterwards.
TEST(CmdLineRender, MovieCarriesTheDocumentsSoundtrack)
{
    if (!mediatest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe is not installed (tools/install-deps)";
    ASSERT_EQ(RV_InitQuickTime(), 0);
    Sandbox box;
    ASSERT_NO_FATAL_FAILURE(WriteSceneWithTone(box));
    fs::create_directory(box.File("tmp"));
    const Result r =
        RunWithTemporaries(box, box.File("tmp"), {"-r", "-f", "qt", "-o", "x.mov", "scene.vlmr"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string video = mediatest::Probe(box.File("x.mov"), "v:0", "stream=duration");
    const std::string audio = mediatest::Probe(box.File("x.mov"), "a:0", "stream=duration");
    ASSERT_FALSE(video.empty());
    ASSERT_FALSE(audio.empty()) << "the movie has no sound stream";
    EXPECT_NEAR(std::stod(audio), std::stod(video), 1.0 / 24.0) << "video " << video << " audio " << audio;
    EXPECT_NEAR(std::stod(video), 1.0, 1e-3);
    EXPECT_TRUE(box.Files("tmp").empty()) << "the mixed soundtrack is removed";
}

// A soundtrack that cannot be mixed fails the movie, which was written silent with exit 0 and no
// word; the older movie of that name stays.
TEST(CmdLineRender, AMovieWhoseSoundtrackCannotBeMixedFailsAndKeepsTheOlderMovie)
{
    ASSERT_EQ(RV_InitQuickTime(), 0);
    Sandbox box;
    ASSERT_NO_FATAL_FAILURE(WriteSceneWithTone(box));
    box.Write("x.mov", "older");
    fs::create_directory(box.File("tmp"));
    const testtools::LockedFolder locked(box.File("tmp"));
    if (!locked.Made())
        GTEST_SKIP() << locked.Why();
    const Result r =
        RunWithTemporaries(box, box.File("tmp"), {"-r", "-f", "qt", "-o", "x.mov", "scene.vlmr"});
    EXPECT_EQ(r.status, 1);
    const std::regex told("velmora: Output could not be written: x\\.mov \\(" +
                          std::string(std::strerror(locked.Error())) +
                          "\\); it failed at open of .*/tmp/velmora-soundtrack-.*\\.wav\n");
    EXPECT_TRUE(std::regex_match(r.err, told)) << r.err;
    EXPECT_TRUE(box.Read("x.mov") == "older") << "the older movie was replaced";
    EXPECT_EQ(box.Files(), (Names{"scene.vlmr", "tone.wav", "x.mov"}));
}

// An uncompressed copy of a CWS file (ffprobe loses the end of a compressed one); empty when the
// file does not inflate whole.
std::string UncompressedCopy(const std::string& path)
{
    const std::vector<uint8_t> bytes = swftest::ReadBytes(path);
    if (bytes.size() < 8 || bytes[0] != 'C')
        return std::string();
    const uLongf length = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (uLongf(bytes[7]) << 24);
    std::vector<uint8_t> plain(length);
    std::copy(bytes.begin(), bytes.begin() + 8, plain.begin());
    plain[0] = 'F';
    uLongf body = length - 8;
    if (uncompress(plain.data() + 8, &body, bytes.data() + 8, uLong(bytes.size() - 8)) != Z_OK ||
        body != length - 8)
        return std::string();
    const std::string copy = path + ".fws";
    return swftest::WriteBytes(copy, plain) ? copy : std::string();
}

// "-f swf": one compressed SWF file of the document's frames and background, its longer side at
// most 1,024 pixels, shapes in every frame.
TEST(CmdLineRender, SwfOfTheDocumentWithinTheSizeLimit)
{
    SWF_NEED_PARSER();
    struct Case {
        int width, height;
        int swfWidth, swfHeight;
    };
    const Case cases[] = {
        {2000, 500, 1024, 256}, {500, 2000, 256, 1024}, {1500, 1500, 1024, 1024}, {320, 240, 320, 240}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        Sandbox box;
        box.Write("scene.vlmr", SceneText(c.width, c.height, 2, 6));
        const Result r = box.Run({"-r", "-f", "swf", "scene.vlmr"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(Written(box), Names{"scene.swf"});
        const swftest::RawSwf raw = swftest::ReadRawSwf(box.File("scene.swf"));
        ASSERT_TRUE(raw.ok);
        EXPECT_EQ(raw.signature, "CWS");
        swftest::Json swf;
        std::string error;
        ASSERT_TRUE(swftest::ReadSwf(box.File("scene.swf"), swf, error)) << error;
        EXPECT_FALSE(swftest::HasUnparsedTags(swf["tags"]));
        EXPECT_EQ(swf["header"]["swfVersion"].Int(), 8);
        EXPECT_EQ(swf["header"]["frameSize"]["xMax"].Int(), c.swfWidth * 20);
        EXPECT_EQ(swf["header"]["frameSize"]["yMax"].Int(), c.swfHeight * 20);
        EXPECT_EQ(swf["header"]["frameCount"].Int(), 5);
        EXPECT_EQ(swf["header"]["frameRate"]["epsilons"].Int(), 24 * 256);
        const std::vector<const swftest::Json*> backgrounds =
            swftest::TagsOfType(swf["tags"], "SetBackgroundColor");
        ASSERT_EQ(backgrounds.size(), 1u);
        EXPECT_EQ((*backgrounds[0])["color"]["r"].Int(), 240);
        EXPECT_EQ((*backgrounds[0])["color"]["g"].Int(), 240);
        EXPECT_EQ((*backgrounds[0])["color"]["b"].Int(), 230);
        EXPECT_EQ(swftest::TagsOfType(swf["tags"], "ShowFrame").size(), 5u);
        // The square only moves: one clip of its fill and outline, placed further right each frame.
        const std::vector<const swftest::Json*> shapes = swftest::TagsOfType(swf["tags"], "DefineShape");
        ASSERT_EQ(shapes.size(), 1u);
        EXPECT_EQ((*shapes[0])["shape"]["initialStyles"]["fill"].Size(), 1u);
        EXPECT_EQ((*shapes[0])["shape"]["initialStyles"]["line"].Size(), 1u);
        const std::vector<const swftest::Json*> sprites = swftest::TagsOfType(swf["tags"], "DefineSprite");
        ASSERT_EQ(sprites.size(), 1u);
        const std::vector<const swftest::Json*> places = swftest::TagsOfType(swf["tags"], "PlaceObject");
        ASSERT_EQ(places.size(), 5u);
        for (size_t i = 1; i < places.size(); i++)
            EXPECT_GT((*places[i])["matrix"]["translateX"].Int(),
                      (*places[i - 1])["matrix"]["translateX"].Int());
        EXPECT_TRUE(swftest::TagsOfType(swf["tags"], "SoundStreamHead").empty());
    }
}

// A one-frame SWF (any -start k -end k) of the shapes example plays in Ruffle as the PNG frame of
// the same frame shows it: the player's picture is within 30 dB of it, not blank.
TEST(CmdLineRender, AOneFrameSwfPlaysInRuffleAsThePngFrame)
{
    if (const char* why = swftest::SwfPlayerMissing())
        GTEST_SKIP() << why;
    if (!mediatest::HaveTool("compare"))
        GTEST_SKIP() << "ImageMagick is not installed (tools/install-deps)";
    std::ifstream example(std::string(treepaths::SourceDir()) + "/examples/shapes.vlmr", std::ios::binary);
    ASSERT_TRUE(example) << "examples/shapes.vlmr";
    const std::string text((std::istreambuf_iterator<char>(example)), std::istreambuf_iterator<char>());
    for (const char* frame : {"1", "6"}) {
        SCOPED_TRACE(std::string("frame ") + frame);
        Sandbox box;
        box.Write("shapes.vlmr", text);
        Result r =
            box.Run({"-r", "-f", "swf", "-start", frame, "-end", frame, "-o", "one.swf", "shapes.vlmr"});
        ASSERT_EQ(r.status, 0) << r.err;
        r = box.Run({"-r", "-f", "png", "-start", frame, "-end", frame, "-o", "one.png", "shapes.vlmr"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string png = box.File(std::string("one0000") + frame + ".png");
        swftest::Json swf;
        std::string error;
        ASSERT_TRUE(swftest::ReadSwf(box.File("one.swf"), swf, error)) << error;
        EXPECT_EQ(swf["header"]["frameCount"].Int(), 1);
        const int width = int(swf["header"]["frameSize"]["xMax"].Int() / 20);
        const int height = int(swf["header"]["frameSize"]["yMax"].Int() / 20);
        const std::string played = box.File("ruffle.png");
        ASSERT_TRUE(swftest::PlaySwf(box.File("one.swf"), width, height, played, error)) << error;
        const testtools::ToolResult psnr =
            testtools::RunTool({"compare", "-metric", "PSNR", played, png, "null:"});
        EXPECT_GE(std::atof(psnr.out.c_str()), 30.0) << psnr.out;
    }
}

// A path given with -o is used as it is, whatever its extension.
TEST(CmdLineRender, SwfGoesToTheOutputPathAsGiven)
{
    SWF_NEED_PARSER();
    Sandbox box;
    box.Write("scene.vlmr", SceneText(64, 48, 1, 2));
    const Result r = box.Run({"-r", "-o", "out.mov", "-f", "swf", "-v", "scene.vlmr"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Done!"), std::string::npos) << r.out;
    EXPECT_EQ(Written(box), Names{"out.mov"});
    swftest::Json swf;
    std::string error;
    ASSERT_TRUE(swftest::ReadSwf(box.File("out.mov"), swf, error)) << error;
    EXPECT_EQ(swf["header"]["frameCount"].Int(), 2);
    EXPECT_EQ(swftest::ReadRawSwf(box.File("out.mov")).signature, "CWS");
}

// The sound of the first MP3 audio layer that starts at frame 1 streams with the movie when the
// render starts at the document's start frame.
TEST(CmdLineRender, SwfCarriesTheMp3OfAnAudioLayerStartingAtFrameOne)
{
    SWF_NEED_PARSER();
    Sandbox box;
    std::string why;
    if (!swftest::MakeAudio(box.File("voice.mp3"), 44100, 1, 2.0, why))
        GTEST_SKIP() << why;
    box.Write("scene.vlmr", SceneText(64, 48, 1, 24));
    ASSERT_NO_FATAL_FAILURE(AddAudioLayer(box, "voice.mp3"));
    struct Case {
        std::vector<std::string> args;
        bool sound;
    };
    const Case cases[] = {
        {{"-r", "-f", "swf", "-o", "all.swf", "scene.vlmr"}, true},
        {{"-r", "-f", "swf", "-start", "2", "-o", "later.swf", "scene.vlmr"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[c.args.size() - 2]);
        const Result r = box.Run(c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string path = box.File(c.args[c.args.size() - 2]);
        swftest::Json swf;
        std::string error;
        ASSERT_TRUE(swftest::ReadSwf(path, swf, error)) << error;
        EXPECT_EQ(swftest::TagsOfType(swf["tags"], "SoundStreamHead").size(), c.sound ? 1u : 0u);
        if (!c.sound)
            continue;
        if (!mediatest::HaveTool("ffprobe"))
            GTEST_SKIP() << "ffprobe is not installed (tools/install-deps)";
        const std::string plain = UncompressedCopy(path);
        ASSERT_FALSE(plain.empty());
        std::vector<swftest::ProbedStream> streams;
        std::string output;
        ASSERT_TRUE(swftest::Probe(plain, streams, output)) << output;
        ASSERT_EQ(streams.size(), 1u) << output;
        EXPECT_EQ(streams[0].codecName, "mp3");
        // 24 frames at 24 fps carry about one second of the two-second sound (1,152 samples an
        // MP3 frame at 44,100 Hz).
        EXPECT_NEAR(streams[0].packets * 1152.0 / 44100.0, 1.0, 0.06);
    }
}

// A range past the 65,535 frames an SWF movie holds is refused before a frame is rendered (none
// is shown with -v), naming the limit; the older movie of the name stays.
TEST(CmdLineRender, AnSwfRangePastTheFormatsFrameLimitIsRefusedBeforeRendering)
{
    const struct {
        std::vector<std::string> range;
        const char* frames;  // the count the message gives
    } rows[] = {
        {{"-start", "1", "-end", "65536"}, "65536"},
        {{"-start", "0", "-end", "199999"}, "200000"},
        {{"-start", "1", "-end", "131072", "-halffps", "yes"}, "65536"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.frames);
        Sandbox box;
        box.Write("scene.vlmr", SceneText(16, 16, 1, 1));
        box.Write("x.swf", "the older movie");
        std::vector<std::string> args = {"-r", "-v", "-f", "swf", "-o", "x.swf"};
        args.insert(args.end(), row.range.begin(), row.range.end());
        args.push_back("scene.vlmr");
        const Result r = box.Run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  std::string("velmora: Output could not be written: x.swf (an SWF movie holds at most "
                              "65,535 frames; this one would have ") +
                      row.frames + ")\n");
        EXPECT_EQ(box.Read("x.swf"), "the older movie");
        EXPECT_EQ(Written(box), Names{"x.swf"});
    }
}

TEST(CmdLineRender, AnSwfThatCannotBeSavedSaysWhy)
{
    Sandbox box;
    box.Write("scene.vlmr", SceneText(16, 16, 1, 1));
    fs::create_directory(box.File("x.swf"));
    const Result r = box.Run({"-r", "-f", "swf", "-o", "x.swf", "scene.vlmr"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "velmora: Output could not be written: x.swf (Is a directory)\n");
    EXPECT_EQ(Written(box), Names{});
}

// Frames `first` to `last` of an example rendered by the command line and read back by ImageMagick
// as 8-bit RGBA rows, at the document's size or, from a copy beside a link to the scenes, at
// `scale` times it (FigureSize pixels). One run renders every frame of an example and scale (a
// start and the figure engine's load cost more than a frame), kept for the suite's later tests.
constexpr int kExampleWidth = 320, kExampleHeight = 240;
constexpr int kFigureWidth = kExampleWidth, kFigureHeight = kExampleHeight;
constexpr int kFirstFigureFrame = 12, kLastFigureFrame = 24;
constexpr int kWalkFrames = 32;
// The walk example at the document's size and at 1.375, 2, 2.2 and 3 times it.
const double kWalkScales[] = {1.0, 1.375, 2.0, 2.2, 3.0};
int FigureSize(int documentPixels, double scale)
{
    return static_cast<int>(std::lround(documentPixels * scale));
}

void RenderExampleFrames(const std::string& example, int first, int last, double scale,
                         const std::vector<std::string>** out)
{
    static std::map<std::pair<std::string, double>, std::vector<std::string>> rendered;
    std::vector<std::string>& frames = rendered[{example, scale}];
    if (frames.empty()) {
        Sandbox box;
        std::string document = treepaths::InSource("examples/" + example + ".vlmr");
        ASSERT_TRUE(fs::exists(document)) << document;
        if (scale != 1) {
            // The examples name their scenes by "../share/velmora/3d/Runtime/scenes/...".
            std::error_code ignored;
            fs::create_directories(box.File("examples"));
            fs::create_directory_symlink(treepaths::InSource("share"), box.File("share"), ignored);
            std::ifstream in(document, std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const std::string size = "dimensions 320 240\n";
            const size_t at = text.find(size);
            ASSERT_NE(at, std::string::npos);
            const std::string width = std::to_string(FigureSize(kExampleWidth, scale));
            const std::string height = std::to_string(FigureSize(kExampleHeight, scale));
            text.replace(at, size.size(), "dimensions " + width + " " + height + "\n");
            document = box.File("examples/" + example + width + ".vlmr");
            std::ofstream(document) << text;
        }
        const Result r = box.Run({"-r", document, "-f", "png", "-start", std::to_string(first), "-end",
                                  std::to_string(last), "-o", "frame.png"});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(r.err, "");
        std::vector<std::string> read;
        for (int f = first; f <= last; ++f) {
            char name[32];
            std::snprintf(name, sizeof(name), "frame%05d.png", f);
            ASSERT_EQ(
                mediatest::RunTool({"convert", box.File(name), "-depth", "8", "rgba:" + box.File("raw")})
                    .status,
                0);
            read.push_back(box.Read("raw"));
            ASSERT_EQ(read.back().size(),
                      size_t(FigureSize(kExampleWidth, scale)) * FigureSize(kExampleHeight, scale) * 4);
        }
        frames = std::move(read);
    }
    *out = &frames;
}

// Frames 12 to 24 of the figure example.
void RenderFigureFrame(int frame, std::string* raw, double scale = 1)
{
    ASSERT_GE(frame, kFirstFigureFrame);
    ASSERT_LE(frame, kLastFigureFrame);
    const std::vector<std::string>* frames = nullptr;
    ASSERT_NO_FATAL_FAILURE(
        RenderExampleFrames("figure", kFirstFigureFrame, kLastFigureFrame, scale, &frames));
    *raw = (*frames)[static_cast<size_t>(frame - kFirstFigureFrame)];
}

}  // namespace

// The arm example, rendered by the program and compared by ImageMagick: the forearm turned at frame
// 12 changes the picture, and a second render of that frame is the same to the pixel.
TEST(CmdLineRender, TheArmExampleBendsAndRepeats)
{
    SKIP_WITHOUT_TOOL("compare");
    const std::string document = treepaths::InSource("examples/arm.vlmr");
    ASSERT_TRUE(fs::exists(document)) << document;
    Sandbox box;
    fs::create_directory(box.File("first"));
    fs::create_directory(box.File("again"));
    Result r = box.Run({"-r", document, "-f", "png", "-o", "first/arm.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = box.Run({"-r", document, "-f", "png", "-start", "12", "-end", "12", "-o", "again/arm.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(box.Files("first").size(), 12u);
    auto differingPixels = [&](const std::string& a, const std::string& b) {
        const mediatest::ToolResult c =
            mediatest::RunTool({"compare", "-metric", "AE", box.File(a), box.File(b), "null:"});
        EXPECT_TRUE(c.status == 0 || c.status == 1) << c.out;
        return std::stol(c.out);
    };
    EXPECT_GT(differingPixels("first/arm00001.png", "first/arm00012.png"), 1000);
    EXPECT_EQ(differingPixels("first/arm00012.png", "again/arm00012.png"), 0);
}

// The figure example: a figure layer on the test figure's scene. Every frame shows the figure, the
// chest leans between the first and the last frame, and one processor writes the same bytes as four
// (as many as the machine has, when fewer).
TEST(CmdLineRender, TheFigureExampleShowsItsFigureBendingOnAnyWorkerCount)
{
    SKIP_WITHOUT_TOOL("compare");
    const std::string document = treepaths::InSource("examples/figure.vlmr");
    ASSERT_TRUE(fs::exists(document)) << document;
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    Sandbox box;
    for (const char* folder : {"one", "four"}) {
        fs::create_directory(box.File(folder));
        // The program inherits the affinity.
        const int wanted = std::string(folder) == "one" ? 1 : 4;
        cpu_set_t some;
        CPU_ZERO(&some);
        CPU_SET(sched_getcpu(), &some);
        for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&some) < wanted; ++cpu) {
            if (CPU_ISSET(cpu, &all))
                CPU_SET(cpu, &some);
        }
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        const Result r = box.Run({"-r", document, "-f", "png", "-o", std::string(folder) + "/figure.png"});
        sched_setaffinity(0, sizeof all, &all);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(box.Files(folder).size(), 24u) << folder;
    }
    auto differing = [&](const std::string& a, const std::string& b) {
        const mediatest::ToolResult c =
            mediatest::RunTool({"compare", "-metric", "AE", box.File(a), box.File(b), "null:"});
        EXPECT_TRUE(c.status == 0 || c.status == 1) << c.out;
        return std::stol(c.out);
    };
    // The background: the document's own colour, seen in the corner no figure reaches.
    const mediatest::ToolResult corner = mediatest::RunTool(
        {"convert", box.File("one/figure00001.png"), "-format", "%[pixel:p{0,0}]", "info:"});
    ASSERT_EQ(corner.status, 0);
    ASSERT_EQ(
        mediatest::RunTool({"convert", "-size", "320x240", "xc:" + corner.out, box.File("bg.png")}).status,
        0);
    for (int f = 1; f <= 24; ++f) {
        char name[32];
        snprintf(name, sizeof name, "figure%05d.png", f);
        SCOPED_TRACE(name);
        EXPECT_EQ(box.Read(std::string("one/") + name), box.Read(std::string("four/") + name));
        EXPECT_GE(differing(std::string("one/") + name, "bg.png"), 320 * 240 * 2 / 100);
    }
    EXPECT_GT(differing("one/figure00001.png", "one/figure00024.png"), 1000);
}

// The figure example at frame 24, where the leaning box shows a side almost edge on: its
// upper-left edge has one outline. The edge of the skin below it is found in the picture (read by
// ImageMagick) and fitted with a line; the band three and a half to seven pixels outside it holds
// no dark pixel, where the far edge of the side, broken by the faces in front, drew a second line.
TEST(CmdLineRender, TheFigureExamplesOutlinesDrawOnceWithNoFringeBesideThem)
{
    SKIP_WITHOUT_TOOL("convert");
    std::string raw;
    ASSERT_NO_FATAL_FAILURE(RenderFigureFrame(24, &raw));
    const int width = kFigureWidth, height = kFigureHeight;
    auto pixel = [&](int x, int y) {
        return reinterpret_cast<const uint8_t*>(raw.data()) + (y * width + x) * 4;
    };
    const uint8_t* skin = pixel(100, 100);  // inside the leaning box
    ASSERT_EQ(skin[3], 255);
    auto isSkin = [&](const uint8_t* p) {
        return p[3] > 250 && std::abs(p[0] - skin[0]) < 12 && std::abs(p[1] - skin[1]) < 12 &&
               std::abs(p[2] - skin[2]) < 12;
    };
    // The box's upper-left edge crosses these columns; the first skin pixel from the top in each.
    std::vector<double> xs, ys;
    for (int x = 62; x < 126; ++x) {
        for (int y = 0; y < height; ++y) {
            if (isSkin(pixel(x, y))) {
                xs.push_back(x);
                ys.push_back(y);
                break;
            }
        }
    }
    ASSERT_GT(xs.size(), 50u);
    double mx = 0, my = 0;
    for (size_t i = 0; i < xs.size(); ++i) {
        mx += xs[i] / xs.size();
        my += ys[i] / ys.size();
    }
    double sxy = 0, sxx = 0;
    for (size_t i = 0; i < xs.size(); ++i) {
        sxy += (xs[i] - mx) * (ys[i] - my);
        sxx += (xs[i] - mx) * (xs[i] - mx);
    }
    const double slope = sxy / sxx, at = my - slope * mx;
    ASSERT_LT(slope, -0.5) << "the edge rises to the right";
    for (size_t i = 0; i < xs.size(); ++i)
        ASSERT_NEAR(ys[i], slope * xs[i] + at, 1.5) << "the skin's edge is straight at x " << xs[i];
    std::string fringe;
    for (int x = 62; x < 126; ++x) {
        const double edge = slope * x + at;
        for (int y = static_cast<int>(edge - 7.0); y <= static_cast<int>(edge - 3.5); ++y) {
            const uint8_t* p = pixel(x, y);
            if (p[3] > 100 && (p[0] + p[1] + p[2]) / 3 < 160)
                fringe += " " + std::to_string(x) + "," + std::to_string(y);
        }
    }
    EXPECT_EQ(fringe, "") << "dark pixels outside the outline";
}

// A pixel of a frame RenderFigureFrame read back, `width` pixels a row, as R, G, B, A bytes.
const uint8_t* FigurePixel(const std::string& raw, int width, int x, int y)
{
    return reinterpret_cast<const uint8_t*>(raw.data()) + (static_cast<size_t>(y) * width + x) * 4;
}

// The figure's skin (230, 184, 153 within 20), covering its pixel at least `alpha` (the frame is
// not premultiplied), and the outline's ink.
bool FigureSkin(const uint8_t* p, int alpha)
{
    return p[3] >= alpha && std::abs(p[0] - 230) <= 20 && std::abs(p[1] - 184) <= 20 &&
           std::abs(p[2] - 153) <= 20;
}
bool FigureInk(const uint8_t* p)
{
    return p[3] > 100 && (p[0] + p[1] + p[2]) / 3 < 160;
}

// The figure example from frame 18 on, where a side of the leaning box is squashed almost flat (at
// 19 and 20 under two pixels), at the document's size and at two and three times it: wherever the
// skin meets the white around the figure an outline lies between them, so no pixel of the skin's
// colour has a white one beside it (read back by ImageMagick). Larger, the sides are filled and the
// outline along their steep faces has to keep its points.
TEST(CmdLineRender, TheFigureExamplesSkinNeverRunsPastItsOutline)
{
    SKIP_WITHOUT_TOOL("convert");
    for (int scale : {1, 2, 3}) {
        const int width = kFigureWidth * scale, height = kFigureHeight * scale;
        for (int frame = 18; frame <= 24; ++frame) {
            SCOPED_TRACE(testing::Message() << scale << " x, frame " << frame);
            std::string raw;
            ASSERT_NO_FATAL_FAILURE(RenderFigureFrame(frame, &raw, scale));
            auto pixel = [&](int x, int y) { return FigurePixel(raw, width, x, y); };
            // The skin, partly covering its pixel too.
            auto skin = [](const uint8_t* p) { return FigureSkin(p, 8); };
            auto white = [](const uint8_t* p) {
                return p[3] < 8 || (p[0] > 244 && p[1] > 244 && p[2] > 244);
            };
            ASSERT_TRUE(skin(pixel(100 * scale, 100 * scale))) << "inside the leaning box";
            std::string bare;
            for (int y = 1; y + 1 < height; ++y) {
                for (int x = 1; x + 1 < width; ++x) {
                    if (skin(pixel(x, y)) && (white(pixel(x - 1, y)) || white(pixel(x + 1, y)) ||
                                              white(pixel(x, y - 1)) || white(pixel(x, y + 1))))
                        bare += " " + std::to_string(x) + "," + std::to_string(y);
                }
            }
            EXPECT_EQ(bare, "") << "skin beside the white with no outline between";
        }
    }
}

// The figure example at frames 12 to 23, where the leaning box hangs in front of the lower box's top
// edge: that edge stays hidden there, at the document's size, at an odd size (1.375 times it) and at
// two and three times it (the editing view shows it about twice as large), where the lower box's top
// face is wide enough to be filled and its steep slope must not lend the edge below it a way through
// the leaning box. In the rows of the lower box's top (found from its right side), only the upper
// box's own lower edge, crossing them, is dark with skin above and below it; the hidden edge would
// run dark across the upper box for over 60 pixels of the document's size. Nor does the top end of
// the lower box's left edge, where the top face's slope ends at its corner, show a dot through the
// leaning box: the pixels just above where that edge's ink ends are skin or the paper.
TEST(CmdLineRender, TheFigureExamplesLowerBoxTopStaysHiddenBehindTheLeaningBox)
{
    SKIP_WITHOUT_TOOL("convert");
    for (double scale : {1.0, 1.375, 2.0, 3.0}) {
        const int width = FigureSize(kFigureWidth, scale);
        auto scaled = [scale](double pixels) { return static_cast<int>(std::lround(pixels * scale)); };
        for (int frame = 12; frame <= 23; ++frame) {
            SCOPED_TRACE(testing::Message() << scale << " x, frame " << frame);
            std::string raw;
            ASSERT_NO_FATAL_FAILURE(RenderFigureFrame(frame, &raw, scale));
            auto pixel = [&](int x, int y) { return FigurePixel(raw, width, x, y); };
            auto skin = [](const uint8_t* p) { return FigureSkin(p, 251); };
            auto dark = FigureInk;
            // The lower box's sides, in a row below the leaning box, and its top above the right one.
            const int below = scaled(200);
            int left = -1, right = -1;
            for (int x = 0; x < width; ++x) {
                if (dark(pixel(x, below))) {
                    left = left < 0 ? x : left;
                    right = x;
                }
            }
            ASSERT_GT(right - left, scaled(60)) << "the lower box's sides";
            int top = below;
            while (top > scaled(4) && skin(pixel(right - scaled(3), top)))
                --top;
            ASSERT_LT(top, below - scaled(20));
            int most = 0;
            for (int y = top - scaled(2); y <= top + scaled(2); ++y) {
                int count = 0;
                for (int x = left + scaled(3); x < right - scaled(2); ++x)
                    count +=
                        dark(pixel(x, y)) && skin(pixel(x, y - scaled(4))) && skin(pixel(x, y + scaled(4)))
                            ? 1
                            : 0;
                most = std::max(most, count);
            }
            EXPECT_LT(most, scaled(16))
                << "dark pixels inside the skin in the rows of the lower box's top, row " << top;
            // Up the left side's ink to its end; above it, beside it too, nothing but skin or paper.
            auto paper = [](const uint8_t* p) {
                return p[3] < 8 || (p[0] > 244 && p[1] > 244 && p[2] > 244);
            };
            int end = below;
            while (end > 0 && !skin(pixel(left, end)) && !paper(pixel(left, end)))
                --end;
            std::string dots;
            for (int y = end - scaled(4); y <= end; ++y)
                for (int x = left - 1; x <= left + 1; ++x)
                    if (!FigureSkin(pixel(x, y), 0) && !paper(pixel(x, y)))
                        dots += " " + std::to_string(x) + "," + std::to_string(y);
            EXPECT_EQ(dots, "") << "ink above the end of the lower box's left side, at row " << end;
        }
    }
}

// The walk example: the humanoid's walk scene in a figure layer over a sky and a ground of vector
// shapes. Every one of its 32 frames renders, the figure moves from frame to frame, and a second
// render writes the same bytes.
TEST(CmdLineRender, TheWalkExampleRendersEveryFrameTheSameTwice)
{
    SKIP_WITHOUT_TOOL("compare");
    const std::string document = treepaths::InSource("examples/walk.vlmr");
    ASSERT_TRUE(fs::exists(document)) << document;
    Sandbox box;
    for (const char* folder : {"first", "again"}) {
        fs::create_directory(box.File(folder));
        const Result r = box.Run({"-r", document, "-f", "png", "-o", std::string(folder) + "/walk.png"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        ASSERT_EQ(box.Files(folder).size(), 32u) << folder;
    }
    auto differing = [&](const std::string& a, const std::string& b) {
        const mediatest::ToolResult c =
            mediatest::RunTool({"compare", "-metric", "AE", box.File(a), box.File(b), "null:"});
        EXPECT_TRUE(c.status == 0 || c.status == 1) << c.out;
        return std::stol(c.out);
    };
    for (int f = 1; f <= 32; ++f) {
        char name[32];
        snprintf(name, sizeof name, "walk%05d.png", f);
        SCOPED_TRACE(name);
        EXPECT_EQ(box.Read(std::string("first/") + name), box.Read(std::string("again/") + name));
    }
    for (int f = 1; f < 32; f += 6) {
        char a[32], b[32];
        snprintf(a, sizeof a, "first/walk%05d.png", f);
        snprintf(b, sizeof b, "first/walk%05d.png", f + 1);
        EXPECT_GT(differing(a, b), 20) << a << " and " << b;
    }
}

bool WalkBlue(const uint8_t* p)
{
    return p[2] > p[0] + 40;
}

// The walk example stands on its ground alike on either foot: at every frame and size, one foot
// or the other on the ground, the lowest row of the figure's blue legs and shoes is the same row,
// and its lower edge lies on the ground's line, which runs at y = -0.6 of the document's height
// of 2 (four fifths down the frame), within one and a half of the document's pixels.
TEST(CmdLineRender, TheWalkExamplesSolesStayOnTheGroundLine)
{
    SKIP_WITHOUT_TOOL("convert");
    for (double scale : kWalkScales) {
        SCOPED_TRACE(testing::Message() << scale << " x");
        const std::vector<std::string>* frames = nullptr;
        ASSERT_NO_FATAL_FAILURE(RenderExampleFrames("walk", 1, kWalkFrames, scale, &frames));
        const int width = FigureSize(kExampleWidth, scale), height = FigureSize(kExampleHeight, scale);
        const double line = 0.8 * height;
        std::string rows;
        std::set<int> lowestRows;
        for (int f = 1; f <= kWalkFrames; ++f) {
            const std::string& raw = (*frames)[static_cast<size_t>(f - 1)];
            int lowest = -1;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    if (WalkBlue(FigurePixel(raw, width, x, y)))
                        lowest = y;
            ASSERT_GE(lowest, 0) << "no figure in frame " << f;
            EXPECT_LE(std::abs(lowest + 1 - line), 1.5 * scale)
                << "frame " << f << ": the sole's lowest row " << lowest << ", the line's middle " << line;
            rows += " " + std::to_string(lowest);
            lowestRows.insert(lowest);
        }
        EXPECT_EQ(lowestRows.size(), 1u) << "the lowest blue row, frames 1 to 32:" << rows;
    }
}

// Wherever the walking figure meets the sky, its outline lies between them: at every frame and
// size no pixel of its blue clothes, skin or hair has a pixel of the sky (the colour of the frame's
// top left corner) beside it.
TEST(CmdLineRender, TheWalkExamplesFillNeverTouchesTheSky)
{
    SKIP_WITHOUT_TOOL("convert");
    auto near = [](const uint8_t* p, int r, int g, int b, int within) {
        return std::abs(p[0] - r) <= within && std::abs(p[1] - g) <= within && std::abs(p[2] - b) <= within;
    };
    auto fill = [&](const uint8_t* p) {
        return near(p, 64, 107, 179, 12) || near(p, 77, 46, 26, 12) || near(p, 227, 181, 151, 18);
    };
    for (double scale : kWalkScales) {
        const std::vector<std::string>* frames = nullptr;
        ASSERT_NO_FATAL_FAILURE(RenderExampleFrames("walk", 1, kWalkFrames, scale, &frames));
        const int width = FigureSize(kExampleWidth, scale), height = FigureSize(kExampleHeight, scale);
        for (int f = 1; f <= kWalkFrames; ++f) {
            const std::string& raw = (*frames)[static_cast<size_t>(f - 1)];
            const uint8_t* corner = FigurePixel(raw, width, 0, 0);
            auto sky = [&](int x, int y) {
                return x >= 0 && y >= 0 && x < width && y < height &&
                       near(FigurePixel(raw, width, x, y), corner[0], corner[1], corner[2], 3);
            };
            std::string touching;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    if (fill(FigurePixel(raw, width, x, y)) &&
                        (sky(x - 1, y) || sky(x + 1, y) || sky(x, y - 1) || sky(x, y + 1)))
                        touching += " " + std::to_string(x) + "," + std::to_string(y);
            EXPECT_EQ(touching, "") << scale << " x, frame " << f << ": fill beside the sky";
        }
    }
}

// The walk at four times its size, frames 7 and 8, where the front leg's knee points to the right
// and the knee's side is seen nearly edge on: the figure's right side is outlined once. In each row
// around the knee (the rightmost point of the legs' band), from the sky inwards, the clothes' blue
// begins within three pixels (the outline is 2.4 pixels wide here), and the figure's rightmost
// pixel in a row lies no more than two pixels right of both its neighbours': no stub sticks out.
// The knee's side was outlined on both its edges, a pixel and a half apart, making a band four
// pixels wide, and the far line ran past the thigh's outline.
TEST(CmdLineRender, TheWalkExamplesFrontKneeIsOutlinedOnceAtFourTimesItsSize)
{
    SKIP_WITHOUT_TOOL("convert");
    const double scale = 4.0;
    const std::vector<std::string>* frames = nullptr;
    ASSERT_NO_FATAL_FAILURE(RenderExampleFrames("walk", 1, kWalkFrames, scale, &frames));
    const int width = FigureSize(kExampleWidth, scale), height = FigureSize(kExampleHeight, scale);
    auto blue = [](const uint8_t* p) {
        return std::abs(p[0] - 64) <= 12 && std::abs(p[1] - 107) <= 12 && std::abs(p[2] - 179) <= 12;
    };
    for (int f : {7, 8}) {
        SCOPED_TRACE(testing::Message() << "frame " << f);
        const std::string& raw = (*frames)[static_cast<size_t>(f - 1)];
        auto pixel = [&](int x, int y) { return FigurePixel(raw, width, x, y); };
        const uint8_t* corner = pixel(0, 0);
        auto sky = [&](const uint8_t* p) {
            return std::abs(p[0] - corner[0]) <= 3 && std::abs(p[1] - corner[1]) <= 3 &&
                   std::abs(p[2] - corner[2]) <= 3;
        };
        // The rightmost pixel that is not sky, per row, in the legs' band.
        auto rightmost = [&](int y) {
            for (int x = width - 1; x >= 0; --x)
                if (!sky(pixel(x, y)))
                    return x;
            return -1;
        };
        int knee = -1, most = -1;
        for (int y = static_cast<int>(0.55 * height); y < static_cast<int>(0.7 * height); ++y) {
            if (rightmost(y) > most) {
                most = rightmost(y);
                knee = y;
            }
        }
        ASSERT_GT(most, width / 2) << "the front knee";
        std::string doubled, stubs;
        int above = -1;
        for (int y = knee - 40; y <= knee + 40; ++y) {
            int x = rightmost(y);
            ASSERT_GT(x, 8);
            if (above >= 0 && x > above + 2 && x > rightmost(y + 1) + 2)
                stubs += " " + std::to_string(x) + "," + std::to_string(y);
            above = x;
            const int outside = x;
            while (x > 0 && !blue(pixel(x, y)))
                --x;
            if (outside - x > 3)
                doubled += " " + std::to_string(x) + "-" + std::to_string(outside) + "," + std::to_string(y);
        }
        EXPECT_EQ(doubled, "") << "a band wider than the outline, knee at row " << knee;
        EXPECT_EQ(stubs, "") << "ink sticking out of the outline, knee at row " << knee;
    }
}

// Differing pixels of two pictures (ImageMagick's count); -1 when it cannot compare them.
long PixelsThatDiffer(const std::string& a, const std::string& b)
{
    const mediatest::ToolResult r = mediatest::RunTool({"compare", "-metric", "AE", a, b, "null:"});
    if (r.status != 0 && r.status != 1)
        return -1;
    return std::stol(r.out);
}

// Each shipped figure example copied alone into a folder of its own renders as it does in place,
// its figure included, with nothing said: the examples name their scenes through the figure
// engine's content folder, not by a path beside the examples.
TEST(CmdLineRender, EachFigureExampleCopiedAloneRendersItsFigure)
{
    SKIP_WITHOUT_TOOL("compare");
    for (const char* name : {"walk.vlmr", "figure.vlmr"}) {
        SCOPED_TRACE(name);
        const std::string example = treepaths::InSource(std::string("examples/") + name);
        ASSERT_TRUE(fs::exists(example)) << example;
        Sandbox box;
        fs::create_directories(box.File("anims"));
        fs::copy_file(example, box.File(std::string("anims/") + name));
        for (const auto& [document, folder] :
             {std::pair{example, "here"}, std::pair{box.File(std::string("anims/") + name), "there"}}) {
            fs::create_directory(box.File(folder));
            const Result r = box.Run({"-r", document, "-f", "png", "-start", "12", "-end", "12", "-o",
                                      std::string(folder) + "/f.png"});
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
        }
        EXPECT_EQ(box.Files("anims"), Names{name}) << "the render wrote beside the copy";
        EXPECT_EQ(PixelsThatDiffer(box.File("here/f00012.png"), box.File("there/f00012.png")), 0);
        // The figure is in the frame: the picture is not its corner's colour alone.
        const mediatest::ToolResult corner = mediatest::RunTool(
            {"convert", box.File("here/f00012.png"), "-format", "%[pixel:p{0,0}]", "info:"});
        ASSERT_EQ(corner.status, 0);
        const mediatest::ToolResult size =
            mediatest::RunTool({"identify", "-format", "%wx%h", box.File("here/f00012.png")});
        ASSERT_EQ(size.status, 0);
        ASSERT_EQ(
            mediatest::RunTool({"convert", "-size", size.out, "xc:" + corner.out, box.File("bg.png")}).status,
            0);
        EXPECT_GT(PixelsThatDiffer(box.File("here/f00012.png"), box.File("bg.png")), 1000);
    }
}

// A figure document whose scene is not there renders without the figure, exit status 0, and
// standard error names the layer, the scene file it looked for and how to give it back, once.
TEST(CmdLineRender, AFigureSceneThatIsNotThereIsNamedOnStandardError)
{
    SKIP_WITHOUT_TOOL("compare");
    const std::string example = treepaths::InSource("examples/figure.vlmr");
    ASSERT_TRUE(fs::exists(example)) << example;
    Sandbox box;
    fs::create_directories(box.File("away"));
    // The example naming its scene beside it, where there is none.
    std::string text;
    {
        std::ifstream in(example, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        text = all.str();
    }
    const std::string shipped = "\":Runtime:scenes:TestFigure.ws3\"";
    ASSERT_NE(text.find(shipped), std::string::npos);
    text.replace(text.find(shipped), shipped.size(), "\"TestFigure.ws3\"");
    std::ofstream(box.File("away/figure.vlmr"), std::ios::binary) << text;
    const std::string looked = box.File("away/TestFigure.ws3");
    struct Case {
        std::string document;
        std::string folder;
        std::string err;
    };
    const Case cases[] = {
        {example, "here", ""},
        {box.File("away/figure.vlmr"), "there",
         "velmora: warning: The scene file of the 3D layer \"Figure\" could not be found: " + looked +
             ". Put the scene file there, or beside the document, and open the document again; until then "
             "the layer shows no figure.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        fs::create_directory(box.File(c.folder));
        const Result r =
            box.Run({"-r", c.document, "-f", "png", "-start", "1", "-end", "1", "-o", c.folder + "/f.png"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(box.Files(c.folder), Names{"f00001.png"});
    }
    // Away from its scene the frame is the document's background alone.
    const mediatest::ToolResult corner =
        mediatest::RunTool({"convert", box.File("here/f00001.png"), "-format", "%[pixel:p{0,0}]", "info:"});
    ASSERT_EQ(corner.status, 0);
    ASSERT_EQ(
        mediatest::RunTool({"convert", "-size", "320x240", "xc:" + corner.out, box.File("bg.png")}).status,
        0);
    EXPECT_EQ(PixelsThatDiffer(box.File("there/f00001.png"), box.File("bg.png")), 0);
    EXPECT_GT(PixelsThatDiffer(box.File("here/f00001.png"), box.File("bg.png")), 1000)
        << "in place the figure shows";
}
