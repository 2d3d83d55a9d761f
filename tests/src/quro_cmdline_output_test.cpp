// The command-line render against what can go wrong around it: arguments and documents it must
// refuse at once, a disk that fills up, an export killed part way.
#include "Base/BFile.h"
#include "QEngine/QESceneWrite.h"
#include "lib_quro/qurodoc.h"
#include "rv_base/rv_messagesink.h"
#include "rv_base/rv_process.h"
#include "rv_base/rv_replacingfile.h"
#include "rv_base/rv_replacingset.h"
#include "scene_text.h"
#include "tests/common/address_sanitizer.h"
#include "tests/common/failing_calls.h"
#include "tests/common/run_tool.h"
#include "tests/common/small_disk.h"
#include "tests/common/tree_paths.h"
#include "tests/rv_movieio/media_tools.h"
#include "velmora_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <libavutil/version.h>
#include <random>
#include <sched.h>
#include <set>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using velmoratest::Result;
using velmoratest::Sandbox;
using velmoratest::SceneText;
using Names = std::vector<std::string>;
namespace fs = std::filesystem;

// A refusal, or a frame reached directly, costs the program's start and little more: under a
// second of processor time, or three for the sanitized program, whose start and leak check at exit
// alone take most of a second. Processor time, because a loaded machine stretches the clock (a
// start of the program has taken over a second by the clock there) but not the work done.
#if defined(VELMORA_ADDRESS_SANITIZER)
constexpr double kPromptCpuSeconds = 3.0;
#else
constexpr double kPromptCpuSeconds = 1.0;
#endif

// The scene with noise grain over every frame: frames that no image or movie format compresses
// much, so that a few of them fill a small disk.
std::string NoisySceneText(int width, int height, int first, int last)
{
    std::string text = SceneText(width, height, first, last);
    const std::string after = "back_color 240 240 230 255\n";
    text.insert(text.find(after) + after.size(), "noise_grain 60\n");
    return text;
}

// Every entry of a folder, hidden ones and folders too, sorted.
Names AllEntries(const std::string& folder)
{
    Names names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Movies of the 'png ' codec: large frames, and ffprobe counts them exactly.
void WritePngMoviePrefs(const Sandbox& box)
{
    box.Write(box.PrefsFile(), "\"QuroVersion\"\t\"2109\"\n\"qtCodec\"\t\"1886283552\"\n");
}

// Frames read back by ffprobe from a movie, or -1 when it is no movie it can read.
int ProbedFrames(const std::string& path)
{
    const std::string count = mediatest::Probe(path, "v:0", "stream=nb_read_frames", true);
    return count.empty() || count.find_first_not_of("0123456789") != std::string::npos ? -1
                                                                                       : std::stoi(count);
}

}  // namespace

// Each refusal ends before any work with its reason on standard error, nothing written, and exit
// status 2 for a mistake on the command line, 1 for a document or output that cannot be.
TEST(CmdLineRender, BadArgumentsAndRangesAreRefusedBeforeAnyWork)
{
    struct Case {
        std::vector<std::string> args;  // after "-r"
        const char* message;            // the start of standard error, past "velmora: "
        int status = 2;                 // 2 a mistake of the command line, 1 of the document or output
    };
    const std::vector<Case> cases = {
        {{"-start", "abc", "scene.vlmr"},
         "-start takes a frame number from -10000000 to 10000000, not \"abc\"."},
        {{"-start", "12x", "scene.vlmr"},
         "-start takes a frame number from -10000000 to 10000000, not \"12x\"."},
        {{"-end", "99999999999999999999", "scene.vlmr"},
         "-end takes a frame number from -10000000 to 10000000, not \"99999999999999999999\"."},
        {{"-end", "2147483647", "scene.vlmr"},
         "-end takes a frame number from -10000000 to 10000000, not \"2147483647\"."},
        {{"-start", "-10000001", "scene.vlmr"},
         "-start takes a frame number from -10000000 to 10000000, not \"-10000001\"."},
        {{"scene.vlmr", "-start"}, "No value given after -start."},
        {{"scene.vlmr", "-end"}, "No value given after -end."},
        {{"scene.vlmr", "-f"}, "No value given after -f."},
        {{"scene.vlmr", "-halfsize"}, "No value given after -halfsize."},
        {{"-halfsize", "maybe", "scene.vlmr"}, "-halfsize takes yes or no, not \"maybe\"."},
        {{"-premultiply", "1", "scene.vlmr"}, "-premultiply takes yes or no, not \"1\"."},
        {{"-f", "png", "low.vlmr"},
         "Error loading document: Read error at line 4: the frame range -2147483648 to 5 passes the limit",
         1},
        {{"-f", "png", "high.vlmr"},
         "Error loading document: Read error at line 4: the frame range 2147483647 to 5 passes the limit",
         1},
        {{"-f", "png", "pipe.vlmr"}, "File could not be opened: pipe.vlmr (not a regular file)", 1},
        {{"-f", "png", "folder.vlmr"}, "File could not be opened: folder.vlmr (Is a directory)", 1},
        {{"-f", "png", "-o", "out", "scene.vlmr"}, "Output could not be written: out (Is a directory)", 1},
        {{"-f", "qt", "-o", "out", "scene.vlmr"}, "Output could not be written: out (Is a directory)", 1},
        {{"-f", "swf", "-o", "out", "scene.vlmr"}, "Output could not be written: out (Is a directory)", 1},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        Sandbox box;
        box.Write("scene.vlmr", SceneText(16, 16, 1, 2));
        box.Write("low.vlmr", SceneText(16, 16, -2147483647 - 1, 5));
        box.Write("high.vlmr", SceneText(16, 16, 2147483647, 5));
        ASSERT_EQ(mkfifo(box.File("pipe.vlmr").c_str(), 0600), 0);
        box.Mkdir("folder.vlmr");
        box.Mkdir("out");
        std::vector<std::string> args = {"-r"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = box.Run(args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_LT(r.cpuSeconds, kPromptCpuSeconds);
        const std::string message = std::string("velmora: ") + c.message;
        EXPECT_EQ(r.err.substr(0, message.size()), message) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(box.Files(), (Names{"high.vlmr", "low.vlmr", "scene.vlmr"}));
        EXPECT_EQ(box.Files("out"), Names{});
    }
}

// The movie libraries load on a thread of their own while the document is read and the workers
// start: libraries that cannot be loaded still end the render with their reason, exit status 1 and
// no movie, not even its temporary.
TEST(CmdLineRender, MovieLibrariesThatCannotLoadFailTheRenderAndWriteNothing)
{
    Sandbox box;
    box.Write("scene.vlmr", SceneText(64, 48, 1, 24));
    box.Mkdir("libs");
    // Found first through the library path, as the one the program loads.
    box.Write("libs/libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR), "not a library\n");
    RV_ProcessOptions options = box.ProcessOptions();
    options.environment->push_back("LD_LIBRARY_PATH=" + box.File("libs"));
    const RV_ProcessResult run =
        RV_Process::Run({VELMORA_RUN_PROGRAM, "-r", "-f", "qt", "-o", "x.mov", "scene.vlmr"}, 60, options);
    ASSERT_EQ(run.outcome, RV_ProcessResult::kExited) << run.Describe(VELMORA_RUN_PROGRAM);
    EXPECT_EQ(run.status, 1);
    const std::string err = box.Read(".stderr");
    EXPECT_EQ(err.rfind("velmora: the FFmpeg libraries cannot be used: ", 0), 0u) << err;
    EXPECT_NE(err.find("libavutil"), std::string::npos) << err;
    EXPECT_EQ(box.Read(".stdout"), "");
    fs::remove(box.File(".stdout"));
    fs::remove(box.File(".stderr"));
    EXPECT_EQ(box.Files(), Names{"scene.vlmr"});
}

// The frames at the limit render without the work of the frames before them: a plain document goes
// to the frame directly, not through the ten million before it. Past its last key the scene holds,
// so the far frame is the last one.
TEST(CmdLineRender, TheFramesAtTheLimitRenderDirectly)
{
    Sandbox box;
    box.Write("scene.vlmr", SceneText(16, 16, 1, 4));
    const Result last = box.Run({"-r", "-start", "4", "-end", "4", "-f", "png", "scene.vlmr"});
    ASSERT_EQ(last.status, 0) << last.err;
    for (const char* frame : {"10000000", "9999999"}) {
        SCOPED_TRACE(frame);
        const Result r =
            box.Run({"-r", "-start", frame, "-end", "10000000", "-f", "png", "-o", "far.png", "scene.vlmr"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_LT(r.cpuSeconds, kPromptCpuSeconds);
        EXPECT_EQ(box.Read("far10000000.png"), box.Read("scene00004.png"));
    }
    EXPECT_EQ(box.Read("far9999999.png"), box.Read("scene00004.png"));
}

// A disk that fills up fails the render with the reason and exit status 1, on one thread and on
// several: a movie leaves the one that was there before, byte for byte, and no temporary; image
// and PSD sequences stop at the frame that failed, and every file left is the whole frame.
TEST(CmdLineRender, AFullDiskFailsAndKeepsWhatWasThere)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    struct Case {
        const char* format;
        int kilobytes;
        bool oneProcessor;
    };
    const Case cases[] = {
        {"qt", 32, false},
        {"qt", 256, false},
        {"qt", 256, true},
        {"psd", 32, false},
        {"psd", 256, false},
        {"psd", 256, true},
        {"png", 32, false},
        {"png", 256, false},
        {"png", 256, true},
        // libjpeg once printed its own "Output file write error" up to three times before the line.
        {"jpeg", 32, false},
        {"jpeg", 256, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " on " << c.kilobytes << " KB"
                                        << (c.oneProcessor ? ", one processor" : ""));
        Sandbox box;
        testtools::SmallDisk disk(box.File("disk"), c.kilobytes);
        if (!disk.Mounted())
            GTEST_SKIP() << disk.Why();
        WritePngMoviePrefs(box);
        box.Write("scene.vlmr", NoisySceneText(128, 96, 1, 48));
        box.Write("small.vlmr", SceneText(16, 16, 1, 1));
        const bool movie = std::string(c.format) == "qt";
        const std::string extension = movie ? "mov" : c.format;
        const std::string output = "disk/x." + extension;
        // The same render with room: what every file left on the full disk must be.
        if (!movie) {
            box.Mkdir("room");
            ASSERT_EQ(box.Run({"-r", "-f", c.format, "-o", "room/x." + extension, "scene.vlmr"}).status, 0);
        }
        std::string before;
        if (movie) {
            ASSERT_EQ(box.Run({"-r", "-f", "qt", "-o", output, "small.vlmr"}).status, 0);
            before = box.Read(output);
            ASSERT_FALSE(before.empty());
        }
        if (c.oneProcessor) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(sched_getcpu(), &one);
            ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);  // the program inherits it
        }
        const Result r = box.Run({"-r", "-f", c.format, "-o", output, "scene.vlmr"});
        sched_setaffinity(0, sizeof all, &all);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        const std::string reason = " (No space left on device)\n";
        ASSERT_GT(r.err.size(), reason.size());
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;

        if (movie) {
            // The movie names the call that failed: a write of its temporary, six letters at the end.
            const std::string told =
                "velmora: Output could not be written: " + output +
                " (No space left on device); it failed at write of disk/.x.mov.velmora-tmp-";
            EXPECT_EQ(r.err.substr(0, told.size()), told);
            EXPECT_EQ(r.err.size(), told.size() + 6 + 1) << r.err;
            EXPECT_TRUE(box.Read(output) == before) << "the old movie changed";
            EXPECT_EQ(AllEntries(box.File("disk")), Names{"x.mov"});
            continue;
        }
        // The frame, the reason and the call that failed with the path it was made on.
        EXPECT_NE(r.err.find(" (No space left on device); it failed at "), std::string::npos) << r.err;
        // "velmora: Output could not be written: disk/x00007.png (...)": frame 7 failed.
        const std::string prefix = "velmora: Output could not be written: disk/x";
        ASSERT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
        const int failed = std::stoi(r.err.substr(prefix.size(), 5));
        const Names left = AllEntries(box.File("disk"));
        for (const std::string& name : left) {
            SCOPED_TRACE(name);
            ASSERT_EQ(name.size(), 1 + 5 + 1 + extension.size());
            EXPECT_LT(std::stoi(name.substr(1, 5)), failed);
            EXPECT_TRUE(box.Read("disk/" + name) == box.Read("room/" + name)) << "not the whole frame";
        }
    }
}

// A render over the files an earlier one left under the same names, on a disk with no room left:
// exit 1 with the reason, every older file byte for byte as it was and no new file beside them.
TEST(CmdLineRender, AFailedRenderOverOlderFilesKeepsThemWhole)
{
    struct Case {
        const char* format;
        Names older;
        const char* says;  // the start of standard error
    };
    const Case cases[] = {
        {"png",
         {"x00001.png", "x00002.png", "x00003.png"},
         "velmora: Output could not be written: disk/x00001.png"},
        {"psd",
         {"x00001.psd", "x00002.psd", "x00003.psd"},
         "velmora: Output could not be written: disk/x00001.psd"},
        {"jpeg",
         {"x00001.jpg", "x00002.jpg", "x00003.jpg"},
         "velmora: Output could not be written: disk/x00001.jpg"},
        {"bmp",
         {"x00001.bmp", "x00002.bmp", "x00003.bmp"},
         "velmora: Output could not be written: disk/x00001.bmp"},
        {"tga",
         {"x00001.tga", "x00002.tga", "x00003.tga"},
         "velmora: Output could not be written: disk/x00001.tga"},
        {"swf", {"x.swf"}, "velmora: Output could not be written: disk/x.swf (No space left on device)"},
        {"qt", {"x.mov"}, "velmora: Output could not be written: disk/x.mov"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Sandbox box;
        testtools::SmallDisk disk(box.File("disk"), 2048);
        if (!disk.Mounted())
            GTEST_SKIP() << disk.Why();
        WritePngMoviePrefs(box);
        box.Write("small.vlmr", SceneText(16, 16, 1, 3));
        box.Write("scene.vlmr", NoisySceneText(128, 96, 1, 3));
        const std::string output = "disk/" + c.older.front().substr(0, 1) + "." +
                                   c.older.front().substr(c.older.front().rfind('.') + 1);
        ASSERT_EQ(box.Run({"-r", "-f", c.format, "-o", output, "small.vlmr"}).status, 0);
        std::vector<std::string> before;
        for (const std::string& name : c.older) {
            before.push_back(box.Read("disk/" + name));
            ASSERT_FALSE(before.back().empty()) << name;
        }
        testtools::FillDisk(box.File("disk/filler"));
        const Result r = box.Run({"-r", "-f", c.format, "-o", output, "scene.vlmr"});
        EXPECT_EQ(r.status, 1);
        // The program's own message is the last line (the JPEG library has its say before it).
        const size_t lastLine = r.err.rfind('\n', r.err.size() >= 2 ? r.err.size() - 2 : 0);
        const std::string said = r.err.substr(lastLine == std::string::npos ? 0 : lastLine + 1);
        EXPECT_EQ(said.rfind(c.says, 0), 0u) << r.err;
        EXPECT_NE(said.find("No space left on device"), std::string::npos) << r.err;
        for (size_t i = 0; i < c.older.size(); ++i)
            EXPECT_TRUE(box.Read("disk/" + c.older[i]) == before[i]) << c.older[i] << " changed";
        Names expected = c.older;
        expected.push_back("filler");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(AllEntries(box.File("disk")), expected);
    }
}

// The user's own hidden files beside a document and its frames, named as temporaries were once
// named, are byte for byte the same after renders that write the frames and then replace them.
TEST(CmdLineRender, TheUsersOwnHiddenFilesBesideTheFramesStay)
{
    Sandbox box;
    box.Write("walk.vlmr", SceneText(16, 16, 1, 2));
    const std::vector<std::pair<std::string, std::string>> users = {
        {".walk.vlmr.backup", "the user's document backup"},
        {".x00001.png.backup", "the user's frame backup"},
        {".x00002.png.Ab12Cd", "another of the user's"},
    };
    for (const auto& [name, bytes] : users)
        box.Write(name, bytes);
    for (int round = 0; round < 2; ++round) {
        const Result r = box.Run({"-r", "walk.vlmr", "-f", "png", "-o", "x.png"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    for (const auto& [name, bytes] : users)
        EXPECT_EQ(box.Read(name), bytes) << name;
    EXPECT_EQ(box.Files(), (Names{".walk.vlmr.backup", ".x00001.png.backup", ".x00002.png.Ab12Cd",
                                  "walk.vlmr", "x00001.png", "x00002.png"}));
}

// A frame whose name is a link: the link stays, and the file it leads to is the new frame.
TEST(CmdLineRender, AFrameWhoseNameIsALinkReplacesTheFileItLeadsTo)
{
    Sandbox box;
    box.Write("walk.vlmr", SceneText(16, 16, 1, 1));
    box.Mkdir("real");
    box.Write("real/x00001.png", "not yet a frame");
    fs::create_symlink("real/x00001.png", box.File("x00001.png"));
    const Result r = box.Run({"-r", "walk.vlmr", "-f", "png", "-o", "x.png", "-start", "1", "-end", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(box.File("x00001.png")));
    int width = 0;
    int height = 0;
    EXPECT_TRUE(velmoratest::PngSize(box.Read("real/x00001.png"), &width, &height));
    EXPECT_EQ(width, 16);
    EXPECT_EQ(AllEntries(box.File("real")), Names{"x00001.png"});
}

// What the in-process writers report through RV_ReportError while it lasts.
class ReportedErrors {
public:
    ReportedErrors()
    {
        sText.clear();
        RV_SetErrorSink([](const char* text) { sText += std::string(text) + "\n"; });
    }
    ~ReportedErrors() { RV_SetErrorSink(nullptr); }
    ReportedErrors(const ReportedErrors&) = delete;
    ReportedErrors& operator=(const ReportedErrors&) = delete;
    static const std::string& Text() { return sText; }

private:
    static std::string sText;
};

std::string ReportedErrors::sText;

// An access ACL in the kernel's form: version 2, then tag, permissions and id per entry (the
// owner, user 4242 reading, the group, the mask and others), sorted by tag.
std::string AccessAcl()
{
    std::string acl;
    const auto put = [&acl](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; i++)
            acl += static_cast<char>((value >> (8 * i)) & 0xff);
    };
    put(2, 4);
    for (const auto& [tag, perm, id] :
         {std::tuple{1u, 6u, 0xffffffffu}, std::tuple{2u, 4u, 4242u}, std::tuple{4u, 4u, 0xffffffffu},
          std::tuple{0x10u, 4u, 0xffffffffu}, std::tuple{0x20u, 0u, 0xffffffffu}}) {
        put(tag, 2);
        put(perm, 2);
        put(id, 4);
    }
    return acl;
}

std::string Attribute(const std::string& path, const char* name)
{
    char value[256];
    const ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? std::string("<none>") : std::string(value, static_cast<size_t>(n));
}

// A road by which a file is written: a one-frame render of walk.vlmr, or a write in this process.
// Either way the file at the sandbox's name is the one written.
struct WriterRoad {
    const char* road;
    const char* name;
    std::vector<std::string> args;                       // a render's, after "-r walk.vlmr"
    std::function<bool(const std::string& path)> write;  // else: true when it wrote the file
    // The render's result, or the write's as status 0 or 1 with what it reported and errno in err.
    Result Take(const Sandbox& box) const;
};

Result WriterRoad::Take(const Sandbox& box) const
{
    if (!args.empty()) {
        std::vector<std::string> all = {"-r", "walk.vlmr"};
        all.insert(all.end(), args.begin(), args.end());
        return box.Run(all);
    }
    const ReportedErrors reported;
    Result result;
    errno = 0;
    result.status = write(box.File(name)) ? 0 : 1;
    result.err = ReportedErrors::Text() + "(" + std::strerror(errno) + ")";
    return result;
}

// Every road of a file the program replaces.
std::vector<WriterRoad> EveryWriterRoad()
{
    return {
        {"a PNG frame", "x00001.png", {"-f", "png", "-o", "x.png"}, nullptr},
        {"a PSD frame", "x00001.psd", {"-f", "psd", "-o", "x.psd"}, nullptr},
        {"a SWF movie", "x.swf", {"-f", "swf", "-o", "x.swf"}, nullptr},
        {"a movie", "x.mov", {"-f", "qt", "-o", "x.mov"}, nullptr},
        {"an OBJ export",
         "x.obj",
         {},
         [](const std::string& path) { return QuroDoc().ExportFile(path.c_str(), QURO_EXPORT_OBJ) == 0; }},
        {"a 2D document save",
         "x.vlmr",
         {},
         [](const std::string& path) {
             struct stat old;
             const bool linked = stat(path.c_str(), &old) == 0 && old.st_nlink > 1;
             QuroDoc doc;
             doc.SetPath(path.c_str());
             const bool saved = doc.Save(nullptr) == 0;
             if (!saved)
                 RV_ReportError(static_cast<const char*>(doc.SaveError()));
             // The window shows a save's notices: the other names' among them.
             const auto& notices = doc.SaveNotices();
             EXPECT_EQ(std::count_if(notices.begin(), notices.end(),
                                     [](const RV_String& n) {
                                         return std::string(n).find("keep the older version") !=
                                                std::string::npos;
                                     }),
                       linked ? 1 : 0);
             return saved;
         }},
        {"a figure's scene",
         "x.ws3",
         {},
         [](const std::string& path) {
             return QESaveFileByRename(path.c_str(), false, [](BFile* file) {
                        return file->printf("{\n}\n") && file->Close() ? 1 : 0;
                    }) == 1;
         }},
    };
}

void WriteWalk(const Sandbox& box)
{
    WritePngMoviePrefs(box);
    box.Write("walk.vlmr", SceneText(16, 16, 1, 1));
}

// A name whose links cannot be followed (a loop) is refused on every road that writes a file, with
// the system's reason, and nothing is written: the links stay as they were.
TEST(CmdLineRender, ANameThatIsALoopOfLinksIsRefusedOnEveryRoad)
{
    for (const WriterRoad& road : EveryWriterRoad()) {
        SCOPED_TRACE(road.road);
        Sandbox box;
        WriteWalk(box);
        const std::string name = box.File(road.name);
        const std::string other = box.File(std::string("other-") + road.name);
        fs::create_symlink(other, name);
        fs::create_symlink(name, other);
        // The folder a run makes for itself aside.
        const auto listed = [&box] {
            Names names = AllEntries(box.Path());
            names.erase(std::remove(names.begin(), names.end(), "run"), names.end());
            return names;
        };
        const Names entries = listed();
        const Result r = road.Take(box);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("Too many levels of symbolic links"), std::string::npos) << r.err;
        // An export and the scene's writer give a code; their callers name the file.
        if (!road.args.empty() || std::string(road.name) == "x.vlmr") {
            EXPECT_NE(r.err.find(road.name), std::string::npos) << r.err;
        }
        EXPECT_TRUE(fs::is_symlink(name) && fs::read_symlink(name) == other);
        EXPECT_TRUE(fs::is_symlink(other) && fs::read_symlink(other) == name);
        EXPECT_EQ(listed(), entries);
    }
}

// Every replacing writer gives its new file what the older file had: owner and group, mode, a
// user attribute and the access ACL. A second name (a hard link) of the older file keeps the
// older bytes, and the writer says so once.
TEST(CmdLineRender, EveryReplacingWriterKeepsTheOlderFilesOwnerModeAndAttributes)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a file another owner needs root";
    const std::string acl = AccessAcl();
    for (const WriterRoad& road : EveryWriterRoad()) {
        SCOPED_TRACE(road.road);
        Sandbox box;
        WriteWalk(box);
        const std::string path = box.File(road.name);
        const std::string other = box.File("other-name");
        box.Write(road.name, "the older file");
        ASSERT_EQ(chown(path.c_str(), 12345, 12346), 0);
        ASSERT_EQ(chmod(path.c_str(), 0640), 0);
        if (setxattr(path.c_str(), "user.x", "kept", 4, 0) != 0 ||
            setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
            GTEST_SKIP() << "the sandbox's file system takes no user attributes or ACLs: "
                         << std::strerror(errno);
        ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
        const Result r = road.Take(box);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(box.Read(road.name), "the older file");
        EXPECT_EQ(box.Read("other-name"), "the older file");
        struct stat info;
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 12345u);
        EXPECT_EQ(info.st_gid, 12346u);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        EXPECT_EQ(info.st_nlink, 1u);
        EXPECT_EQ(Attribute(path, "user.x"), "kept");
        EXPECT_EQ(Attribute(path, "system.posix_acl_access"), acl);
        const std::string notice =
            "Saved under this name only; the file's other names (1 hard link) keep the older version: ";
        EXPECT_NE(r.err.find(notice), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(notice), r.err.rfind(notice)) << "told more than once: " << r.err;
    }
}

// A run with the failing calls preloaded, one of them armed by variable ("<n>:<errno>",
// failing_calls_preload.cpp).
// Sanitized, the run is checked for memory errors and undefined behaviour but not for leaks: the
// preload enters the sanitizer's symbolizer too, which then cannot start, and a system library's
// start-up block (the movie writer's TLS stack loading p11-kit in a worker) is told as a leak
// without the frames its suppression names.
Result RunFailing(const Sandbox& box, const char* variable, const char* value,
                  const std::vector<std::string>& args)
{
    setenv("LD_PRELOAD", treepaths::FailingCallsPreload(), 1);
    setenv(variable, value, 1);
#if defined(VELMORA_ADDRESS_SANITIZER)
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string kept = asan ? asan : "";
    setenv("ASAN_OPTIONS", (kept + (kept.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
#endif
    const Result r = box.Run(args);
#if defined(VELMORA_ADDRESS_SANITIZER)
    if (asan)
        setenv("ASAN_OPTIONS", kept.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
#endif
    unsetenv("LD_PRELOAD");
    unsetenv(variable);
    return r;
}

// Every format's output that cannot be written is told in one wording, "Output could not be
// written: PATH (reason)" and, where a call failed, "; it failed at CALL of PATH" with the path
// the call was made on: the movie said "Error creating output movie", the SWF movie put its
// reason before its path, and a failed rename named no path. The file's own last call is named as
// itself: a failed close was told as a write, and the SWF movie's write (its bytes go out when the
// stream is flushed) as a close.
TEST(CmdLineRender, EveryFormatsOutputFailureIsToldInOneWording)
{
    Sandbox box;
    box.Write("walk.vlmr", SceneText(16, 16, 1, 1));
    box.Mkdir("out");
    const std::string here = fs::canonical(box.Path()).string() + "/";
    const struct {
        const char* format;
        const char* output;   // what -o names
        std::string file;     // the file the message names
        const char* failing;  // the file's own call made to fail: the variable and the call named
        const char* call;
    } rows[] = {
        {"jpeg", "x.jpg", "x00001.jpg", "VELMORA_FAILING_CLOSE", "close"},
        {"png", "x.png", "x00001.png", "VELMORA_FAILING_CLOSE", "close"},
        {"bmp", "x.bmp", "x00001.bmp", "VELMORA_FAILING_CLOSE", "close"},
        {"tga", "x.tga", "x00001.tga", "VELMORA_FAILING_CLOSE", "close"},
        {"psd", "x.psd", "x00001.psd", "VELMORA_FAILING_CLOSE", "close"},
        {"qt", "x.mov", "x.mov", "VELMORA_FAILING_CLOSE", "close"},
        {"swf", "x.swf", "x.swf", "VELMORA_FAILING_WRITE", "write"},
        {"swf", "x.swf", "x.swf", "VELMORA_FAILING_CLOSE", "close"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.format);
        // Refused before any work: a folder in the output's place.
        fs::create_directory(box.File(row.file));
        const Result refused = box.Run({"-r", "-f", row.format, "-o", row.output, "walk.vlmr"});
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, "velmora: Output could not be written: " + row.file + " (Is a directory)\n");
        fs::remove(box.File(row.file));
        // Failed at a call: the rename that would give the new file the older file's name.
        box.Write(row.file, "the older file");
        const Result failed = RunFailing(box, "VELMORA_FAILING_RENAME", "1:30",
                                         {"-r", "-f", row.format, "-o", row.output, "walk.vlmr"});  // EROFS
        EXPECT_EQ(failed.status, 1);
        const std::string told = "velmora: Output could not be written: " + std::string(row.file) +
                                 " (Read-only file system); it failed at rename of ";
        EXPECT_EQ(failed.err.substr(0, told.size()), told) << failed.err;
        const std::string at = failed.err.substr(std::min(failed.err.size(), told.size()));
        EXPECT_TRUE(at == row.file + "\n" || at == here + row.file + "\n") << failed.err;
        EXPECT_EQ(box.Read(row.file), "the older file");
        for (const std::string& name : AllEntries(box.Path()))
            EXPECT_NE(name.rfind(".x", 0), 0u) << "a temporary is left: " << name;
        fs::remove(box.File(row.file));

        // Failed at the file's own first write or close, in a folder of its own (only what is
        // written there is counted): told as that call, on the file or its temporary there.
        SCOPED_TRACE(row.call);
        box.Write("out/" + row.file, "the older file");
        const std::string armed = std::string("1:5:") + here + "out/";  // EIO
        const Result own =
            RunFailing(box, row.failing, armed.c_str(),
                       {"-r", "-f", row.format, "-o", std::string("out/") + row.output, "walk.vlmr"});
        EXPECT_EQ(own.status, 1);
        const std::string ownTold = "velmora: Output could not be written: out/" + row.file +
                                    " (Input/output error); it failed at " + row.call + " of ";
        EXPECT_EQ(own.err.substr(0, ownTold.size()), ownTold) << own.err;
        const std::string ownAt = own.err.substr(std::min(own.err.size(), ownTold.size()));
        const std::string hidden = "out/." + std::string(row.output) + ".velmora-tmp-";
        EXPECT_TRUE(ownAt == "out/" + row.file + "\n" || ownAt.rfind(hidden, 0) == 0) << own.err;
        EXPECT_EQ(box.Read("out/" + row.file), "the older file");
        EXPECT_EQ(AllEntries(box.File("out")), Names{row.file});
        fs::remove(box.File("out/" + row.file));
    }
}

// A frame that fails its sync (the disk fails to keep it) never takes the name: the older frame
// stays byte for byte, nothing is left beside it, and the render exits 1 naming it and the cause.
TEST(CmdLineRender, AFrameThatFailsItsSyncKeepsTheOlderFrame)
{
    Sandbox box;
    box.Write("walk.vlmr", SceneText(16, 16, 1, 1));
    box.Write("x00001.png", "the older frame");
    const Result r = RunFailing(box, "VELMORA_FAILING_FSYNC", "1:5",
                                {"-r", "walk.vlmr", "-f", "png", "-o", "x.png"});  // EIO
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Output could not be written: x00001.png (Input/output error)"), std::string::npos)
        << r.err;
    EXPECT_EQ(box.Read("x00001.png"), "the older frame");
    EXPECT_EQ(box.Files(), (Names{"walk.vlmr", "x00001.png"}));
}

// A frame or movie whose folder fails its sync after the rename has its new file in place: the
// render says it was saved but not flushed, naming the folder (the working one here) and the
// cause, and exits 1 as a
// movie or document that fails there does.
TEST(CmdLineRender, AFrameWhoseFolderFailsItsSyncAfterTheRenameIsToldSavedNotFlushed)
{
    const struct {
        const char* format;
        const char* output;
        const char* file;
        const char* magic;
    } cases[] = {
        {"png", "x.png", "x00001.png", "\x89PNG"},
        {"bmp", "x.bmp", "x00001.bmp", "BM"},
        {"psd", "x.psd", "x00001.psd", "8BPS"},
        {"swf", "x.swf", "x.swf", "CWS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        Sandbox box;
        box.Write("walk.vlmr", SceneText(16, 16, 1, 1));
        box.Write(c.file, "the older frame");
        // The first sync is the new file's, the second its folder's after the rename.
        const Result r = RunFailing(box, "VELMORA_FAILING_FSYNC", "2:5",
                                    {"-r", "walk.vlmr", "-f", c.format, "-o", c.output});  // EIO
        EXPECT_EQ(r.status, 1) << r.err;
        const std::string told =
            "velmora: Saved, but the folder could not be flushed: . (Input/output error)\n";
        EXPECT_EQ(r.err, told);
        EXPECT_EQ(box.Read(c.file).rfind(c.magic, 0), 0u) << "the new file is not in place";
        EXPECT_EQ(box.Files(), (Names{"walk.vlmr", c.file}));
    }
}

// A document whose save was cut short between a file it names and itself, where the older file
// cannot be put back (the folder refuses renames, as a read-only one does): the render says once
// which file is from the save and which from before it, and renders nothing; where the folder
// takes renames again, the save is taken back and the render goes on.
TEST(CmdLineRender, ADocumentOutOfStepWithAFileOfItsSaveIsNotRendered)
{
    Sandbox box;
    box.Write("walk.vlmr", SceneText(16, 16, 1, 1));
    box.Write("walk.ws3", "the older scene");
    const std::string document = box.File("walk.vlmr");
    const std::string scene = box.File("walk.ws3");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The save's two new files, then killed at the document's rename.
        const std::string sceneTemporary = RV_HiddenPrefix(scene, "tmp") + "Ab12Cd";
        const std::string documentTemporary = RV_HiddenPrefix(document, "tmp") + "Ab12Cd";
        box.Write(fs::path(sceneTemporary).filename().string(), "the newer scene");
        box.Write(fs::path(documentTemporary).filename().string(), SceneText(32, 32, 1, 1));
        RV_ReplacingSet set;
        set.Add(sceneTemporary, scene);
        set.Add(documentTemporary, document);
        testtools::ArmFailingCall(testtools::FailingCall::kRename, 2, 0);
        set.Commit();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == testtools::kKilledStatus) << status;
    ASSERT_EQ(box.Read("walk.ws3"), "the newer scene");

    const Result refused = RunFailing(box, "VELMORA_FAILING_RENAME", "1:30",
                                      {"-r", "walk.vlmr", "-f", "png", "-o", "x.png"});  // EROFS
    EXPECT_NE(refused.status, 0);
    const std::string told =
        "its files are out of step. From that save: " + scene + "; as before it: " + document;
    EXPECT_NE(refused.err.find(told), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find("out of step"), refused.err.rfind("out of step")) << "told more than once";
    EXPECT_EQ(box.Read("walk.ws3"), "the newer scene");
    // The journal stays for the open that can finish it.
    const Names files = box.Files();
    EXPECT_EQ(std::count_if(
                  files.begin(), files.end(),
                  [](const std::string& name) { return name.rfind(".walk.vlmr.velmora-saving-", 0) == 0; }),
              1);
    for (const std::string& name : box.Files())
        EXPECT_NE(name.rfind("x", 0), 0u) << "a frame was rendered: " << name;

    const Result rendered = box.Run({"-r", "walk.vlmr", "-f", "png", "-o", "x.png"});
    EXPECT_EQ(rendered.status, 0) << rendered.err;
    EXPECT_NE(rendered.err.find("taken back"), std::string::npos) << rendered.err;
    EXPECT_EQ(box.Read("walk.ws3"), "the older scene");
    int width = 0;
    int height = 0;
    EXPECT_TRUE(velmoratest::PngSize(box.Read("x00001.png"), &width, &height));
    EXPECT_EQ(width, 16) << "the document from before the save";
}

// Movie exports killed at random moments leave the movie that was there or the new one whole;
// the next export of the name removes the temporaries the killed ones left.
TEST(CmdLineRender, AKilledMovieExportLeavesTheOldMovieOrTheNewOneWhole)
{
    if (!mediatest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe is not installed (tools/install-deps)";
    Sandbox box;
    WritePngMoviePrefs(box);
    constexpr int kFrames = 30;
    box.Write("scene.vlmr", NoisySceneText(160, 120, 1, kFrames));
    box.Write("small.vlmr", SceneText(16, 16, 1, 2));
    ASSERT_EQ(box.Run({"-r", "-f", "qt", "-o", "x.mov", "small.vlmr"}).status, 0);
    std::string whole = box.Read("x.mov");
    ASSERT_EQ(ProbedFrames(box.File("x.mov")), 2);

    const auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(box.Run({"-r", "-f", "qt", "-o", "timed.mov", "scene.vlmr"}).status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    fs::remove(box.File("timed.mov"));

    const unsigned seed = 196;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> moment(0.0, seconds * 1.1);
    const std::vector<std::string> argv = {
        treepaths::VelmoraExe(), "-r", "-f", "qt", "-o", "x.mov", "scene.vlmr"};
    for (int kill = 0; kill < 10; kill++) {
        const double at = moment(random);
        SCOPED_TRACE(testing::Message()
                     << "seed " << seed << ", kill " << kill << " at " << at << " s of " << seconds << " s");
        RV_Process export_;
        ASSERT_TRUE(export_.Start(argv, box.ProcessOptions()));
        std::this_thread::sleep_for(std::chrono::duration<double>(at));
        if (export_.Running() && export_.Group() > 1)
            ::kill(-export_.Group(), SIGKILL);
        export_.Wait(60);
        const std::string now = box.Read("x.mov");
        if (now != whole) {
            // Not the old movie: then the new one, every frame of it.
            EXPECT_EQ(ProbedFrames(box.File("x.mov")), kFrames);
            whole = now;
        }
    }
    const Result r = box.Run({"-r", "-f", "qt", "-o", "x.mov", "scene.vlmr"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ProbedFrames(box.File("x.mov")), kFrames);
    for (const std::string& name : AllEntries(box.Path()))
        EXPECT_NE(name.rfind(".x.mov.", 0), 0u) << "a temporary is left: " << name;
}

// Frame renders killed at random moments leave each frame there whole and, once the names are
// rendered again, no hidden file beside them. A frame is written unnamed until whole; only a kill
// between its link under a hidden name and the rename onto its own (a window the scheduler can
// stretch) leaves one, which the next commit of that name removes.
TEST(CmdLineRender, AKilledFrameRenderLeavesNoTemporary)
{
    Sandbox box;
    constexpr int kFrames = 30;
    box.Write("scene.vlmr", NoisySceneText(160, 120, 1, kFrames));
    box.Mkdir("room");
    const auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(box.Run({"-r", "-f", "png", "-o", "room/f.png", "scene.vlmr"}).status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

    const unsigned seed = 22;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> moment(0.0, seconds);
    const std::vector<std::string> argv = {
        treepaths::VelmoraExe(), "-r", "-f", "png", "-o", "f.png", "scene.vlmr"};
    const auto hidden = [&box] {
        Names left;
        for (const std::string& name : AllEntries(box.Path()))
            if (name.rfind(".f", 0) == 0)
                left.push_back(name);
        return left;
    };
    int framesSeen = 0;
    std::set<std::string> leftByKills;
    for (int kill = 0; kill < 10; kill++) {
        const double at = moment(random);
        SCOPED_TRACE(testing::Message()
                     << "seed " << seed << ", kill " << kill << " at " << at << " s of " << seconds << " s");
        RV_Process render;
        ASSERT_TRUE(render.Start(argv, box.ProcessOptions()));
        std::this_thread::sleep_for(std::chrono::duration<double>(at));
        if (render.Running() && render.Group() > 1)
            ::kill(-render.Group(), SIGKILL);
        render.Wait(60);
        for (const std::string& name : hidden())
            leftByKills.insert(name);
        for (const std::string& name : AllEntries(box.Path())) {
            if (name.size() == 10 && name[0] == 'f' && name.substr(6) == ".png") {
                EXPECT_TRUE(box.Read(name) == box.Read("room/" + name)) << name << " is not whole";
                framesSeen++;
            }
        }
    }
    std::printf("%d frames found whole after the kills, %zu hidden files seen\n", framesSeen,
                leftByKills.size());
    const Result r = box.Run({"-r", "-f", "png", "-o", "f.png", "scene.vlmr"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(hidden(), Names{});
    EXPECT_TRUE(box.Read("f00030.png") == box.Read("room/f00030.png"));
}

// An interrupted render (SIGINT or SIGTERM, as a terminal's Ctrl+C or a session's end sends) ends
// with that signal's own status, its temporaries gone and nothing partial under an output's name:
// a movie leaves the older movie, frames each whole. The movie's temporary was left beside it.
TEST(CmdLineRender, AnInterruptedRenderEndsWithTheSignalAndLeavesNoTemporary)
{
    if (!mediatest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe is not installed (tools/install-deps)";
    Sandbox box;
    WritePngMoviePrefs(box);
    box.Write("scene.vlmr", NoisySceneText(160, 120, 1, 400));
    box.Mkdir("out");
    const struct {
        const char* name;
        const char* format;
        const char* output;
        const char* started;  // a name in out/ that shows the render is writing
        int signal;
    } rows[] = {
        {"a movie, SIGINT", "qt", "out/x.mov", ".x.mov.velmora-tmp-", SIGINT},
        {"a movie, SIGTERM", "qt", "out/x.mov", ".x.mov.velmora-tmp-", SIGTERM},
        {"frames, SIGINT", "png", "out/f.png", "f00002.png", SIGINT},
    };
    const std::string older = "the older movie";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (const std::string& name : AllEntries(box.File("out")))
            fs::remove(box.File("out/" + name));
        box.Write("out/x.mov", older);
        const std::vector<std::string> argv = {
            treepaths::VelmoraExe(), "-r", "-f", row.format, "-o", row.output, "scene.vlmr"};
        RV_Process render;
        ASSERT_TRUE(render.Start(argv, box.ProcessOptions()));
        const pid_t pid = render.Group();  // the program's own pid: it leads its group
        ASSERT_GT(pid, 1);
        // Signalled once it writes (a hang guard of a minute for the start).
        const auto started = [&] {
            for (const std::string& name : AllEntries(box.File("out")))
                if (name.rfind(row.started, 0) == 0)
                    return true;
            return false;
        };
        for (int wait = 0; wait < 6000 && !started() && render.Running(); wait++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(started()) << "the render never began writing";
        ASSERT_TRUE(render.Running()) << "the render ended before it was signalled";
        ASSERT_EQ(::kill(pid, row.signal), 0);
        const RV_ProcessResult& ended = render.Wait(60);
        EXPECT_EQ(ended.outcome, RV_ProcessResult::kSignalled) << ended.Describe("velmora");
        EXPECT_EQ(ended.signal, row.signal);
        for (const std::string& name : AllEntries(box.File("out"))) {
            EXPECT_NE(name[0], '.') << "a temporary is left: " << name;
            if (name == "x.mov")
                continue;
            int width = 0, height = 0;
            EXPECT_TRUE(velmoratest::PngSize(box.Read("out/" + name), &width, &height) && width == 160 &&
                        height == 120)
                << name << " is not a whole frame";
        }
        EXPECT_EQ(box.Read("out/x.mov"), older) << "a part of the movie took its name";
    }
}

// An interrupted render of a figure removes the figure engine's private folder before it ends by
// the signal; the folder used to be left for the next engine's start to sweep.
TEST(CmdLineRender, AnInterruptedFigureRenderRemovesTheFigureEnginesFolder)
{
    Sandbox box;
    box.Mkdir("tmp");
    box.Mkdir("out");
    RV_ProcessOptions options = box.ProcessOptions();
    std::vector<std::string>& env = *options.environment;
    env.erase(std::remove_if(env.begin(), env.end(),
                             [](const std::string& e) { return e.rfind("TMPDIR=", 0) == 0; }),
              env.end());
    env.push_back("TMPDIR=" + box.File("tmp"));
    const std::string engines = box.File("tmp/velmora-3d-" + std::to_string(getuid()));
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        fs::remove_all(box.File("out"));
        box.Mkdir("out");
        RV_Process render;
        ASSERT_TRUE(render.Start({treepaths::VelmoraExe(), "-r", treepaths::InSource("examples/figure.vlmr"),
                                  "-f", "png", "-start", "1", "-end", "100000", "-o", "out/f.png"},
                                 options));
        const pid_t pid = render.Group();  // the program's own pid: it leads its group
        ASSERT_GT(pid, 1);
        // Signalled once it has written a frame and made its folder (a hang guard of a minute).
        const auto started = [&] {
            return fs::exists(box.File("out/f00002.png")) && !AllEntries(engines).empty();
        };
        for (int wait = 0; wait < 6000 && !started() && render.Running(); wait++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(started()) << "the render never began writing";
        ASSERT_TRUE(render.Running()) << "the render ended before it was signalled";
        ASSERT_EQ(::kill(pid, signal), 0);
        const RV_ProcessResult& ended = render.Wait(60);
        EXPECT_EQ(ended.outcome, RV_ProcessResult::kSignalled) << ended.Describe("velmora");
        EXPECT_EQ(ended.signal, signal);
        EXPECT_EQ(AllEntries(engines), Names{}) << "the figure engine's folder is left";
    }
}

// A movie asked for under an image's name is written under that name with ".mov" added, which
// ffprobe reads as a movie, and the command says so; no file takes the image's name.
TEST(CmdLineRender, AMovieGivenAnImageNameIsWrittenAsAMovieBesideIt)
{
    if (!mediatest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe is not installed (tools/install-deps)";
    Sandbox box;
    WritePngMoviePrefs(box);
    box.Write("small.vlmr", SceneText(16, 16, 1, 2));
    for (const char* name : {"x.png", "y.JPG"}) {
        SCOPED_TRACE(name);
        const Result r = box.Run({"-r", "-f", "qt", "-o", name, "small.vlmr"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(fs::exists(box.File(name))) << "a movie under an image's name";
        EXPECT_EQ(ProbedFrames(box.File(std::string(name) + ".mov")), 2);
        EXPECT_NE(r.err.find(std::string(name) + ".mov"), std::string::npos) << r.err;
    }
    // A movie's own name and an image export under an image's name stay as given.
    ASSERT_EQ(box.Run({"-r", "-f", "qt", "-o", "z.mov", "small.vlmr"}).status, 0);
    EXPECT_EQ(ProbedFrames(box.File("z.mov")), 2);
    ASSERT_EQ(box.Run({"-r", "-f", "png", "-o", "still.png", "small.vlmr"}).status, 0);
    EXPECT_FALSE(fs::exists(box.File("still.png.mov")));
}

// Frames asked for under another format's name take their own format's extension, and the command
// says so once; ImageMagick reads each written frame as the format asked for. A name of the
// format's own kind (.jpeg for JPEG) is kept.
TEST(CmdLineRender, FramesGivenAnotherFormatsNameTakeTheirOwnExtension)
{
    if (!testtools::HaveTool("identify"))
        GTEST_SKIP() << "ImageMagick is not installed (tools/install-deps)";
    Sandbox box;
    box.Write("small.vlmr", SceneText(16, 16, 1, 2));
    struct Row {
        const char* word;
        const char* asked;
        const char* stem;  // of the frames written: stem00001.ext
        const char* ext;
        const char* magick;  // ImageMagick's name of the format
    };
    const Row rows[] = {
        {"psd", "s.mov", "s", "psd", "PSD"},  {"png", "t.swf", "t", "png", "PNG"},
        {"png", "u.JPG", "u", "png", "PNG"},  {"jpeg", "v.jpeg", "v", "jpeg", "JPEG"},
        {"bmp", "w.psd", "w", "bmp", "BMP3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.asked);
        const Result r = box.Run({"-r", "-f", row.word, "-o", row.asked, "small.vlmr"});
        ASSERT_EQ(r.status, 0) << r.err;
        const bool renamed = std::string(row.asked) != std::string(row.stem) + "." + row.ext;
        size_t warnings = 0;
        for (size_t at = r.err.find("velmora: warning:"); at != std::string::npos;
             at = r.err.find("velmora: warning:", at + 1))
            ++warnings;
        EXPECT_EQ(warnings, renamed ? 1u : 0u) << r.err;
        for (int frame = 1; frame <= 2; ++frame) {
            const std::string name = std::string(row.stem) + "0000" + std::to_string(frame) + "." + row.ext;
            ASSERT_TRUE(fs::exists(box.File(name))) << name << "\n" << r.err;
            const testtools::ToolResult format =
                testtools::RunTool({"identify", "-format", "%m", box.File(name) + "[0]"});
            EXPECT_EQ(format.out, row.magick) << name;
        }
        if (renamed) {
            EXPECT_NE(r.err.find(std::string(row.stem) + "." + row.ext), std::string::npos) << r.err;
        }
    }
}

// "-o" read as a shell user reads it: "-" (standard output) and a name in /dev are refused before
// any work, a name without an extension takes the format's own.
TEST(CmdLineRender, OutputNamesMeanWhatTheyMeanInAShell)
{
    struct Case {
        const char* format;
        const char* output;
        int status;
        const char* err;  // the start of standard error
        Names files;      // written into the sandbox
    };
    const char* const kStandardOutput =
        "velmora: -o - would write to standard output, which takes no frames or movie: name a file\n";
    const Case cases[] = {
        {"png", "-", 2, kStandardOutput, {}},
        {"qt", "-", 2, kStandardOutput, {}},
        {"png",
         "/dev/stdout",
         1,
         "velmora: Output could not be written: /dev/stdout.png (/dev holds devices, not files: name a file "
         "in "
         "another folder)\n",
         {}},
        {"qt",
         "/dev/stdout",
         1,
         "velmora: Output could not be written: /dev/stdout.mov (/dev holds devices, not files: name a file "
         "in "
         "another folder)\n",
         {}},
        {"png", "a", 0, "", {"a00001.png", "a00002.png"}},
        {"qt", "a", 0, "", {"a.mov"}},
        {"png", "a.png", 0, "", {"a00001.png", "a00002.png"}},
        {"qt",
         "a.png",
         0,
         "velmora: warning: \"a.png\" names an image; the movie is written to \"a.png.mov\".\n",
         {"a.png.mov"}},
        // A movie named after a FIFO would be written into whatever reads it (a FIFO, not a device:
        // a program that does not refuse it, run as root, would replace a device named here).
        {"qt",
         "pipe.mov",
         1,
         "velmora: Output could not be written: pipe.mov (a device, FIFO or socket, not a file)\n",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.output);
        Sandbox box;
        box.Write("scene.vlmr", SceneText(16, 16, 1, 2));
        ASSERT_EQ(mkfifo(box.File("pipe.mov").c_str(), 0600), 0);
        const Result r = box.Run({"-r", "-f", c.format, "-o", c.output, "scene.vlmr"});
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.substr(0, std::string(c.err).size()), c.err);
        Names written = box.Files();
        written.erase(std::remove(written.begin(), written.end(), "scene.vlmr"), written.end());
        EXPECT_EQ(written, c.files);
    }
}
