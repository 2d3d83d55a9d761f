#include "lib_quro/qurodoc.h"

#include "lib_quro/m_mesh.h"
#include "lib_quro/m_style.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/notelayer.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_filestream.h"
#include "rv_base/rv_memstream.h"
#include "tests/common/failing_calls.h"
#include "tests/common/plain_user.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tree_paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <signal.h>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A private folder for one test, removed with its contents.
class Folder : public TempFolder {
public:
    Folder() : TempFolder("velmora-doc") {}
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::string SaveToMemory(QuroDoc& doc)
{
    RV_MemStream stream;
    stream.OpenWrite();
    EXPECT_EQ(doc.Save(&stream, nullptr), 0);
    return std::string(stream.RawData(), static_cast<size_t>(stream.FileSize()));
}

struct Opened {
    bool corrupt;
    std::string error;
};

// Reads the text as a document from memory; `check` looks at the document before it goes.
template <typename Check>
Opened OpenText(const std::string& text, Check check)
{
    RV_MemStream stream;
    stream.OpenRead(text.data(), static_cast<int>(text.size()));
    QuroDoc doc(&stream);
    check(doc);
    return Opened{doc.IsCorrupt(), stream.ErrorMessage()};
}

Opened OpenText(const std::string& text)
{
    return OpenText(text, [](QuroDoc&) {});
}

// Reads the text as the file at path holds it (as a disk file's text, which differs from a
// memory document's); the number of layers read, -1 when it opens corrupt with error set.
int OpenAsFile(const std::string& text, const std::string& path, std::string* error)
{
    RV_MemStream stream;
    stream.OpenRead(text.data(), static_cast<int>(text.size()), path.c_str());
    QuroDoc doc(&stream);
    *error = stream.ErrorMessage();
    return doc.IsCorrupt() ? -1 : doc.CountLayers();
}

const char kHeader[] = "application/x-vnd.rv_qurodoc\nversion 31\n";

}  // namespace

TEST(QuroDocFile, NewDocumentOnDiskStartsWithTheStaticValues)
{
    Folder folder;
    QuroDoc doc;
    doc.SetPath(folder.File("new.vlmr").c_str());
    doc.SetDirty(true);
    ASSERT_EQ(doc.Save(static_cast<const char*>(nullptr)), 0);
    EXPECT_FALSE(doc.IsDirty());
    const std::vector<std::string> expected = {
        "application/x-vnd.rv_qurodoc",
        "version 32",
        "### ends with the line \"### end\"",
        "",
        "### static values",
        "dimensions 872 486",
        "frame_range 1 240",
        "fps 24",
        "back_color 255 255 255 255",
        "noise_grain 0",
        "allow_3d true",
        "depth_sort false",
        "distance_sort false",
        "depth_of_field false 2 1 0.05",
        "global_render_style 0 0 0 true",
        "stereo_mode 0",
        "stereo_separation -1",
        "extra_swf_frame false",
        "soundtrack \"\"",
        "",
        "### styles",
        "",
        "### animated values",
        "camera_track",
    };
    const std::vector<std::string> lines = Lines(ReadFile(folder.File("new.vlmr")));
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(expected.size())),
              expected);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"### layers", "", "### end"}));
    // Nothing but the document is left in the folder.
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"new.vlmr"});
}

TEST(QuroDocFile, CommentAddsItsLinesAfterTheVersion)
{
    QuroDoc doc;
    RV_MemStream stream;
    stream.OpenWrite();
    doc.Save(&stream, "made by a test");
    const std::vector<std::string> lines =
        Lines(std::string(stream.RawData(), static_cast<size_t>(stream.FileSize())));
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[3], "### made by a test");
    EXPECT_EQ(lines[4].rfind("### Created: ", 0), 0u);
    EXPECT_NE(lines[4].back(), ' ');
    EXPECT_EQ(lines[5], "");
}

// A document's own description, the "# ..." lines of its head, is read as written and saved back
// after the writer's header, once; comments of its sections and the writer's "### " lines are not
// part of it.
TEST(QuroDocFile, TheDescriptionLinesAreKeptBySaving)
{
    const std::string longLine = "# " + std::string(3000, 'w');
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> description;
    };
    const std::string declared = std::string(kHeader) + "### ends with the line \"### end\"\n";
    const Case cases[] = {
        {"after the end declaration",
         declared + "# A ball.\n#   It bounces.\n\n### static values\n### end\n",
         {"# A ball.", "#   It bounces."}},
        {"before it, in an older file",
         std::string(kHeader) + "# An old one.\n### static values\n",
         {"# An old one."}},
        {"none: the writer's comments only",
         declared + "### Created: today\n### static values\n### end\n",
         {}},
        {"a section's comment is no description",
         declared + "# Mine.\n### static values\ndimensions 16 16\n# a note on the range\nframe_range 1 "
                    "2\n### end\n",
         {"# Mine."}},
        {"a long line whole", declared + longLine + "\n### end\n", {longLine}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RV_MemStream in;
        in.OpenRead(c.text.data(), static_cast<int>(c.text.size()));
        QuroDoc doc(&in);
        ASSERT_FALSE(doc.IsCorrupt()) << in.ErrorMessage();
        EXPECT_EQ(doc.Description(), c.description);
        const std::string saved = SaveToMemory(doc);
        const std::vector<std::string> lines = Lines(saved);
        ASSERT_GE(lines.size(), 3 + c.description.size());
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 3,
                                           lines.begin() + 3 + static_cast<long>(c.description.size())),
                  c.description);
        // Read and saved again: the same text, the description not doubled.
        RV_MemStream again;
        again.OpenRead(saved.data(), static_cast<int>(saved.size()));
        QuroDoc back(&again);
        ASSERT_FALSE(back.IsCorrupt()) << again.ErrorMessage();
        EXPECT_EQ(SaveToMemory(back), saved);
    }
}

// tools/resave-documents over copies of the shipped examples keeps each one's description.
TEST(QuroDocFile, ResavedExamplesKeepTheirDescriptions)
{
    auto description = [](const std::string& text) {
        std::vector<std::string> kept;
        for (const std::string& line : Lines(text)) {
            if (line.rfind("### static values", 0) == 0)
                break;
            if (line.rfind("#", 0) == 0 && line.rfind("###", 0) != 0)
                kept.push_back(line);
        }
        return kept;
    };
    Folder folder;
    const std::string examples = std::string(treepaths::SourceDir()) + "/examples";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(examples))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 6u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string original = ReadFile(examples + "/" + name);
        ASSERT_FALSE(description(original).empty());
        const std::string copy = folder.File(name);
        std::filesystem::copy_file(examples + "/" + name, copy);
        const testtools::ToolResult run = testtools::RunTool({treepaths::ResaveDocuments(), copy}, 60);
        ASSERT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(description(ReadFile(copy)), description(original));
    }
}

TEST(QuroDocFile, DamagedTextsOpenCorruptWithOneMessage)
{
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    const std::string pad(9, '\n');
    const Case cases[] = {
        {"bad header", "foo\nversion 31\n", "Bad file header: foo"},
        {"empty", "", "Read error at line 1. In code file lib_quro/qurodoc, line 96."},
        {"newer version", "application/x-vnd.rv_qurodoc\nversion 33\n",
         "This file is from a newer version of Velmora, and cannot be opened by this version."},
        {"very old version", "application/x-vnd.rv_qurodoc\nversion 7\n",
         "This file is from a very old version of Velmora, and must be updated with the updater "
         "application."},
        {"unknown keyword", kHeader + pad + "foo 3\n", "Unknown keyword: foo at line 12"},
        {"second version line", std::string(kHeader) + "version 30\n", "Unknown keyword: version at line 3"},
        {"bad number", std::string(kHeader) + "dimensions 640 wide\n",
         "Read error at line 3. In code file lib_quro/qurodoc, line 180."},
        {"bad version", "application/x-vnd.rv_qurodoc\nversion x\n",
         "Read error at line 2. In code file lib_quro/qurodoc, line 120."},
        {"truncated layer type", std::string(kHeader) + "layer_type",
         "Read error at line 3. In code file "
         "lib_quro/qurodoc, line 296."},
        {"truncated channel", std::string(kHeader) + "camera_zoom\n[\n\tkeys 2\n\t\t0 1 0.1", ""},
        {"absurd key count",
         std::string(kHeader) + "camera_zoom\n[\n\tkeys 2000000000\n\t\t0 1 0.1 0.5 1\n]\n", ""},
        {"layer with unknown keyword", std::string(kHeader) + "layer_type 7\n{\n\tcolour 3\n}\n",
         "Unknown keyword: colour at line 5"},
    };
    for (const Case& c : cases) {
        const Opened opened = OpenText(c.text);
        EXPECT_TRUE(opened.corrupt) << c.name;
        if (!c.message.empty())
            EXPECT_EQ(opened.error, c.message) << c.name;
        else
            EXPECT_EQ(opened.error.rfind("Read error at line ", 0), 0u) << c.name << ": " << opened.error;
    }
}

// Frame ranges are read within 10,000,000 frames either side of 0; past it the document is refused
// by its line (the reader holds numbers past the int range to its ends).
TEST(QuroDocFile, FrameRangesPastTheBoundAreRefused)
{
    const struct {
        const char* range;
        bool read;
        int start, end;  // when read
    } cases[] = {
        {"1 24", true, 1, 24},          {"-10000000 10000000", true, -10000000, 10000000},
        {"0 10000001", false, 0, 0},    {"-10000001 5", false, 0, 0},
        {"-2147483648 5", false, 0, 0}, {"2147483647 5", false, 0, 0},
        {"1 2147483648", false, 0, 0},  {"-99999999999999999999 1", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        int start = 0;
        int end = 0;
        const Opened opened = OpenText(std::string(kHeader) + "dimensions 8 8\nframe_range " + c.range + "\n",
                                       [&](QuroDoc& doc) {
                                           start = doc.StartFrame();
                                           end = doc.EndFrameValue();
                                       });
        EXPECT_EQ(opened.corrupt, !c.read) << opened.error;
        if (c.read) {
            EXPECT_EQ(start, c.start);
            EXPECT_EQ(end, c.end);
            continue;
        }
        EXPECT_EQ(opened.error.rfind("Read error at line 4: the frame range ", 0), 0u) << opened.error;
        EXPECT_NE(opened.error.find("passes the limit of 10000000 frames either side of 0."),
                  std::string::npos)
            << opened.error;
        // What a recovery would keep stays inside the bound.
        EXPECT_LE(std::abs(int64_t(start)), QuroDoc::kMaxFrame);
        EXPECT_LE(std::abs(int64_t(end)), QuroDoc::kMaxFrame);
    }
}

TEST(QuroDocFile, OldVersionsOnDiskGoThroughTheLegacyReader)
{
    Folder folder;
    // A damaged old file: the legacy reader refuses it.
    const std::string damaged = folder.File("old.quro");
    WriteFile(damaged, "application/x-vnd.rv_qurodoc\nversion 9\nfps\n");
    RV_FileStream stream;
    ASSERT_EQ(stream.Open(damaged.c_str(), true), 0);
    QuroDoc doc(&stream);
    EXPECT_TRUE(doc.IsCorrupt());
    EXPECT_STREQ(stream.ErrorMessage(),
                 "This appears to be an older Velmora file, but it couldn't be opened.");

    // An intact one is converted and read as the current text.
    const std::string intact = folder.File("intact.quro");
    WriteFile(intact, "application/x-vnd.rv_qurodoc\nversion 9\nfps 12\n");
    RV_FileStream good;
    ASSERT_EQ(good.Open(intact.c_str(), true), 0);
    QuroDoc converted(&good);
    EXPECT_FALSE(converted.IsCorrupt()) << good.ErrorMessage();
    EXPECT_FLOAT_EQ(converted.Fps(), 12.0f);
    EXPECT_EQ(converted.Version(), 11);

    // The same version in memory is read on by the current reader.
    const Opened memory = OpenText("application/x-vnd.rv_qurodoc\nversion 9\nfps 12\n",
                                   [](QuroDoc& d) { EXPECT_FLOAT_EQ(d.Fps(), 12.0f); });
    EXPECT_FALSE(memory.corrupt) << memory.error;
}

TEST(QuroDocFile, ReadingRules)
{
    // No version line: the document's version stays -1; "#" lines are comments anywhere.
    OpenText("application/x-vnd.rv_qurodoc\n# a note\nfps 30\n### layers\n", [](QuroDoc& doc) {
        EXPECT_FALSE(doc.IsCorrupt());
        EXPECT_EQ(doc.Version(), -1);
        EXPECT_FLOAT_EQ(doc.Fps(), 30.0f);
    });
    // Before version 29 the render style has three values and its flag becomes true.
    OpenText("application/x-vnd.rv_qurodoc\nversion 28\nglobal_render_style 1 2 1\nfps 10\n",
             [](QuroDoc& doc) {
                 EXPECT_FALSE(doc.IsCorrupt());
                 EXPECT_EQ(doc.GlobalRenderStyle()->fLineStyle, 2);
                 EXPECT_TRUE(doc.GlobalRenderStyle()->fMinimizeRandomness);
                 EXPECT_FLOAT_EQ(doc.Fps(), 10.0f);
             });
    // A stereo separation alone switches the anaglyph on.
    OpenText(std::string(kHeader) + "stereo_separation 0.5\n",
             [](QuroDoc& doc) { EXPECT_EQ(doc.StereoMode(), STEREO_ANAGLYPH); });
}

TEST(QuroDocFile, SelectionAfterReading)
{
    struct Case {
        const char* name;
        bool visible[3];
        const char* extra;
        int selected;
    };
    const Case cases[] = {
        {"only the bottom visible", {true, false, false}, "", 0},
        {"the middle visible", {false, true, false}, "", 1},
        {"none visible", {false, false, false}, "", 0},
        {"stored index", {true, true, true}, "selected_layer 1\n", 1},
        {"stored index clamped", {true, true, true}, "selected_layer 9\n", 2},
    };
    for (const Case& c : cases) {
        std::string text = kHeader;
        text += c.extra;
        for (int i = 0; i < 3; i++) {
            text += "layer_type 7\n{\n\tname \"L";
            text += std::to_string(i);
            text += "\"\n\tvisible ";
            text += c.visible[i] ? "true" : "false";
            text += "\n}\n";
        }
        OpenText(text, [&](QuroDoc& doc) {
            ASSERT_FALSE(doc.IsCorrupt()) << c.name;
            ASSERT_EQ(doc.CountLayers(), 3) << c.name;
            EXPECT_EQ(doc.SelLayer(), doc.Layer(c.selected)) << c.name;
            EXPECT_TRUE(doc.SelLayer()->IsVisible()) << c.name;
        });
    }
}

TEST(QuroDocFile, SavingRestoresTheCurrentFrame)
{
    QuroDoc doc;
    doc.SetCurFrame(17);
    SaveToMemory(doc);
    EXPECT_EQ(doc.CurFrame(), 17);
    EXPECT_EQ(gFileSaveDoc, nullptr);
}

// A vector layer with a curve, a note and keyed channels: save, load, save gives the same text.
TEST(QuroDocFile, DocumentRoundTrips)
{
    QuroDoc doc;
    doc.SetShape(640, 480);
    doc.SetFps(30.0f);
    doc.SetDepthOfField(true, 3.0f, 0.5f, 0.02f);
    doc.fCameraZoom.SetValue(48, 2.0f);
    doc.fCameraTrack.SetValue(24, RV_Vector3(0.5f, 0.0f, 1.7321f));
    auto* style = new M_Style(0);
    style->fName = "Ink";
    doc.AddStyle(style);

    auto* vector = new MeshLayer();
    vector->SetName("Body");
    RV_Vector2 a(0.0f, 0.0f);
    vector->Mesh()->AddPoint(a, -1, 0);
    vector->Mesh()->AppendPoint(RV_Vector2(0.5f, 0.5f), 0);
    vector->fRotationZ.SetValue(10, 0.75f);
    vector->fTranslation.SetValue(20, RV_Vector3(0.2f, 0.1f, 0.0f));
    doc.AddLayer(vector, true);
    auto* note = new NoteLayer();
    note->SetName("Remember");
    note->SetNoteText("Fix the walk");
    note->fAlpha.SetValue(5, 0.5f);
    doc.AddLayer(note, true);

    const std::string first = SaveToMemory(doc);
    RV_MemStream in;
    in.OpenRead(first.data(), static_cast<int>(first.size()));
    QuroDoc copy(&in);
    ASSERT_FALSE(copy.IsCorrupt()) << in.ErrorMessage();
    EXPECT_EQ(SaveToMemory(copy), first);

    ASSERT_EQ(copy.CountLayers(), 2);
    ASSERT_EQ(copy.Layer(0)->LayerType(), QuroLayer::LT_VECTOR);
    ASSERT_EQ(copy.Layer(1)->LayerType(), QuroLayer::LT_NOTE);
    EXPECT_STREQ(copy.Layer(0)->Name(), "Body");
    EXPECT_STREQ(copy.Layer(1)->Name(), "Remember");
    EXPECT_STREQ(static_cast<NoteLayer*>(copy.Layer(1))->NoteText(), "Fix the walk");
    auto* body = static_cast<MeshLayer*>(copy.Layer(0));
    EXPECT_EQ(body->Mesh()->GetNumCurves(), vector->Mesh()->GetNumCurves());
    EXPECT_EQ(body->fRotationZ.CountKeys(), 2);
    EXPECT_FLOAT_EQ(body->fRotationZ.GetValue(10), 0.75f);
    EXPECT_EQ(copy.Layer(1)->fAlpha.CountKeys(), 2);
    EXPECT_EQ(copy.fCameraZoom.CountKeys(), 2);
    EXPECT_FLOAT_EQ(copy.fCameraZoom.GetValue(48), 2.0f);
    ASSERT_EQ(copy.CountStyles(), 1);
    EXPECT_STREQ(copy.Style(0)->fName, "Ink");
    EXPECT_EQ(copy.Width(), 640);
    EXPECT_EQ(copy.Version(), 32);
}

// The text goes to a new file that replaces the old one only when complete; paths inside are
// relative to the document's own folder.
TEST(QuroDocFile, DiskSaveReplacesTheOldFileAndKeepsPathsRelative)
{
    Folder folder;
    const std::string path = folder.File("scene.vlmr");
    WriteFile(path, "old contents\n");
    chmod(path.c_str(), 0640);
    WriteFile(folder.File("paper.png"), "");

    QuroDoc doc;
    doc.SetPath(path.c_str());
    auto* note = new NoteLayer();
    note->SetHsvImage(folder.File("paper.png").c_str());
    doc.AddLayer(note, true);
    ASSERT_EQ(doc.Save("test"), 0);

    const std::string text = ReadFile(path);
    EXPECT_EQ(text.rfind("application/x-vnd.rv_qurodoc\n", 0), 0u);
    EXPECT_NE(text.find("\thsv_image \"paper.png\"\n"), std::string::npos);
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    std::vector<std::string> entries = folder.Entries();
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"paper.png", "scene.vlmr"}));

    // Read back from disk: the relative path resolves in the document's folder.
    RV_FileStream stream;
    ASSERT_EQ(stream.Open(path.c_str(), true), 0);
    QuroDoc copy(&stream);
    ASSERT_FALSE(copy.IsCorrupt()) << stream.ErrorMessage();
    EXPECT_EQ(std::string(copy.Layer(0)->HsvImage()), folder.File("paper.png"));
}

// Each call of a document save that fails is told with its own reason and call, never another
// call's (an I/O error at the first write was told as a full disk): the first and the last write,
// the close, each sync and the rename; the older file stays byte for byte, alone in its folder.
TEST(QuroDocFile, EachFailedCallOfASaveIsToldWithItsOwnReason)
{
    Folder folder;
    const std::string path = folder.File("doc.vlmr");
    const char kTemporary[] = ".doc.vlmr.velmora-tmp-";
    const auto save = [&path]() {
        QuroDoc doc;
        doc.SetPath(path.c_str());
        // Enough text for more than one write of the stream's window.
        for (int i = 0; i < 40; i++) {
            auto* note = new NoteLayer();
            note->SetName(std::string(4000, static_cast<char>('a' + i % 26)).c_str());
            doc.AddLayer(note, true);
        }
        const int code = doc.Save(nullptr);
        return std::make_pair(code, std::string(static_cast<const char*>(doc.SaveError())));
    };
    WriteFile(path, "older document\n");
    testtools::ArmFailingWrite(kTemporary, 0, 0);
    ASSERT_EQ(save().first, 0);
    const int writes = testtools::CountedCalls(testtools::FailingCall::kWrite);
    testtools::ArmFailingCall(testtools::FailingCall::kFsync, 0, 0);
    ASSERT_EQ(save().first, 0);
    const int syncs = testtools::CountedCalls(testtools::FailingCall::kFsync);
    testtools::DisarmFailingCalls();
    ASSERT_GE(writes, 2);
    ASSERT_GE(syncs, 2);
    std::printf("a save: %d writes, %d syncs\n", writes, syncs);

    struct Case {
        std::string name;
        std::function<void()> arm;
        std::string says;  // after "<path> "
    };
    std::vector<Case> cases = {
        {"the first write", [&] { testtools::ArmFailingWrite(kTemporary, 1, EIO); },
         "(Input/output error); it failed at write of "},
        {"the last write", [&] { testtools::ArmFailingWrite(kTemporary, writes, EIO); },
         "(Input/output error); it failed at write of "},
        {"the close", [&] { testtools::ArmFailingClose(kTemporary, 1, EIO); },
         "(Input/output error); it failed at close of "},
        {"the rename", [] { testtools::ArmFailingCall(testtools::FailingCall::kRename, 1, EROFS); },
         "(Read-only file system); it failed at rename of " + path},
    };
    for (int n = 1; n <= syncs; n++)
        cases.push_back({"sync " + std::to_string(n),
                         [n] { testtools::ArmFailingCall(testtools::FailingCall::kFsync, n, EIO); },
                         "(Input/output error); it failed at fsync"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(path, "older document\n");
        c.arm();
        const auto [code, error] = save();
        testtools::DisarmFailingCalls();
        EXPECT_EQ(code, -7);
        EXPECT_EQ(error.rfind("The file could not be written: " + path + " " + c.says, 0), 0u) << error;
        EXPECT_EQ(ReadFile(path), "older document\n");
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{"doc.vlmr"});
    }
}

// A document this process may not write is refused, naming it, before anything is made beside it:
// one whose owner may not write it (root too), and, for a plain user in a folder its group may
// write, another user's; the file keeps its bytes, owner and mode.
TEST(QuroDocFile, ADocumentThisProcessMayNotWriteIsRefused)
{
    Folder folder;
    chmod(folder.Path().c_str(), 0755);
    const std::string own = folder.File("read-only.vlmr");
    WriteFile(own, "older document\n");
    chmod(own.c_str(), 0444);
    const auto saveAt = [](const std::string& at) {
        QuroDoc doc;
        doc.SetPath(at.c_str());
        const int code = doc.Save(nullptr);
        return std::to_string(code) + " " + static_cast<const char*>(doc.SaveError());
    };
    EXPECT_EQ(saveAt(own), "-7 The file could not be written: " + own +
                               " (Permission denied); it failed at access of " + own);
    EXPECT_EQ(ReadFile(own), "older document\n");
    if (!testtools::CanBecomePlainUser()) {
        std::printf("skipped: another user's document (only root can make one and become a plain user)\n");
        return;
    }
    const std::string shared = folder.Mkdir("shared");
    ASSERT_EQ(chown(shared.c_str(), 0, testtools::kSharedGroup), 0);
    chmod(shared.c_str(), 0775);
    const std::string theirs = shared + "/shapes.vlmr";
    WriteFile(theirs, "their document\n");
    ASSERT_EQ(chown(theirs.c_str(), testtools::kOtherUser, testtools::kSharedGroup), 0);
    chmod(theirs.c_str(), 0644);
    EXPECT_EQ(testtools::AsPlainUser([&] { return saveAt(theirs); }),
              "-7 The file could not be written: " + theirs +
                  " (Permission denied); it failed at access of " + theirs);
    EXPECT_EQ(ReadFile(theirs), "their document\n");
    struct stat info;
    ASSERT_EQ(stat(theirs.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, testtools::kOtherUser);
    EXPECT_EQ(info.st_gid, testtools::kSharedGroup);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(shared), std::filesystem::directory_iterator()), 1);
}

// A document whose temporary cannot be made beside it (in a folder this process may not write)
// names the call and the folder, never the temporary's pattern; nothing is left there.
TEST(QuroDocFile, ATemporaryThatCannotBeMadeNamesTheCallAndTheFolder)
{
    Folder folder;
    chmod(folder.Path().c_str(), 0755);
    const std::string path = folder.File("new.vlmr");
    const auto save = [&path]() {
        QuroDoc doc;
        doc.SetPath(path.c_str());
        const int code = doc.Save(nullptr);
        return std::to_string(code) + " " + static_cast<const char*>(doc.SaveError());
    };
    const std::string told = "-7 The file could not be written: " + path +
                             " (Permission denied); it failed at open of " + folder.Path() + "/";
    if (geteuid() != 0) {
        chmod(folder.Path().c_str(), 0555);
        EXPECT_EQ(save(), told);
        chmod(folder.Path().c_str(), 0700);
    } else if (testtools::CanBecomePlainUser()) {
        EXPECT_EQ(testtools::AsPlainUser(save), told);
    } else {
        GTEST_SKIP() << "root makes files in any folder, and no plain user can be had";
    }
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{});
}

TEST(QuroDocFile, DiskSaveThatCannotWriteChangesNothing)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    Folder folder;
    const std::string path = folder.File("kept.vlmr");
    WriteFile(path, "old contents\n");
    chmod(folder.Path().c_str(), 0500);
    QuroDoc doc;
    doc.SetPath(path.c_str());
    doc.SetDirty(true);
    EXPECT_EQ(doc.Save(static_cast<const char*>(nullptr)), -7);
    EXPECT_TRUE(doc.IsDirty());
    chmod(folder.Path().c_str(), 0700);
    EXPECT_EQ(ReadFile(path), "old contents\n");

    QuroDoc unnamed;
    EXPECT_EQ(unnamed.Save(static_cast<const char*>(nullptr)), -7);
}

// A complete text that cannot take the old one's place (here a folder stands at the path, which
// even root cannot rename a file over) leaves everything as it was, without a stray temporary file.
TEST(QuroDocFile, FailedReplacementLeavesTheOldEntryAndNoTemporaryFile)
{
    Folder folder;
    const std::string path = folder.File("busy.vlmr");
    ASSERT_TRUE(fs::create_directory(path));
    WriteFile(path + "/inside.txt", "kept\n");
    QuroDoc doc;
    doc.SetPath(path.c_str());
    doc.SetDirty(true);
    EXPECT_EQ(doc.Save("test"), -7);
    EXPECT_TRUE(doc.IsDirty());
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"busy.vlmr"});
    EXPECT_EQ(ReadFile(path + "/inside.txt"), "kept\n");
}

TEST(QuroDocFile, MissingFolderGivesNotWritten)
{
    Folder folder;
    QuroDoc doc;
    doc.SetPath(folder.File("no/such/folder.vlmr").c_str());
    EXPECT_EQ(doc.Save(static_cast<const char*>(nullptr)), -7);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{});
}

// Every cut of a saved document opens without harm: complete or corrupt with a message.
TEST(QuroDocFile, TruncatedDocumentsNeverCrash)
{
    QuroDoc doc;
    auto* vector = new MeshLayer();
    RV_Vector2 a(0.0f, 0.0f);
    vector->Mesh()->AddPoint(a, -1, 0);
    vector->Mesh()->AppendPoint(RV_Vector2(0.5f, 0.5f), 0);
    vector->fRotationZ.SetValue(10, 0.75f);
    doc.AddLayer(vector, true);
    auto* note = new NoteLayer();
    note->ActivatePose("wave", true);
    note->ActivatePose(nullptr, false);
    doc.AddLayer(note, true);
    const std::string text = SaveToMemory(doc);
    for (size_t cut = 0; cut < text.size(); cut += 3) {
        const Opened opened = OpenText(text.substr(0, cut));
        if (opened.corrupt) {
            EXPECT_FALSE(opened.error.empty()) << "cut at " << cut;
        }
    }
}

// Kinds without a section of their own write the generic one and read back.
// Every document under examples/ and tests/data, and a generated scene of 2,000 shapes written with
// full precision, read through the file reader and through the memory reader from the same bytes
// (told they are a disk file's): both open it and give the same document.
TEST(QuroDocFile, FileAndMemoryReadersGiveTheSameDocuments)
{
    Folder folder;
    std::vector<std::string> paths;
    for (const std::string& root : {treepaths::InSource("examples"), treepaths::InSource("tests/data")}) {
        if (!fs::is_directory(root))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (entry.is_regular_file() && entry.path().extension() == ".vlmr")
                paths.push_back(entry.path().string());
        }
    }
    ASSERT_GE(paths.size(), 4u);
    const std::string generated = folder.File("stars.vlmr");
    const testtools::ToolResult made =
        testtools::RunTool({"python3", treepaths::InSource("bench/make_shapes_doc.py"), generated, "--stars",
                            "--shapes", "2000", "--frames", "48", "--size", "1920x1080", "--decimals", "8"},
                           120);
    ASSERT_EQ(made.status, 0) << made.out;
    paths.push_back(generated);
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        RV_FileStream file;
        ASSERT_EQ(file.Open(path.c_str(), true), 0);
        QuroDoc fromFile(&file);
        EXPECT_FALSE(fromFile.IsCorrupt()) << file.ErrorMessage();
        file.Close();
        const std::string bytes = ReadFile(path);
        RV_MemStream memory;
        ASSERT_EQ(memory.OpenRead(bytes.data(), static_cast<int>(bytes.size()), path.c_str()), 0);
        QuroDoc fromMemory(&memory);
        EXPECT_FALSE(fromMemory.IsCorrupt()) << memory.ErrorMessage();
        EXPECT_TRUE(SaveToMemory(fromFile) == SaveToMemory(fromMemory));
    }
}

TEST(QuroDocFile, EveryKindReadsBack)
{
    QuroDoc doc;
    for (int type = QuroLayer::LT_VECTOR; type <= QuroLayer::LT_PATCH; type++) {
        QuroLayer* layer = QuroLayer::CreateLayer(type);
        layer->SetName(("kind " + std::to_string(type)).c_str());
        doc.AddLayer(layer, false);
    }
    const std::string text = SaveToMemory(doc);
    RV_MemStream in;
    in.OpenRead(text.data(), static_cast<int>(text.size()));
    QuroDoc copy(&in);
    ASSERT_FALSE(copy.IsCorrupt()) << in.ErrorMessage();
    ASSERT_EQ(copy.CountLayers(), doc.CountLayers());
    for (int i = 0; i < copy.CountLayers(); i++) {
        EXPECT_EQ(copy.Layer(i)->LayerType(), doc.Layer(i)->LayerType());
        EXPECT_STREQ(copy.Layer(i)->Name(), doc.Layer(i)->Name());
    }
}

// A cut-off document (a save or a download that ended early) is a read error, never a whole
// document with fewer layers: opened as whole, its next save would write the loss for good.
TEST(QuroDocFile, CutOffDocumentsAreRefused)
{
    QuroDoc doc;
    for (int i = 0; i < 11; i++) {
        auto* vector = new MeshLayer();
        vector->SetName(("Layer " + std::to_string(i)).c_str());
        {
            RV_Vector2 origin(0.0f, 0.0f);
            vector->Mesh()->AddPoint(origin, -1, 0);
        }
        vector->Mesh()->AppendPoint(RV_Vector2(0.1f * i, 0.5f), 0);
        vector->fRotationZ.SetValue(10, 0.25f * i);
        doc.AddLayer(vector, true);
    }
    const std::string text = SaveToMemory(doc);
    for (int percent : {10, 30, 50, 73, 90}) {
        const std::string cut = text.substr(0, text.size() * percent / 100);
        const Opened opened = OpenText(cut);
        EXPECT_TRUE(opened.corrupt) << percent << " %";
        EXPECT_FALSE(opened.error.empty()) << percent << " %";
    }
    // Cut inside a layer's braces after its name, and right after a layer's type: the message
    // names what was lost.
    const size_t named = text.find("\"Layer 4\"");
    ASSERT_NE(named, std::string::npos);
    const Opened inside = OpenText(text.substr(0, text.find('\n', named) + 1));
    EXPECT_TRUE(inside.corrupt);
    EXPECT_EQ(inside.error, "The file ends before the layer 'Layer 4' is complete.");
    const size_t type = text.rfind("layer_type", named);
    const Opened bare = OpenText(text.substr(0, text.find('\n', type) + 1));
    EXPECT_TRUE(bare.corrupt);
    EXPECT_EQ(bare.error, "The file ends before a layer is complete.");
    // The whole text still reads, with every layer.
    EXPECT_FALSE(OpenText(text, [](QuroDoc& back) { EXPECT_EQ(back.CountLayers(), 11); }).corrupt);
}

// A cut between two sections leaves text that reads like a whole document: the end line the
// header declares is what tells them apart.
TEST(QuroDocFile, DocumentsCutBetweenSectionsAreRefused)
{
    QuroDoc doc;
    for (int i = 0; i < 3; i++) {
        QuroLayer* layer = QuroLayer::CreateLayer(i == 1 ? QuroLayer::LT_NOTE : QuroLayer::LT_VECTOR);
        layer->SetName(("Layer " + std::to_string(i)).c_str());
        doc.AddLayer(layer, false);
    }
    const std::string text = SaveToMemory(doc);
    const char kMessage[] = "The file ends before its end line: it may have been cut short.";
    // Before each layer's type line, before the layer list, before the end line and inside it.
    std::vector<size_t> cuts;
    for (size_t at = text.find("\nlayer_type"); at != std::string::npos;
         at = text.find("\nlayer_type", at + 1))
        cuts.push_back(at + 1);
    ASSERT_EQ(cuts.size(), 3u);
    cuts.push_back(text.find("### layers"));
    cuts.push_back(text.rfind("### end"));
    cuts.push_back(text.rfind("### end") + 5);
    for (size_t cut : cuts) {
        SCOPED_TRACE(cut);
        const Opened opened = OpenText(text.substr(0, cut));
        EXPECT_TRUE(opened.corrupt);
        EXPECT_EQ(opened.error, kMessage);
    }
    // Trailing blank lines after the end line change nothing; the whole text reads every layer.
    EXPECT_FALSE(OpenText(text + "\n\n", [](QuroDoc& back) { EXPECT_EQ(back.CountLayers(), 3); }).corrupt);

    // A cut file on disk is refused the same way.
    Folder folder;
    const std::string cutFile = folder.File("cut.vlmr");
    WriteFile(cutFile, text.substr(0, cuts[1]));
    RV_FileStream file;
    ASSERT_EQ(file.Open(cutFile.c_str(), true), 0);
    QuroDoc fromFile(&file);
    EXPECT_TRUE(fromFile.IsCorrupt());
    EXPECT_STREQ(file.ErrorMessage(), kMessage);

    // Files written before the declaration existed read as before, every layer included (here the
    // shipped example without its declaration and end line); such a file cut before a layer reads
    // as a whole one with fewer layers: nothing tells the two apart.
    std::string legacy;
    for (const std::string& line : Lines(ReadFile(treepaths::InSource("examples/shapes.vlmr")))) {
        if (line != "### ends with the line \"### end\"" && line != "### end")
            legacy += line + "\n";
    }
    ASSERT_NE(legacy.find("\nlayer_type"), std::string::npos);
    int topLevel = 0;
    for (const std::string& line : Lines(legacy))
        topLevel += line.rfind("layer_type", 0) == 0 ? 1 : 0;
    ASSERT_GE(topLevel, 2);
    std::string error;
    EXPECT_EQ(OpenAsFile(legacy, "examples/shapes.vlmr", &error), topLevel) << error;
    const std::string cutLegacy = legacy.substr(0, legacy.rfind("\nlayer_type") + 1);
    EXPECT_EQ(OpenAsFile(cutLegacy, "examples/shapes.vlmr", &error), topLevel - 1) << error;
}

// Every document Velmora ships carries the end declaration, so a cut of any is refused: at the
// layer list, before its last top-level layer and before the end line.
TEST(QuroDocFile, EveryShippedDocumentRefusesACut)
{
    const char kMessage[] = "The file ends before its end line: it may have been cut short.";
    std::vector<std::string> shipped;
    for (const char* root : {"examples", "share", "bench/data"}) {
        ASSERT_TRUE(fs::is_directory(treepaths::InSource(root))) << root;
        for (const auto& entry : fs::recursive_directory_iterator(treepaths::InSource(root)))
            if (entry.is_regular_file() && entry.path().extension() == ".vlmr")
                shipped.push_back(fs::absolute(entry.path()).string());
    }
    std::sort(shipped.begin(), shipped.end());
    std::printf("%zu shipped documents\n", shipped.size());
    EXPECT_GE(shipped.size(), 30u);
    for (const std::string& path : shipped) {
        SCOPED_TRACE(path);
        const std::string text = ReadFile(path);
        EXPECT_NE(text.find("\n### ends with the line \"### end\"\n"), std::string::npos);
        ASSERT_GE(text.size(), 8u);
        EXPECT_EQ(text.substr(text.size() - 8), "### end\n");
        std::string error;
        EXPECT_GE(OpenAsFile(text, path, &error), 0) << error;
        const size_t lastLayer = text.rfind("\nlayer_type");
        for (const size_t cut :
             {text.find("### layers"), lastLayer == std::string::npos ? lastLayer : lastLayer + 1,
              text.rfind("### end")}) {
            if (cut == std::string::npos)
                continue;
            std::string error;
            EXPECT_EQ(OpenAsFile(text.substr(0, cut), path, &error), -1) << "cut at " << cut;
            EXPECT_EQ(error, kMessage) << "cut at " << cut;
        }
    }
}

// The document's text without its "Created:" time, which differs from save to save.
std::string Untimed(const std::string& text)
{
    const size_t at = text.find("### Created:");
    if (at == std::string::npos)
        return text;
    return text.substr(0, at) + text.substr(text.find('\n', at));
}

// A save killed at any moment leaves the old document or the new one, whole; the next good save
// clears the temporary files such kills left, with an absolute path and a relative one.
TEST(QuroDocFile, SavesKilledMidWayLoseNothingAndLeaveNoTemporaryFile)
{
    Folder folder;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    std::mt19937 random(20261219u);
    std::printf("seed 20261219\n");
    for (const std::string& path : {folder.File("killed.vlmr"), std::string("relative.vlmr")}) {
        QuroDoc doc;
        doc.SetPath(path.c_str());
        for (int i = 0; i < 400; i++) {
            auto* vector = new MeshLayer();
            {
                RV_Vector2 origin(0.0f, 0.0f);
                vector->Mesh()->AddPoint(origin, -1, 0);
            }
            for (int k = 1; k < 40; k++)
                vector->Mesh()->AppendPoint(RV_Vector2(0.01f * k, 0.02f * i), 0);
            doc.AddLayer(vector, true);
        }
        ASSERT_EQ(doc.Save("old"), 0);
        const std::string old = ReadFile(path);
        const std::string oldText = Untimed(old);
        doc.SetBackCol(rgb_color{10, 20, 30, 255});
        ASSERT_EQ(doc.Save("new"), 0);
        const std::string fresh = Untimed(ReadFile(path));
        ASSERT_TRUE(oldText != fresh);
        for (int kill = 0; kill < 20; kill++) {
            WriteFile(path, old);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                for (;;)
                    doc.Save("new");
            }
            usleep(1000 + random() % 40000);
            ::kill(child, SIGKILL);
            int status = 0;
            waitpid(child, &status, 0);
            const std::string now = Untimed(ReadFile(path));
            EXPECT_TRUE(now == oldText || now == fresh) << path << " kill " << kill;
        }
        int left = 0;
        for (const std::string& entry : folder.Entries())
            left += entry[0] == '.';
        std::printf("%s: %d temporary files left by the kills\n", path.c_str(), left);
        ASSERT_EQ(doc.Save("new"), 0);
        EXPECT_TRUE(Untimed(ReadFile(path)) == fresh);
        for (const std::string& entry : folder.Entries())
            EXPECT_EQ(entry.find(".XXXXXX"), std::string::npos);
        for (const std::string& entry : folder.Entries())
            EXPECT_NE(entry[0], '.') << entry;
    }
    ASSERT_EQ(chdir(cwd), 0);
}
