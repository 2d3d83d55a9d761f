// The main window's File, Window and Help commands on the headless backend: the two-pass dialogs
// with their suggestions, Save As, Gather Media, the 3D import, the Tools palette toggle, the
// commands of windows not in this build, the manuals and the about box.
#include "src/qurownd.h"

#include "lib_quro/grouplayer.h"
#include "lib_quro/imagelayer.h"
#include "lib_quro/korvuactorgroup.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/mesh3dlayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurorendermgr.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_filestream.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_dockingview.h"
#include "src/aboutscripts.h"
#include "src/aboutwnd.h"
#include "src/genericprogress.h"
#include "src/mainlayer.h"
#include "src/quro_messagecodes.h"
#include "src/quroview.h"
#include "src/toolwnd.h"
#include "src/welcomewnd.h"
#include "tests/src/shell_command_fixture.h"
#include "tests/src/velmora_run.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

namespace qurownd_commands_test {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMoviePatterns = "*.mov;*.avi;*.mp4;*.m4v;*.mpg;*.mpeg";

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A 4 x 3 opaque PNG.
bool WritePng(const std::string& path)
{
    RV_BaseImage image;
    if (image.Initialize(4, 3, 32) != 0)
        return false;
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            uint8_t* p = image.PixelPtr(x, y);
            p[0] = 255;
            p[1] = 200;
            p[2] = 40;
            p[3] = 40;
        }
    }
    return RV_ImageIo::SaveImage(path.c_str(), &image, RV_ImageIo::Format_PNG, 100) == 0;
}

}  // namespace

class QuroWndCommandsTest : public ShellCommandTest {
protected:
    const RVi_HeadlessBackend::DialogRequest& LastDialog() const { return fBackend.DialogRequests().back(); }
    size_t Dialogs() const { return fBackend.DialogRequests().size(); }
};

// ---------------------------------------------------------------------------------------------
// The two passes of the file commands
// ---------------------------------------------------------------------------------------------

TEST_F(QuroWndCommandsTest, SaveAsAndTheExportsSuggestTheirNames)
{
    struct Case {
        int code;
        const char* name;
        const char* suggested;
    };
    const Case cases[] = {
        {3114, "scene.quro", "scene.vlmr"},  {3114, "scene.vlmr", "scene.vlmr"},
        {3114, "Untitled", "Untitled.vlmr"}, {3114, "my.scene", "my.scene.vlmr"},
        {3115, "scene.quro", "scene.vlmr"},  {3121, "jump.vlmr", "jump.obj"},
        {3122, "jump.vlmr", "jump.pov"},     {3121, "a.b.quro", "a.b.obj"},
        {3121, "plain", "plain.obj"},
    };
    QuroWnd* wnd = OpenWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + c.name);
        wnd->Doc()->SetName(c.name);
        const size_t before = Dialogs();
        fBackend.CancelDialog();
        wnd->SendMessage(c.code);
        ASSERT_EQ(Dialogs(), before + 1);
        EXPECT_EQ(LastDialog().kind, RVi_HeadlessBackend::DialogRequest::kSaveFile);
        EXPECT_EQ(LastDialog().prompt, "Save As");
        EXPECT_EQ(LastDialog().defaultName, c.suggested);
    }
    EXPECT_TRUE(fAlerts.empty());
}

TEST_F(QuroWndCommandsTest, SaveAsWritesTheChosenFileAndPutsItFirstInTheRecentFiles)
{
    QuroWnd* wnd = OpenWindow();
    const std::string path = fFolder.File("chosen.vlmr");
    fBackend.AnswerDialog(path.c_str());
    wnd->SendMessage(kFileSaveMsg);  // Save of a document without a path is Save As
    EXPECT_EQ(LastDialog().kind, RVi_HeadlessBackend::DialogRequest::kSaveFile);
    EXPECT_STREQ(wnd->Doc()->Path(), path.c_str());
    EXPECT_FALSE(wnd->Doc()->IsDirty());
    EXPECT_EQ(wnd->Title(), "chosen.vlmr - Velmora Pro");
    EXPECT_EQ(ReadFile(path).rfind(gProjMimeType, 0), 0u);
    EXPECT_EQ(wnd->RecentFile(0), path.c_str());
}

// As root every folder takes files, so the places that cannot take one are below a plain file.
TEST_F(QuroWndCommandsTest, SaveAsToAPlaceThatTakesNoFileWarnsAndLeavesNoPath)
{
    const std::string blocker = fFolder.File("plain-file");
    WriteText(blocker, "x");
    QuroWnd* wnd = OpenWindow();
    QuroDoc* doc = wnd->Doc();

    // Through the dialog: the platform refuses the place and nothing reaches the window.
    fBackend.AnswerDialog((blocker + "/x.vlmr").c_str());
    wnd->SendMessage(kFileSaveAsMsg);
    ASSERT_EQ(fBackend.Alerts().size(), 1u);
    EXPECT_EQ(fBackend.Alerts()[0].lines[0], "Can't save files to this location.");
    EXPECT_FALSE(doc->HasPath());

    // Sent with the path, as scripts do: the save alert, then no path and the old name.
    AnswerNextAlert(kReturn);
    RV_Message saveAs(3114);
    saveAs.Set("path", (blocker + "/y.vlmr").c_str());
    wnd->SendMessage(&saveAs);
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_TRUE(AlertSaid(0, "The document wasn't saved properly."));
    EXPECT_FALSE(doc->HasPath());
    EXPECT_STREQ(doc->Name(), "Untitled.vlmr");
    EXPECT_FALSE(doc->IsDirty());
    EXPECT_TRUE(wnd->RecentFile(0).IsEmpty());
}

// A file the user agreed to replace in the dialog stays until its new content is whole, so one
// that may not be replaced (its owner may not write it, which as root is what stops a save) is
// kept, and the failure is told.
TEST_F(QuroWndCommandsTest, ReplacingAFileThatMayNotBeReplacedKeepsItAndSaysSo)
{
    const struct {
        int code;
        const char* said;
    } cases[] = {
        {kFileSaveAsMsg, "The document wasn't saved properly."},
        {kGatherMediaMsg, "The media were not gathered."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        const std::string older = fFolder.File("older" + std::to_string(c.code) + ".vlmr");
        WriteText(older, "the older file");
        fs::permissions(older, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        QuroWnd* wnd = OpenWindow();
        fAlerts.clear();
        fBackend.AnswerDialog(older.c_str());
        AnswerNextAlert(kReturn);
        wnd->SendMessage(c.code);
        ASSERT_EQ(fAlerts.size(), 1u);
        EXPECT_TRUE(AlertSaid(0, c.said));
        ASSERT_TRUE(fs::exists(older));
        fs::permissions(older, fs::perms::owner_write, fs::perm_options::add);
        EXPECT_EQ(ReadFile(older), "the older file");
    }
}

// The dialog shows first, the open document still open: Cancel keeps it as it was, changed or not,
// and asks nothing; the answer opens the file.
TEST_F(QuroWndCommandsTest, OpenShowsTheDialogFirstCancelKeepsTheDocumentAndTheAnswerOpensTheFile)
{
    QuroWnd* wnd = OpenWindow();
    const std::string path = fFolder.File("kept.vlmr");
    wnd->Doc()->SetPath(path.c_str());
    wnd->OnFileSave();
    QuroDoc* kept = wnd->Doc();
    kept->SetDirty(true);

    // The one save question is answered No, whenever it comes.
    AnswerNextAlert('n');
    fBackend.CancelDialog();
    wnd->SendMessage(kFileOpenMsg);
    EXPECT_EQ(wnd->Doc(), kept);
    EXPECT_TRUE(kept->IsDirty());
    EXPECT_TRUE(fAlerts.empty()) << "asked before the dialog";
    ASSERT_EQ(Dialogs(), 1u);
    EXPECT_EQ(LastDialog().kind, RVi_HeadlessBackend::DialogRequest::kOpenFile);
    EXPECT_EQ(LastDialog().prompt, "Open");
    EXPECT_EQ(LastDialog().patterns, RV_String((std::string("*.vlmr;*.quro;") + kMoviePatterns).c_str()));

    // The file read, the changed document is asked about.
    fBackend.AnswerDialog(path.c_str());
    wnd->SendMessage(kFileOpenMsg);
    ASSERT_NE(wnd->Doc(), nullptr);
    EXPECT_STREQ(wnd->Doc()->Path(), path.c_str());
    EXPECT_FALSE(wnd->Doc()->IsDirty());
    EXPECT_EQ(wnd->Title(), "kept.vlmr - Velmora Pro");
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_TRUE(AlertSaid(0, "Save changes to this document?"));
}

TEST_F(QuroWndCommandsTest, TheImportDialogsAskForTheirKinds)
{
    struct Case {
        int code;
        int answeredBy;  // the code the dialog is opened with
        const char* prompt;
        std::string patterns;
    };
    const Case cases[] = {
        {3127, 3127, "Select Image", static_cast<const char*>(RV_ImageIo::ReadFormatList)},
        {3128, 3128, "Select Movie", "*.mov;*.avi;*.mp4;*.m4v;*.mpg;*.mpeg"},
        {3132, 3132, "Select Audio File",
         "*.wav;*.aif;*.aiff;*.au;*.snd;*.mp3;*.m4a;*.mid;*.midi;*.m4p;*.m4b"},
        {3131, 3131, "Select Tracing Image", static_cast<const char*>(RV_ImageIo::ReadFormatList)},
        {3129, 3129, "Import", "*.ai"},
        {3130, 3129, "Import", "*.eps"},
        {3133, 3133, "Import", "*.obj;*.ws3;*.wsz"},
        {3134, 3133, "Import", "*.obj;*.ws3;*.wsz"},
        {3290, 3290, "Select Structure File", ""},
    };
    TestQuroWnd* wnd = OpenWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The answer is a file the filter shows; what the window then receives names the code.
        const std::string answer = fFolder.File(c.code == 3131 || c.code == 3127 ? "t.png"
                                                : c.code == 3128                 ? "c.mov"
                                                : c.code == 3132                 ? "a.wav"
                                                : c.code == 3290                 ? "s.txt"
                                                : c.code == 3129                 ? "v.ai"
                                                : c.code == 3130                 ? "v.eps"
                                                                                 : "m.obj");
        WriteText(answer, "");
        fBackend.AnswerDialog(answer.c_str());
        wnd->fSeen.clear();
        // The empty drawing files import nothing, and say so.
        const bool drawing = c.code == 3129 || c.code == 3130;
        if (drawing)
            AnswerNextAlert(kReturn);
        wnd->SendMessage(c.code);
        if (drawing) {
            EXPECT_TRUE(AlertSaid(fAlerts.size() - 1, "No shapes were imported."));
        }
        ASSERT_FALSE(fBackend.DialogRequests().empty());
        EXPECT_EQ(LastDialog().prompt, c.prompt);
        EXPECT_EQ(LastDialog().patterns, c.patterns.c_str());
        ASSERT_GE(wnd->fSeen.size(), 2u);
        EXPECT_EQ(wnd->fSeen[1].first, c.answeredBy);
        EXPECT_EQ(wnd->fSeen[1].second, answer);
    }
}

// An imported drawing becomes a vector layer without a word; a file that yields no shapes adds no
// layer and says so in one message.
TEST_F(QuroWndCommandsTest, AnImportedDrawingThatYieldsNoShapesSaysSoOnce)
{
    const std::string square = fFolder.File("square.ai"), empty = fFolder.File("empty.eps");
    WriteText(square, "0 0 m\n10 0 l\n10 10 l\n0 10 l\nf\n");
    WriteText(empty, "%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: Adobe Illustrator(TM) 8.0\n%%EndComments\n");
    QuroWnd* wnd = OpenWindow();
    QuroDoc* doc = wnd->Doc();
    const int before = doc->CountLayers();
    RV_Message drawing(kImportArtworkMsg);
    drawing.Set("path", square.c_str());
    wnd->SendMessage(&drawing);
    EXPECT_EQ(doc->CountLayers(), before + 1);
    EXPECT_TRUE(fAlerts.empty());

    AnswerNextAlert(kReturn);
    RV_Message nothing(kImportEpsMsg);
    nothing.Set("path", empty.c_str());
    wnd->SendMessage(&nothing);
    EXPECT_EQ(doc->CountLayers(), before + 1);
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_TRUE(AlertSaid(0, "No shapes were imported."));
}

// A picture becomes an image layer and a sound an audio layer, each added to the document; a file
// of another kind than the command's is left alone.
TEST_F(QuroWndCommandsTest, ImportedPicturesAndSoundsBecomeLayersOfTheirKind)
{
    const std::string image = fFolder.File("still.png");
    ASSERT_TRUE(WritePng(image));
    const std::string sound = fFolder.File("tone.wav");
    {
        // 0.1 s of 8-bit mono silence at 8 kHz.
        std::ofstream out(sound, std::ios::binary);
        const uint32_t samples = 800;
        auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        out << "RIFF";
        u32(36 + samples);
        out << "WAVEfmt ";
        u32(16);
        u16(1);
        u16(1);
        u32(8000);
        u32(8000);
        u16(1);
        u16(8);
        out << "data";
        u32(samples);
        out << std::string(samples, '\x80');
    }
    QuroWnd* wnd = OpenWindow();
    QuroDoc* doc = wnd->Doc();
    const int before = doc->CountLayers();
    // Without the Layers palette nothing is made.
    RV_Message early(kImportImageMsg);
    early.Set("path", image.c_str());
    wnd->SendMessage(&early);
    EXPECT_EQ(doc->CountLayers(), before);
    wnd->SendMessage(kLayersPaletteMsg);
    ASSERT_NE(wnd->LayerWindow(), nullptr);
    struct Case {
        int code;
        const std::string& path;
        int layerType;  // -1: nothing is added
    };
    const Case cases[] = {
        {3127, sound, -1},  // refused with an alert
        {3128, image, -1},
        {3127, image, QuroLayer::LT_IMAGE},
        {3132, sound, QuroLayer::LT_AUDIO},
    };
    auto countOf = [doc](int type) {
        int count = 0;
        for (int i = 0; i < doc->CountLayers(); ++i)
            count += doc->Layer(i)->LayerType() == type;
        return count;
    };
    int expected = before;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const int ofKind = c.layerType >= 0 ? countOf(c.layerType) : 0;
        RV_Message message(c.code);
        message.Set("path", c.path.c_str());
        if (c.code == 3127 && c.layerType < 0)
            AnswerNextAlert(13);
        wnd->SendMessage(&message);
        if (c.layerType >= 0) {
            ++expected;
            EXPECT_EQ(countOf(c.layerType), ofKind + 1);
        }
        EXPECT_EQ(doc->CountLayers(), expected);
    }
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_TRUE(AlertSaid(0, "The selected file cannot be read as an image or a movie."));
}

TEST_F(QuroWndCommandsTest, ATracingImageGoesToTheCurrentView)
{
    const std::string image = fFolder.File("trace.png");
    ASSERT_TRUE(WritePng(image));
    QuroWnd* wnd = OpenWindow();
    QuroView* view = wnd->GetMainLayer()->CurView();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->IsTracingOn());
    RV_Message message(kSelectTracingImageFileMsg);
    message.Set("path", fFolder.File("notes.txt").c_str());
    wnd->SendMessage(&message);
    EXPECT_FALSE(view->IsTracingOn());
    message.Set("path", image.c_str());
    wnd->SendMessage(&message);
    EXPECT_TRUE(view->IsTracingOn());
}

// ---------------------------------------------------------------------------------------------
// Gather Media, exports and imports
// ---------------------------------------------------------------------------------------------

TEST_F(QuroWndCommandsTest, GatherMediaCopiesTheMediaBesideANewFileAndLeavesTheDocument)
{
    fs::create_directories(fFolder.File("media"));
    fs::create_directories(fFolder.File("out"));
    const std::string picture = fFolder.File("media/pic.png");
    ASSERT_TRUE(WritePng(picture));
    QuroWnd* wnd = OpenWindow();
    QuroDoc* doc = wnd->Doc();
    auto* layer = new ImageLayer;
    doc->AddLayer(layer);
    layer->SetSourceImage(picture.c_str());
    doc->SetDirty(true);

    const std::string target = fFolder.File("out/gathered.vlmr");
    RV_Message gather(kGatherMediaMsg);
    gather.Set("path", target.c_str());
    wnd->SendMessage(&gather);

    const std::string text = ReadFile(target);
    EXPECT_EQ(text.rfind(gProjMimeType, 0), 0u);
    EXPECT_NE(text.find("Created in Quro version 8.0.1"), std::string::npos);
    bool copied = false;
    for (const auto& entry : fs::recursive_directory_iterator(fFolder.File("out")))
        copied = copied || entry.path().filename() == "pic.png";
    EXPECT_TRUE(copied);
    EXPECT_EQ(text.find("media/pic.png"), std::string::npos) << "the copy still points at the original";
    // Named from the gathered document's folder, whatever the working folder is.
    EXPECT_NE(text.find("image \"Images/pic.png\""), std::string::npos);
    // The open document keeps its own state and media.
    EXPECT_FALSE(doc->HasPath());
    EXPECT_TRUE(doc->IsDirty());
    EXPECT_EQ(RV_Path(layer->SourceFile()), RV_Path(picture.c_str()));
    EXPECT_TRUE(wnd->RecentFile(0).IsEmpty());
}

// A gather whose document cannot be written says so and leaves the older file as it was; as root
// every file takes a write, so the older file is one whose owner may not write it, which a save
// refuses to replace.
TEST_F(QuroWndCommandsTest, GatherMediaThatCannotSaveWarnsAndLeavesTheOlderFile)
{
    fs::create_directories(fFolder.File("out"));
    const std::string picture = fFolder.File("pic.png");
    ASSERT_TRUE(WritePng(picture));
    const std::string target = fFolder.File("out/gathered.vlmr");
    WriteText(target, "an older gathered document");
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    QuroWnd* wnd = OpenWindow();
    auto* layer = new ImageLayer;
    wnd->Doc()->AddLayer(layer);
    layer->SetSourceImage(picture.c_str());

    AnswerNextAlert(kReturn);
    RV_Message gather(kGatherMediaMsg);
    gather.Set("path", target.c_str());
    wnd->SendMessage(&gather);

    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_TRUE(AlertSaid(0, "The media were not gathered."));
    fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(ReadFile(target), "an older gathered document");
}

// Each media file a gather cannot copy is named with why; the gathered document keeps naming it
// where it is and takes the files that could be copied.
TEST_F(QuroWndCommandsTest, GatherMediaNamesTheFilesItCouldNotCopy)
{
    const std::string picture = fFolder.File("pic.png"), gone = fFolder.File("gone.png"),
                      folder = fFolder.File("folder.png");
    ASSERT_TRUE(WritePng(picture));
    fs::create_directories(folder);
    // The gathered folder's copy of a picture.
    auto copy = [this](int c, const char* name) {
        return fFolder.File("out" + std::to_string(c) + "/Images/" + name);
    };
    const std::string goneWhy = " could not be copied to ", missing = " (No such file or directory)";
    struct Case {
        std::vector<std::string> pictures;
        std::vector<std::string> said;
    } cases[] = {
        {{picture, gone},
         {"Not every media file could be gathered:", gone + goneWhy + copy(0, "gone.png") + missing,
          "The gathered document names it where it is."}},
        {{gone, picture, folder},
         {gone + goneWhy + copy(1, "gone.png") + missing,
          folder + goneWhy + copy(1, "folder.png") + " (Is a directory)"}},
    };
    for (int c = 0; c < int(std::size(cases)); c++) {
        SCOPED_TRACE(c);
        ASSERT_TRUE(WritePng(gone));
        QuroWnd* wnd = OpenWindow();
        for (const std::string& path : cases[c].pictures) {
            auto* layer = new ImageLayer;
            wnd->Doc()->AddLayer(layer);
            layer->SetSourceImage(path.c_str());
        }
        fs::remove(gone);  // gone after the document took it
        fs::create_directories(fFolder.File("out" + std::to_string(c)));
        const std::string target = fFolder.File("out" + std::to_string(c) + "/gathered.vlmr");
        fAlerts.clear();
        AnswerNextAlert(kReturn);
        RV_Message gather(kGatherMediaMsg);
        gather.Set("path", target.c_str());
        wnd->SendMessage(&gather);

        ASSERT_EQ(fAlerts.size(), 1u);
        for (const std::string& text : cases[c].said)
            EXPECT_TRUE(AlertSaid(0, text)) << text;
        const std::string text = ReadFile(target);
        EXPECT_NE(text.find("gone.png"), std::string::npos);
        EXPECT_EQ(text.find("Images/gone.png"), std::string::npos) << "names a copy that is not there";
        EXPECT_NE(text.find("image \"Images/pic.png\""), std::string::npos)
            << "the picture that could be copied";
        EXPECT_TRUE(fs::exists(copy(c, "pic.png")));
    }
}

// ---------------------------------------------------------------------------------------------
// A figure's scene goes with its document
// ---------------------------------------------------------------------------------------------

namespace {

// Frame 0 of the document as its pixels, through the render manager.
std::string FramePixels(QuroDoc* doc)
{
    RV_BaseImage frame;
    if (frame.Initialize(doc->Width(), doc->Height(), 32) != 0)
        return std::string();
    RV_BaseImage scratch;
    QuroRenderOptions options;
    QuroRenderMgr::InitRenderOptions(&options);
    options.fDoc = doc;
    options.fTarget = &frame;
    options.fScratchImage = &scratch;
    QuroRenderMgr mgr;
    mgr.SetOptions(&options);
    for (int ticks = 0; mgr.Tick() && ticks < 1000; ++ticks) {}
    std::string pixels;
    for (int y = 0; y < frame.Height(); ++y)
        pixels.append(reinterpret_cast<const char*>(frame.PixelPtr(0, y)),
                      static_cast<size_t>(frame.Width()) * 4);
    return pixels;
}

// Pixels that differ between two frames of one size; -1 for frames of different sizes.
long Differ(const std::string& a, const std::string& b)
{
    if (a.size() != b.size() || a.empty())
        return -1;
    long n = 0;
    for (size_t i = 0; i < a.size(); i += 4)
        n += a.compare(i, 4, b, i, 4) != 0 ? 1 : 0;
    return n;
}

// The document at path read from its file; null when it does not open.
std::unique_ptr<QuroDoc> ReadDocument(const std::string& path)
{
    RV_FileStream in;
    if (in.Open(path.c_str(), true) != 0)
        return nullptr;
    auto doc = std::make_unique<QuroDoc>(&in);
    if (doc->IsCorrupt())
        return nullptr;
    doc->SetPath(path.c_str());
    return doc;
}

// The figure layers of a document, bottom first.
std::vector<Mesh3DLayer*> FigureLayers(QuroDoc* doc)
{
    std::vector<Mesh3DLayer*> layers;
    for (int i = 0; i < doc->CountLayers(); ++i)
        if (auto* layer = dynamic_cast<Mesh3DLayer*>(doc->Layer(i)); layer && layer->IsKorvuLayer())
            layers.push_back(layer);
    return layers;
}

// Leans the test figure's chest at frame 0 by degrees.
void LeanChest(Mesh3DLayer* layer, float degrees)
{
    for (int g = 0; g < layer->CountKorvuActorGroups(); ++g) {
        KorvuActorGroup* group = layer->GetKorvuActorGroup(g);
        if (group->fInternalName != "chest:1")
            continue;
        for (int i = 0; i < group->CountParameters(); ++i)
            if (std::string(group->ParameterName(i)) == "Side-Side")
                group->Parameter(i, true)->SetValue(0, degrees);
    }
    layer->SetCurFrame(0);
}

// A new 160 x 120 document showing the scene in a figure layer.
std::unique_ptr<QuroDoc> DocumentOn(const std::string& scene)
{
    auto doc = std::make_unique<QuroDoc>();
    doc->SetShape(160, 120);
    auto* layer = new Mesh3DLayer;
    doc->AddLayer(layer, true);
    layer->SetSourceMesh(scene.c_str());
    layer->SetCurFrame(0);
    return doc;
}

// The names of the scene files in a folder ("ws3" and their "wvd" morph files), sorted.
std::vector<std::string> SceneFilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".ws3" || ext == ".wvd")
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// The test figure as a content-library item, inserted (as a double click in the library does)
// into the window's document, whose frames are small.
class FigureSceneCommandsTest : public QuroWndCommandsTest {
protected:
    void SetUp() override
    {
        QuroWndCommandsTest::SetUp();
        fs::create_directories(fFolder.File("Library/3D/Figures"));
        fItem = fFolder.File("Library/3D/Figures/Test Figure.ws3");
        fs::copy_file(
            std::string(static_cast<const char*>(RV_App::AppDir())) + "/3d/Runtime/scenes/TestFigure.ws3",
            fItem);
        fItemBytes = ReadFile(fItem);
    }
    QuroDoc* WindowWithFigures(int figures)
    {
        fWnd = OpenWindow();
        QuroDoc* doc = fWnd->Doc();
        doc->SetShape(160, 120);
        for (int i = 0; i < figures; ++i) {
            RV_Message insert(kImportSceneMsg);
            insert.Set("path", fItem.c_str());
            fWnd->SendMessage(&insert);
        }
        return doc;
    }
    void SaveAs(const std::string& path)
    {
        fs::create_directories(fs::path(path).parent_path());
        RV_Message message(kFileSaveAsMsg);
        message.Set("path", path.c_str());
        fWnd->SendMessage(&message);
    }
    // The library item as it was shipped, and no morph file made beside it.
    void ExpectItemUntouched()
    {
        EXPECT_EQ(ReadFile(fItem), fItemBytes) << "the library's scene changed";
        EXPECT_EQ(SceneFilesIn(fFolder.File("Library/3D/Figures")),
                  std::vector<std::string>{"Test Figure.ws3"});
    }

    QuroWnd* fWnd = nullptr;
    std::string fItem, fItemBytes;
};

// Saved with no edit, then with the chest leant after a Save As into a new folder: the library's
// scene is never written, each document has a scene beside it, and the first document (saved
// before the lean) and the library item both render the figure unleant.
TEST_F(FigureSceneCommandsTest, ALibraryFigureIsCopiedBesideTheDocumentAndTheItemStaysAsShipped)
{
    QuroDoc* doc = WindowWithFigures(1);
    ASSERT_EQ(FigureLayers(doc).size(), 1u);
    const std::string unleant = FramePixels(doc);
    SaveAs(fFolder.File("anims/mine.vlmr"));
    ASSERT_FALSE(doc->IsDirty()) << doc->SaveError();
    ExpectItemUntouched();
    EXPECT_EQ(SceneFilesIn(fFolder.File("anims")), std::vector<std::string>{"mine.ws3"});
    EXPECT_NE(ReadFile(fFolder.File("anims/mine.vlmr")).find("external_model \"mine.ws3\""),
              std::string::npos);

    SaveAs(fFolder.File("anims/newfolder/shot2.vlmr"));
    ASSERT_FALSE(doc->IsDirty()) << doc->SaveError();
    LeanChest(FigureLayers(doc)[0], 40.0f);
    const std::string leant = FramePixels(doc);
    ASSERT_GT(Differ(leant, unleant), 0);
    doc->SetDirty(true);
    fWnd->SendMessage(kFileSaveMsg);
    ASSERT_FALSE(doc->IsDirty()) << doc->SaveError();
    ExpectItemUntouched();
    EXPECT_EQ(SceneFilesIn(fFolder.File("anims/newfolder")), std::vector<std::string>{"shot2.ws3"});
    EXPECT_STREQ(FigureLayers(doc)[0]->SourceMesh(), fFolder.File("anims/newfolder/shot2.ws3").c_str());

    for (const std::string& other : {fFolder.File("anims/mine.vlmr")}) {
        const std::unique_ptr<QuroDoc> read = ReadDocument(other);
        ASSERT_TRUE(read != nullptr);
        ASSERT_EQ(FigureLayers(read.get()).size(), 1u);
        read->SetShape(160, 120);
        EXPECT_EQ(Differ(FramePixels(read.get()), unleant), 0) << other << " shows the later lean";
    }
    const std::unique_ptr<QuroDoc> again = ReadDocument(fFolder.File("anims/newfolder/shot2.vlmr"));
    ASSERT_TRUE(again != nullptr);
    EXPECT_GT(Differ(FramePixels(again.get()), unleant), 0) << "the saved lean is lost";
    // A second document on the library item shows it as a document on the shipped scene does.
    const std::string pristine = fFolder.File("pristine.ws3");
    fs::copy_file(
        std::string(static_cast<const char*>(RV_App::AppDir())) + "/3d/Runtime/scenes/TestFigure.ws3",
        pristine);
    EXPECT_EQ(Differ(FramePixels(DocumentOn(fItem).get()), FramePixels(DocumentOn(pristine).get())), 0);
}

// Two figures inserted from one item are two figures: each gets its own scene, and the lean of
// one is not the other's, in the window and in the saved document.
TEST_F(FigureSceneCommandsTest, TwoFiguresFromOneItemKeepTheirOwnPoses)
{
    QuroDoc* doc = WindowWithFigures(2);
    std::vector<Mesh3DLayer*> layers = FigureLayers(doc);
    ASSERT_EQ(layers.size(), 2u);
    layers[1]->SetVisible(false);
    const std::string unleant = FramePixels(doc);
    LeanChest(layers[1], 40.0f);
    EXPECT_EQ(Differ(FramePixels(doc), unleant), 0) << "the hidden figure's lean shows";
    SaveAs(fFolder.File("anims/two.vlmr"));
    ASSERT_FALSE(doc->IsDirty()) << doc->SaveError();
    ExpectItemUntouched();
    EXPECT_EQ(SceneFilesIn(fFolder.File("anims")), (std::vector<std::string>{"two 2.ws3", "two.ws3"}));
    EXPECT_STRNE(layers[0]->SourceMesh(), layers[1]->SourceMesh());

    const std::unique_ptr<QuroDoc> read = ReadDocument(fFolder.File("anims/two.vlmr"));
    ASSERT_TRUE(read != nullptr);
    read->SetShape(160, 120);
    EXPECT_EQ(Differ(FramePixels(read.get()), unleant), 0) << "the saved hidden figure's lean shows";
    std::vector<Mesh3DLayer*> back = FigureLayers(read.get());
    ASSERT_EQ(back.size(), 2u);
    back[0]->SetVisible(false);
    back[1]->SetVisible(true);
    EXPECT_GT(Differ(FramePixels(read.get()), unleant), 0) << "the leant figure did not keep its lean";
}

// Save As into a new folder writes the scene there: with the old folder gone the new document
// renders the same frame, and the old folder's scene was left as it was.
TEST_F(FigureSceneCommandsTest, SaveAsIntoANewFolderTakesTheSceneAlong)
{
    QuroDoc* doc = WindowWithFigures(1);
    LeanChest(FigureLayers(doc)[0], 40.0f);
    SaveAs(fFolder.File("old/shot.vlmr"));
    ASSERT_FALSE(doc->IsDirty()) << doc->SaveError();
    const std::string oldScene = ReadFile(fFolder.File("old/shot.ws3"));
    ASSERT_FALSE(oldScene.empty());
    const std::string leant = FramePixels(doc);
    SaveAs(fFolder.File("new/shot2.vlmr"));
    ASSERT_FALSE(doc->IsDirty()) << doc->SaveError();
    // A later lean and save key into the new folder's scene only.
    LeanChest(FigureLayers(doc)[0], 20.0f);
    const std::string later = FramePixels(doc);
    doc->SetDirty(true);
    fWnd->SendMessage(kFileSaveMsg);
    ASSERT_FALSE(doc->IsDirty()) << doc->SaveError();
    EXPECT_EQ(ReadFile(fFolder.File("old/shot.ws3")), oldScene) << "the old document's scene changed";
    // A document read again is scaled by the pose its scene opens in: the same read, before and after.
    const std::unique_ptr<QuroDoc> before = ReadDocument(fFolder.File("new/shot2.vlmr"));
    ASSERT_TRUE(before != nullptr);
    const std::string saved = FramePixels(before.get());
    EXPECT_GT(Differ(saved, FramePixels(ReadDocument(fFolder.File("old/shot.vlmr")).get())), 0);
    fs::remove_all(fFolder.File("old"));
    const std::unique_ptr<QuroDoc> read = ReadDocument(fFolder.File("new/shot2.vlmr"));
    ASSERT_TRUE(read != nullptr);
    ASSERT_EQ(FigureLayers(read.get()).size(), 1u);
    EXPECT_EQ(Differ(FramePixels(read.get()), saved), 0);
    EXPECT_GT(Differ(later, leant), 0);
}

// Gather Media copies the scene beside the gathered document and names it there; the open
// document keeps its own scene. The gathered folder alone renders the same frame.
TEST_F(FigureSceneCommandsTest, GatherMediaTakesTheSceneAndTheFolderRendersAlone)
{
    QuroDoc* doc = WindowWithFigures(1);
    LeanChest(FigureLayers(doc)[0], 40.0f);
    SaveAs(fFolder.File("work/shot.vlmr"));
    ASSERT_FALSE(doc->IsDirty()) << doc->SaveError();
    fs::create_directories(fFolder.File("gathered"));
    RV_Message gather(kGatherMediaMsg);
    gather.Set("path", fFolder.File("gathered/g.vlmr").c_str());
    fWnd->SendMessage(&gather);
    EXPECT_STREQ(doc->Path(), fFolder.File("work/shot.vlmr").c_str());
    EXPECT_STREQ(FigureLayers(doc)[0]->SourceMesh(), fFolder.File("work/shot.ws3").c_str());
    EXPECT_EQ(SceneFilesIn(fFolder.File("gathered")), std::vector<std::string>{"g.ws3"});
    ExpectItemUntouched();
    const std::string saved = FramePixels(ReadDocument(fFolder.File("work/shot.vlmr")).get());
    fs::remove_all(fFolder.File("work"));
    const std::unique_ptr<QuroDoc> read = ReadDocument(fFolder.File("gathered/g.vlmr"));
    ASSERT_TRUE(read != nullptr);
    ASSERT_EQ(FigureLayers(read.get()).size(), 1u);
    EXPECT_EQ(Differ(FramePixels(read.get()), saved), 0);
}

// Gather Media onto the open document's own name writes the document's own scene: the file and the
// window name the same scene, and no second scene is left beside them.
TEST_F(FigureSceneCommandsTest, GatherMediaOntoTheDocumentsOwnNameKeepsItsScene)
{
    QuroDoc* doc = WindowWithFigures(1);
    LeanChest(FigureLayers(doc)[0], 40.0f);
    SaveAs(fFolder.File("work/U.vlmr"));
    ASSERT_FALSE(doc->IsDirty()) << doc->SaveError();
    // A document read again is scaled by the pose its scene opens in: a read is the witness.
    const std::string frame = FramePixels(ReadDocument(fFolder.File("work/U.vlmr")).get());
    RV_Message gather(kGatherMediaMsg);
    gather.Set("path", fFolder.File("work/U.vlmr").c_str());
    fWnd->SendMessage(&gather);
    EXPECT_EQ(SceneFilesIn(fFolder.File("work")), std::vector<std::string>{"U.ws3"});
    EXPECT_NE(ReadFile(fFolder.File("work/U.vlmr")).find("external_model \"U.ws3\""), std::string::npos);
    EXPECT_STREQ(FigureLayers(doc)[0]->SourceMesh(), fFolder.File("work/U.ws3").c_str());
    ExpectItemUntouched();
    const std::unique_ptr<QuroDoc> read = ReadDocument(fFolder.File("work/U.vlmr"));
    ASSERT_TRUE(read != nullptr);
    ASSERT_EQ(FigureLayers(read.get()).size(), 1u);
    EXPECT_EQ(Differ(FramePixels(read.get()), frame), 0);
}

// A second document in the first one's folder that takes the first's scene, by importing it or as
// a copy of the first's file, and keys its figure after its own first save: the keys go to a scene
// of its own beside it, and the first document's scene and frame stay as they were.
TEST_F(FigureSceneCommandsTest, AnotherDocumentsSceneIsNeverWrittenWhateverTheOrder)
{
    const struct {
        const char* name;
        bool imports;  // else a copy of the first's file, opened in a window
        const char* second;
        const char* ownScene;
    } rows[] = {{"imports", true, "third.vlmr", "third.ws3"},
                {"copy", false, "second 2.vlmr", "second 2.ws3"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string folder = fFolder.File(std::string("anims-") + row.name);
        WindowWithFigures(1);
        SaveAs(folder + "/second.vlmr");
        const std::string first = folder + "/second.ws3";
        const std::string firstBytes = ReadFile(first);
        ASSERT_FALSE(firstBytes.empty());
        const std::string firstFrame = FramePixels(ReadDocument(folder + "/second.vlmr").get());

        const std::string second = folder + "/" + row.second;
        if (row.imports) {
            fWnd = OpenWindow();
            fWnd->Doc()->SetShape(160, 120);
            SaveAs(second);
            ASSERT_FALSE(fWnd->Doc()->IsDirty()) << fWnd->Doc()->SaveError();
            RV_Message import(kImportSceneMsg);
            import.Set("path", first.c_str());
            fWnd->SendMessage(&import);
        } else {
            fs::copy_file(folder + "/second.vlmr", second);
            fWnd = OpenWindow(second.c_str());
        }
        QuroDoc* doc = fWnd->Doc();
        ASSERT_STREQ(doc->Path(), second.c_str());
        ASSERT_EQ(FigureLayers(doc).size(), 1u);
        LeanChest(FigureLayers(doc)[0], 40.0f);
        doc->SetDirty(true);
        fWnd->SendMessage(kFileSaveMsg);
        ASSERT_FALSE(doc->IsDirty()) << doc->SaveError();

        EXPECT_TRUE(ReadFile(first) == firstBytes) << "the first document's scene was written";
        std::vector<std::string> scenes{row.ownScene, "second.ws3"};
        std::sort(scenes.begin(), scenes.end());
        EXPECT_EQ(SceneFilesIn(folder), scenes);
        EXPECT_NE(ReadFile(second).find(std::string("external_model \"") + row.ownScene + "\""),
                  std::string::npos);
        EXPECT_EQ(Differ(FramePixels(ReadDocument(folder + "/second.vlmr").get()), firstFrame), 0);
        const std::unique_ptr<QuroDoc> read = ReadDocument(second);
        ASSERT_TRUE(read != nullptr);
        read->SetShape(160, 120);
        EXPECT_GT(Differ(FramePixels(read.get()), firstFrame), 0) << "the second's lean is lost";
    }
}

namespace {

// The first frame of a document as `velmora -r` renders it, decoded; empty when no frame came.
// *err takes what the render said on standard error.
std::string RenderedFrame(const std::string& document, std::string* err = nullptr)
{
    velmoratest::Sandbox box;
    const velmoratest::Result r =
        box.Run({"-r", "-start", "1", "-end", "1", "-f", "png", "-o", "frame.png", document});
    EXPECT_EQ(r.status, 0) << r.err;
    if (err)
        *err = r.err;
    const std::vector<std::string> frames = box.Files();
    if (frames.size() != 1)
        return std::string();
    RV_BaseImage image;
    if (RV_ImageIo::LoadImage(box.File(frames[0]).c_str(), &image, 0, false) != 0)
        return std::string();
    std::string pixels;
    for (int y = 0; y < image.Height(); ++y)
        pixels.append(reinterpret_cast<const char*>(image.PixelPtr(0, y)),
                      static_cast<size_t>(image.Width()) * 4);
    return pixels;
}

}  // namespace

// A figure whose skin is a texture named by its absolute path: Gather Media copies the texture
// beside the gathered document and names the copy relatively in the gathered scene, so that with
// the texture's folder and the document's gone the gathered folder alone renders the same frame.
// The open document's scene is left byte for byte.
TEST_F(FigureSceneCommandsTest, GatherMediaTakesTheTexturesTheSceneNames)
{
    RV_BaseImage checker;
    ASSERT_EQ(checker.Initialize(32, 32, 32), 0);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            uint8_t* p = checker.PixelPtr(x, y);
            const bool on = ((x / 4) + (y / 4)) % 2 == 0;
            p[0] = on ? 0 : 255;
            p[1] = on ? 255 : 0;
            p[2] = on ? 0 : 255;
            p[3] = 255;
        }
    }
    const std::string texture = fFolder.File("textures/checker.png");
    fs::create_directories(fs::path(texture).parent_path());
    ASSERT_EQ(RV_ImageIo::SaveImage(texture.c_str(), &checker, RV_ImageIo::Format_PNG, 100), 0);
    std::string item = ReadFile(fItem);
    const std::string none = "textureMap NO_MAP\n";
    const size_t at = item.find(none);
    ASSERT_NE(at, std::string::npos);
    item.replace(at, none.size(), "textureMap \"" + texture + "\"\n \t\t\t\t0 0 \n");
    WriteText(fItem, item);

    QuroDoc* doc = WindowWithFigures(1);
    SaveAs(fFolder.File("work/shot.vlmr"));
    ASSERT_FALSE(doc->IsDirty()) << doc->SaveError();
    const std::string scene = ReadFile(fFolder.File("work/shot.ws3"));
    ASSERT_NE(scene.find(texture), std::string::npos);
    const std::string textured = RenderedFrame(fFolder.File("work/shot.vlmr"));
    ASSERT_FALSE(textured.empty());

    fs::create_directories(fFolder.File("gathered"));
    RV_Message gather(kGatherMediaMsg);
    gather.Set("path", fFolder.File("gathered/g.vlmr").c_str());
    fWnd->SendMessage(&gather);
    EXPECT_EQ(ReadFile(fFolder.File("work/shot.ws3")), scene) << "the open document's scene changed";
    EXPECT_STREQ(FigureLayers(doc)[0]->SourceMesh(), fFolder.File("work/shot.ws3").c_str());
    const std::string gathered = ReadFile(fFolder.File("gathered/g.ws3"));
    EXPECT_EQ(gathered.find(texture), std::string::npos) << "the gathered scene names the original";
    EXPECT_NE(gathered.find("textureMap \"Images/checker.png\""), std::string::npos);
    EXPECT_TRUE(ReadFile(fFolder.File("gathered/Images/checker.png")) == ReadFile(texture));

    // A folder whose Images is a plain file takes no copy: the texture is named with why, and the
    // gathered scene keeps naming the original.
    fs::create_directories(fFolder.File("blocked"));
    WriteText(fFolder.File("blocked/Images"), "not a folder");
    fAlerts.clear();
    AnswerNextAlert(kReturn);
    gather.Set("path", fFolder.File("blocked/g.vlmr").c_str());
    fWnd->SendMessage(&gather);
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_TRUE(AlertSaid(0, "Not every media file could be gathered:"));
    EXPECT_TRUE(AlertSaid(0, texture + " could not be copied to " +
                                 fFolder.File("blocked/Images/checker.png") + " (Not a directory)"));
    EXPECT_NE(ReadFile(fFolder.File("blocked/g.ws3")).find("textureMap \"" + texture + "\""),
              std::string::npos);

    fs::remove_all(fFolder.File("textures"));
    // Without its texture the figure renders otherwise: the texture counts in the frame.
    EXPECT_GT(Differ(RenderedFrame(fFolder.File("work/shot.vlmr")), textured), 0);
    fs::remove_all(fFolder.File("work"));
    EXPECT_EQ(Differ(RenderedFrame(fFolder.File("gathered/g.vlmr")), textured), 0);
}

// A scene whose figure and camera geometry are named by full paths: Gather Media copies both
// beside the gathered document and names them relatively, so that with the geometry's folder and
// the document's gone the gathered folder alone renders the original's frame. Without its
// geometry the original is told once, on standard error, naming the layer and the file.
TEST_F(FigureSceneCommandsTest, GatherMediaTakesTheGeometryTheSceneNamesByFullPath)
{
    const std::string runtime =
        std::string(static_cast<const char*>(RV_App::AppDir())) + "/3d/Runtime/geometries";
    const std::string figure = fFolder.File("lib2/TestFigure.obj");
    const std::string camera = fFolder.File("lib2/Camera.obj");
    fs::create_directories(fFolder.File("lib2"));
    fs::copy_file(runtime + "/TestFigure/TestFigure.obj", figure);
    fs::copy_file(runtime + "/Camera/Camera.obj", camera);
    std::string item = ReadFile(fItem);
    for (const auto& [shipped, full] :
         {std::pair<std::string, std::string>{":Runtime:geometries:TestFigure:TestFigure.obj", figure},
          {":Runtime:geometries:Camera:Camera.obj", camera}}) {
        size_t replaced = 0;
        for (size_t at = item.find(shipped); at != std::string::npos; at = item.find(shipped, at), ++replaced)
            item.replace(at, shipped.size(), full);
        ASSERT_GT(replaced, 0u) << shipped;
    }
    WriteText(fItem, item);

    QuroDoc* doc = WindowWithFigures(1);
    LeanChest(FigureLayers(doc)[0], 40.0f);
    SaveAs(fFolder.File("work/shot.vlmr"));
    ASSERT_FALSE(doc->IsDirty()) << doc->SaveError();
    const std::string scene = ReadFile(fFolder.File("work/shot.ws3"));
    ASSERT_NE(scene.find("figureResFile " + figure), std::string::npos);
    const std::string original = RenderedFrame(fFolder.File("work/shot.vlmr"));
    ASSERT_FALSE(original.empty());

    fs::create_directories(fFolder.File("gathered"));
    RV_Message gather(kGatherMediaMsg);
    gather.Set("path", fFolder.File("gathered/g.vlmr").c_str());
    fWnd->SendMessage(&gather);
    EXPECT_EQ(ReadFile(fFolder.File("work/shot.ws3")), scene) << "the open document's scene changed";
    const std::string gathered = ReadFile(fFolder.File("gathered/g.ws3"));
    EXPECT_EQ(gathered.find(fFolder.File("lib2")), std::string::npos)
        << "the gathered scene names the original";
    EXPECT_NE(gathered.find("figureResFile Geometry/TestFigure.obj\n"), std::string::npos);
    EXPECT_NE(gathered.find("objFileGeom 0 0 Geometry/Camera.obj"), std::string::npos);
    EXPECT_TRUE(ReadFile(fFolder.File("gathered/Geometry/TestFigure.obj")) == ReadFile(figure));

    fs::remove_all(fFolder.File("lib2"));
    velmoratest::Sandbox box;
    const velmoratest::Result r = box.Run(
        {"-r", "-start", "1", "-end", "1", "-f", "png", "-o", "frame.png", fFolder.File("work/shot.vlmr")});
    const std::string told = "velmora: warning: The scene file of the 3D layer \"" +
                             std::string(FigureLayers(doc)[0]->Name()) +
                             "\" names a geometry file that could not be found: " + figure + "\n";
    EXPECT_EQ(r.err, told);
    EXPECT_EQ(r.out.find("could not be found"), std::string::npos) << r.out;
    fs::remove_all(fFolder.File("work"));
    EXPECT_EQ(Differ(RenderedFrame(fFolder.File("gathered/g.vlmr")), original), 0);

    // The item imported again in the window, its geometry gone: one alert names the file.
    fAlerts.clear();
    AnswerNextAlert(kReturn);
    RV_Message import(kImportSceneMsg);
    import.Set("path", fItem.c_str());
    fWnd->SendMessage(&import);
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_TRUE(AlertSaid(0, "Part of the figure could not be found."));
    EXPECT_TRUE(AlertSaid(
        0, "The scene file of a 3D layer names a geometry file that could not be found: " + figure));
}

namespace {

// A scene file's text, inflated when it is compressed; empty when it cannot be read.
std::string SceneText(const std::string& path)
{
    gzFile in = gzopen(path.c_str(), "rb");  // reads a plain file as it is
    if (!in)
        return std::string();
    std::string text;
    char buffer[65536];
    for (int n; (n = gzread(in, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    gzclose(in);
    return text;
}

bool IsGzip(const std::string& path)
{
    const std::string bytes = ReadFile(path);
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
           static_cast<unsigned char>(bytes[1]) == 0x8b;
}

void WriteGzip(const std::string& path, const std::string& text)
{
    gzFile out = gzopen(path.c_str(), "wb");
    ASSERT_TRUE(out != nullptr) << path;
    EXPECT_EQ(gzwrite(out, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
    EXPECT_EQ(gzclose(out), Z_OK);
}

// The test checker, 32 x 32, green and magenta squares of four pixels.
bool WriteChecker(const std::string& path)
{
    RV_BaseImage checker;
    if (checker.Initialize(32, 32, 32) != 0)
        return false;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            uint8_t* p = checker.PixelPtr(x, y);
            const bool on = ((x / 4) + (y / 4)) % 2 == 0;
            p[0] = on ? 0 : 255;
            p[1] = on ? 255 : 0;
            p[2] = on ? 0 : 255;
            p[3] = 255;
        }
    }
    fs::create_directories(fs::path(path).parent_path());
    return RV_ImageIo::SaveImage(path.c_str(), &checker, RV_ImageIo::Format_PNG, 100) == 0;
}

}  // namespace

// A gathered document opened and then Save As'd into another folder, and gathered again from
// there, for a figure whose geometry, or whose texture, the library item names by full path, and
// for the item compressed. The Save As'd scene names the gathered folder's files, so that with the
// originals gone it renders the gathered document's own frame; the second gathering copies them
// again, so that with the first gathered folder moved away its folder alone renders that frame.
// The Save As'd document, its files gone, says which layer lacks which file.
TEST_F(FigureSceneCommandsTest, AGatheredDocumentSavedElsewhereOrGatheredAgainKeepsItsFiles)
{
    const std::string runtime =
        std::string(static_cast<const char*>(RV_App::AppDir())) + "/3d/Runtime/geometries";
    const struct {
        const char* name;
        bool texture;     // else the figure's geometry and the camera's, by full path
        bool compressed;  // the item gzipped to ".wsz"
        const char* told;
    } rows[] = {{"geometry", false, false, "names a geometry file that could not be found: "},
                {"texture", true, false, "names an image file that could not be found: "},
                {"compressed", false, true, "names a geometry file that could not be found: "}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string root = fFolder.File(row.name);
        const std::string lib2 = root + "/lib2";
        fs::create_directories(lib2);
        std::string item = fItemBytes;
        std::vector<std::pair<std::string, std::string>> names;  // as shipped, by full path
        if (row.texture) {
            ASSERT_TRUE(WriteChecker(lib2 + "/checker.png"));
            names = {{"textureMap NO_MAP\n", "textureMap \"" + lib2 + "/checker.png\"\n \t\t\t\t0 0 \n"}};
        } else {
            fs::copy_file(runtime + "/TestFigure/TestFigure.obj", lib2 + "/TestFigure.obj");
            fs::copy_file(runtime + "/Camera/Camera.obj", lib2 + "/Camera.obj");
            names = {{":Runtime:geometries:TestFigure:TestFigure.obj", lib2 + "/TestFigure.obj"},
                     {":Runtime:geometries:Camera:Camera.obj", lib2 + "/Camera.obj"}};
        }
        for (const auto& [shipped, full] : names) {
            const size_t at = item.find(shipped);
            ASSERT_NE(at, std::string::npos) << shipped;
            for (size_t next = at; next != std::string::npos; next = item.find(shipped, next + full.size()))
                item.replace(next, shipped.size(), full);
        }
        const std::string extension = row.compressed ? ".wsz" : ".ws3";
        const std::string itemPath = fFolder.File(std::string("Library/3D/Figures/") + row.name + extension);
        if (row.compressed)
            WriteGzip(itemPath, item);
        else
            WriteText(itemPath, item);

        fWnd = OpenWindow();
        fWnd->Doc()->SetShape(160, 120);
        RV_Message insert(kImportSceneMsg);
        insert.Set("path", itemPath.c_str());
        fWnd->SendMessage(&insert);
        ASSERT_EQ(FigureLayers(fWnd->Doc()).size(), 1u);
        LeanChest(FigureLayers(fWnd->Doc())[0], 40.0f);
        SaveAs(root + "/work/shot.vlmr");
        ASSERT_FALSE(fWnd->Doc()->IsDirty()) << fWnd->Doc()->SaveError();
        const auto gather = [this](const std::string& path) {
            fs::create_directories(fs::path(path).parent_path());
            RV_Message message(kGatherMediaMsg);
            message.Set("path", path.c_str());
            fWnd->SendMessage(&message);
        };
        gather(root + "/gathered/g.vlmr");
        const std::string gatheredScene = root + "/gathered/g" + extension;
        EXPECT_EQ(IsGzip(gatheredScene), row.compressed);
        EXPECT_EQ(SceneText(gatheredScene).find(lib2), std::string::npos) << "the gathered scene names lib2";
        const std::string frame = RenderedFrame(root + "/gathered/g.vlmr");
        ASSERT_FALSE(frame.empty());

        fWnd = OpenWindow((root + "/gathered/g.vlmr").c_str());
        ASSERT_EQ(FigureLayers(fWnd->Doc()).size(), 1u);
        SaveAs(root + "/g2/h.vlmr");
        ASSERT_FALSE(fWnd->Doc()->IsDirty()) << fWnd->Doc()->SaveError();
        EXPECT_EQ(IsGzip(root + "/g2/h" + extension), row.compressed);
        gather(root + "/g3/k.vlmr");
        EXPECT_EQ(IsGzip(root + "/g3/k" + extension), row.compressed);
        const std::string again = SceneText(root + "/g3/k" + extension);
        EXPECT_EQ(again.find(root + "/gathered"), std::string::npos)
            << "the second gathering names the first";
        EXPECT_NE(again.find(row.texture ? "textureMap \"Images/checker.png\"" : "figureResFile Geometry/"),
                  std::string::npos);

        fs::remove_all(lib2);
        fs::remove_all(root + "/work");
        std::string err;
        EXPECT_EQ(Differ(RenderedFrame(root + "/g2/h.vlmr", &err), frame), 0);
        EXPECT_EQ(err, "");
        fs::rename(root + "/gathered", root + "/moved");
        EXPECT_EQ(Differ(RenderedFrame(root + "/g3/k.vlmr", &err), frame), 0);
        EXPECT_EQ(err, "");
        EXPECT_GT(Differ(RenderedFrame(root + "/g2/h.vlmr", &err), frame), 0)
            << "the files make no difference";
        EXPECT_NE(err.find(std::string("velmora: warning: The scene file of the 3D layer \"") +
                           FigureLayers(fWnd->Doc())[0]->Name() + "\" " + row.told + root + "/gathered/"),
                  std::string::npos)
            << err;
    }
}

// The shipped textures are named through the figure engine's folder, which every install has: a
// Save As into another folder and Gather Media keep those names and copy nothing.
TEST_F(FigureSceneCommandsTest, ShippedTexturesKeepTheirNamesThroughTheEnginesFolder)
{
    const std::string shipped = ":Runtime:textures:Humanoid:skin.png";
    const std::string item = fFolder.File("Library/3D/Figures/Humanoid.ws3");
    fs::copy_file(std::string(static_cast<const char*>(RV_App::AppDir())) + "/3d/Runtime/scenes/Humanoid.ws3",
                  item);
    ASSERT_NE(ReadFile(item).find("textureMap \"" + shipped + "\""), std::string::npos);
    fWnd = OpenWindow();
    fWnd->Doc()->SetShape(160, 120);
    RV_Message insert(kImportSceneMsg);
    insert.Set("path", item.c_str());
    fWnd->SendMessage(&insert);
    ASSERT_EQ(FigureLayers(fWnd->Doc()).size(), 1u);
    SaveAs(fFolder.File("other/a.vlmr"));
    ASSERT_FALSE(fWnd->Doc()->IsDirty()) << fWnd->Doc()->SaveError();
    fs::create_directories(fFolder.File("gathered"));
    RV_Message gather(kGatherMediaMsg);
    gather.Set("path", fFolder.File("gathered/g.vlmr").c_str());
    fWnd->SendMessage(&gather);
    for (const std::string& scene : {fFolder.File("other/a.ws3"), fFolder.File("gathered/g.ws3")})
        EXPECT_NE(ReadFile(scene).find("textureMap \"" + shipped + "\""), std::string::npos) << scene;
    EXPECT_FALSE(fs::exists(fFolder.File("gathered/Images")));
}

// A figure whose scene names a texture found nowhere, Save As'd into another folder: the save is
// done, names the texture as it was named, and says which layer lacks which file, in the window
// and on standard error.
TEST_F(FigureSceneCommandsTest, ASaveElsewhereSaysWhichNamedFileItCouldNotFind)
{
    std::string item = fItemBytes;
    const std::string none = "textureMap NO_MAP\n";
    const size_t at = item.find(none);
    ASSERT_NE(at, std::string::npos);
    item.replace(at, none.size(), "textureMap \"gone/skin.png\"\n \t\t\t\t0 0 \n");
    WriteText(fItem, item);
    // The import says it first, as it says a missing geometry file.
    fWnd = OpenWindow();
    QuroDoc* doc = fWnd->Doc();
    doc->SetShape(160, 120);
    AnswerNextAlert(kReturn);
    RV_Message import(kImportSceneMsg);
    import.Set("path", fItem.c_str());
    fWnd->SendMessage(&import);
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_TRUE(AlertSaid(
        0, "The scene file of a 3D layer names an image file that could not be found: gone/skin.png"));
    fAlerts.clear();
    testing::internal::CaptureStderr();
    SaveAs(fFolder.File("work/shot.vlmr"));
    // The save's notices show once the save is done.
    AnswerNextAlert(kReturn);
    fBackend.RunPending();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(doc->IsDirty()) << doc->SaveError();
    const std::string told = "The scene file of the 3D layer \"" + std::string(FigureLayers(doc)[0]->Name()) +
                             "\" names a file that could not be found: gone/skin.png";
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_TRUE(AlertSaid(0, told));
    EXPECT_EQ(err, "velmora: warning: " + told + "\n");
    EXPECT_NE(ReadFile(fFolder.File("work/shot.ws3")).find("textureMap \"gone/skin.png\""),
              std::string::npos);
}

TEST_F(QuroWndCommandsTest, AnExportThatCannotOpenItsFileWarnsNamingTheFileAndReason)
{
    const std::string blocker = fFolder.File("plain-file");
    WriteText(blocker, "x");
    QuroWnd* wnd = OpenWindow();
    const struct {
        int code;
        const char* alert;
    } cases[] = {{3121, "Error exporting OBJ"}, {3122, "Error exporting POV"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        fAlerts.clear();
        AnswerNextAlert(kReturn);
        RV_Message message(c.code);
        message.Set("path", (blocker + "/x").c_str());
        wnd->SendMessage(&message);
        ASSERT_EQ(fAlerts.size(), 1u);
        EXPECT_TRUE(AlertSaid(0, c.alert));
        // The file and the reason, as every output's failure tells them.
        ASSERT_EQ(fAlerts[0].texts.size(), 2u);
        EXPECT_EQ(
            fAlerts[0].texts[1].rfind("Output could not be written: " + blocker + "/x (Not a directory)", 0),
            0u)
            << fAlerts[0].texts[1];

        const std::string good = fFolder.File("export-" + std::to_string(c.code));
        message.Set("path", good.c_str());
        wnd->SendMessage(&message);
        EXPECT_TRUE(fs::exists(good));
    }
}

TEST_F(QuroWndCommandsTest, AnOBJWithoutPointsAddsNothingButStillRefreshes)
{
    const std::string empty = fFolder.File("empty.obj");
    WriteText(empty, "# nothing here\n");
    TestQuroWnd* wnd = OpenWindow();
    QuroDoc* doc = wnd->Doc();
    const int layers = doc->CountLayers();
    wnd->fSeen.clear();
    RV_Message message(kImportModelMsg);
    message.Set("path", empty.c_str());
    wnd->SendMessage(&message);
    EXPECT_EQ(doc->CountLayers(), layers);
    EXPECT_FALSE(doc->IsDirty());
    EXPECT_TRUE(wnd->Saw(1006));
    EXPECT_TRUE(wnd->Saw(1005));
}

TEST_F(QuroWndCommandsTest, AnOBJModelBecomesASelected3DLayerNextToTheSelectedLayer)
{
    const std::string model = fFolder.File("tri.obj");
    WriteText(model, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    QuroWnd* wnd = OpenWindow();
    QuroDoc* doc = wnd->Doc();

    // At the top level: above the selected layer.
    QuroLayer* first = doc->SelLayer();
    ASSERT_NE(first, nullptr);
    doc->SetCurFrame(7);
    RV_Message message(kImportSceneMsg);
    message.Set("path", model.c_str());
    wnd->SendMessage(&message);
    ASSERT_EQ(doc->CountLayers(), 2);
    auto* added = dynamic_cast<Mesh3DLayer*>(doc->Layer(1));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(doc->SelLayer(), added);
    EXPECT_STREQ(added->Name(), "tri.obj");
    EXPECT_EQ(added->Mesh()->CountPoints(), 3);
    EXPECT_EQ(added->f3DOptions.fShadingMode, 1);
    EXPECT_TRUE(doc->IsDirty());

    // Inside a group: next to the selected child, in the group.
    auto* group = new GroupLayer;
    doc->AddLayer(group);
    auto* child = new MeshLayer;
    group->AddLayer(child, true);
    doc->SetSelLayer(child);
    wnd->SendMessage(&message);
    EXPECT_EQ(doc->CountLayers(), 3);
    ASSERT_EQ(group->CountLayers(), 2);
    EXPECT_NE(dynamic_cast<Mesh3DLayer*>(group->Layer(1)), nullptr);
    EXPECT_EQ(doc->SelLayer(), group->Layer(1));
}

// An EPS square becomes a new selected vector layer named by the file, centred and scaled to fit
// (its side 2), whatever layer was selected; the progress box is gone afterwards.
TEST_F(QuroWndCommandsTest, AVectorFileBecomesANewLayerCentredAndScaledToFit)
{
    const std::string eps = fFolder.File("square.eps");
    WriteText(eps,
              "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 40 40\n"
              "10 10 m\n50 10 l\n50 50 l\n10 50 l\nf\n");
    TestQuroWnd* wnd = OpenWindow();
    QuroDoc* doc = wnd->Doc();
    QuroLayer* before = doc->SelLayer();
    ASSERT_NE(dynamic_cast<MeshLayer*>(before), nullptr) << "a vector layer is selected";
    const int layers = doc->CountLayers();
    wnd->fSeen.clear();
    RV_Message message(kImportArtworkMsg);
    message.Set("path", eps.c_str());
    wnd->SendMessage(&message);

    ASSERT_EQ(doc->CountLayers(), layers + 1);
    auto* added = dynamic_cast<MeshLayer*>(doc->SelLayer());
    ASSERT_NE(added, nullptr);
    EXPECT_NE(added, before);
    EXPECT_STREQ(added->Name(), "square.eps");
    M_Mesh* mesh = added->Mesh();
    ASSERT_EQ(mesh->GetNumPoints(), 4);
    ASSERT_EQ(mesh->GetNumShapes(), 1);
    EXPECT_TRUE(mesh->GetShape(0)->fHasFill);
    float lo = 10, hi = -10;
    for (int i = 0; i < mesh->GetNumPoints(); ++i) {
        const RV_Vector2 p = mesh->GetPoint(i)->fAnimPos.GetValue(0);
        lo = std::min({lo, p.x, p.y});
        hi = std::max({hi, p.x, p.y});
    }
    EXPECT_FLOAT_EQ(lo, -1.0f);
    EXPECT_FLOAT_EQ(hi, 1.0f);
    EXPECT_TRUE(doc->IsDirty());
    EXPECT_TRUE(wnd->Saw(1006));
    EXPECT_TRUE(wnd->Saw(1005));
    EXPECT_EQ(GenericProgress::This, nullptr);
    EXPECT_TRUE(fAlerts.empty());

    // A file that cannot be read adds nothing, leaves no box behind and says so once.
    AnswerNextAlert(kReturn);
    message.Set("path", fFolder.File("missing.ai").c_str());
    wnd->SendMessage(&message);
    EXPECT_EQ(doc->CountLayers(), layers + 1);
    EXPECT_EQ(GenericProgress::This, nullptr);
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_TRUE(AlertSaid(0, "No shapes were imported."));
}

// With a 3D layer the exports are offered; OBJ writes the layer's points and faces, POV-Ray the
// document's scene header (half size, then full size) before the layer's mesh.
TEST_F(QuroWndCommandsTest, ADocumentWithA3DLayerExportsOBJAndAPovRayScene)
{
    const std::string model = fFolder.File("tri.obj");
    WriteText(model, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    QuroWnd* wnd = OpenWindow();
    QuroDoc* doc = wnd->Doc();
    doc->SetShape(640, 480);
    RV_Message import(kImportModelMsg);
    import.Set("path", model.c_str());
    wnd->SendMessage(&import);
    MainLayer* main = wnd->GetMainLayer();
    main->UpdateMenus();
    for (int code : {3121, 3122})
        EXPECT_TRUE(ItemEnabled(main->GetMenuBar(), code)) << code;

    const std::string obj = fFolder.File("out.obj");
    RV_Message exportObj(3121);
    exportObj.Set("path", obj.c_str());
    wnd->SendMessage(&exportObj);
    const std::string objText = ReadFile(obj);
    int vertices = 0;
    int faces = 0;
    std::istringstream objLines(objText);
    for (std::string line; std::getline(objLines, line);) {
        vertices += line.rfind("v ", 0) == 0;
        faces += line.rfind("f ", 0) == 0;
    }
    EXPECT_EQ(vertices, 3) << objText;
    EXPECT_EQ(faces, 1) << objText;

    const std::string pov = fFolder.File("out.pov");
    RV_Message exportPov(3122);
    exportPov.Set("path", pov.c_str());
    wnd->SendMessage(&exportPov);
    const std::string povText = ReadFile(pov);
    EXPECT_EQ(povText.rfind("// -w320 -h240\n// -w640 -h480 +a0.3\n", 0), 0u) << povText.substr(0, 80);
    EXPECT_NE(povText.find("camera {"), std::string::npos);
    EXPECT_NE(povText.find("mesh2"), std::string::npos);
    EXPECT_TRUE(fAlerts.empty());
}

// ---------------------------------------------------------------------------------------------
// Windows and commands of windows not in this build
// ---------------------------------------------------------------------------------------------

TEST_F(QuroWndCommandsTest, TheToolsItemTogglesDockedAndFloatingAndNeverCloses)
{
    QuroWnd* wnd = OpenWindow();
    MainLayer* main = wnd->GetMainLayer();
    wnd->SendMessage(kToolsPaletteMsg);
    RV_DockingView* tools = wnd->ToolWindow();
    ASSERT_NE(dynamic_cast<ToolWnd*>(tools), nullptr);
    EXPECT_TRUE(tools->IsDocked());
    EXPECT_EQ(tools->DockLayer(), main);
    const bool expected[] = {false, true, false, true};
    for (bool docked : expected) {
        wnd->SendMessage(kToolsPaletteMsg);
        ASSERT_EQ(wnd->ToolWindow(), tools);
        EXPECT_EQ(tools->IsDocked(), docked);
        EXPECT_EQ(tools->IsFloating(), !docked);
    }
}

TEST_F(QuroWndCommandsTest, TheToolsPaletteStartsFloatingWhenItWasLeftFloating)
{
    fApp->Prefs()->Set("ToolWnd_Docked", false);
    QuroWnd* wnd = OpenWindow();
    wnd->SendMessage(kToolsPaletteMsg);
    RV_DockingView* tools = wnd->ToolWindow();
    ASSERT_NE(tools, nullptr);
    EXPECT_TRUE(tools->IsFloating());
    wnd->SendMessage(kToolsPaletteMsg);
    EXPECT_TRUE(tools->IsDocked());
}

// Batch export, the render and export windows, the later palettes and the other windows not in
// this build: greyed, and nothing happens when they are sent anyway, even with a dirty document.
TEST_F(QuroWndCommandsTest, CommandsOfWindowsNotInThisBuildAreGreyedAndDoNothing)
{
    QuroWnd* wnd = OpenWindow();
    QuroDoc* doc = wnd->Doc();
    const std::string saved = fFolder.File("batch.vlmr");
    doc->SetPath(saved.c_str());
    wnd->OnFileSave();
    doc->SetDirty(true);
    const int codes[] = {kBuyContentMsg, kCheckForUpdatesMsg, kCheckForUpdatesOtherMsg, kOnlineTutorialsMsg,
                         kDownloadBonusContentMsg};
    MainLayer* main = wnd->GetMainLayer();
    main->UpdateMenus();
    for (int code : codes) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(ItemEnabled(main->GetMenuBar(), code));
        wnd->SendMessage(code);
        RV_Message withPath(code);
        withPath.Set("path", saved.c_str());
        wnd->SendMessage(&withPath);
    }
    EXPECT_TRUE(fBackend.DialogRequests().empty());
    EXPECT_TRUE(fAlerts.empty());
    EXPECT_EQ(wnd->Doc(), doc);
    EXPECT_TRUE(doc->IsDirty());
    EXPECT_EQ(doc->CountLayers(), 1);
    // The commands of this build stay on; the exports need a 3D layer, which this document lacks.
    for (int code : {3110, 3111, 3113, 3114, 3115, 3117, 3119, 3120, 3125, 3127, 3128,
                     3129, 3130, 3131, 3132, 3133, 3250, 3280, 3281, 3286, 3287, 3291})
        EXPECT_TRUE(ItemEnabled(main->GetMenuBar(), code)) << code;
    for (int code : {3121, 3122})
        EXPECT_FALSE(ItemEnabled(main->GetMenuBar(), code)) << code;
    // The uploads confirm the movie in their dialog first.
    for (int code : {3123, 3124, 3257})
        EXPECT_TRUE(ItemEnabled(main->GetMenuBar(), code)) << code;
}

TEST_F(QuroWndCommandsTest, AnUploadAsksForAMovieThenSaysNoUploaderExists)
{
    QuroGlobals::PreviousExportedMovie = "";
    QuroWnd* wnd = OpenWindow();
    for (int code : {3123, 3124}) {
        SCOPED_TRACE(code);
        QuroGlobals::PreviousExportedMovie = "";
        fBackend.CancelDialog();
        wnd->SendMessage(code);
        ASSERT_FALSE(fBackend.DialogRequests().empty());
        EXPECT_EQ(LastDialog().prompt, "Select Movie");
        EXPECT_EQ(LastDialog().patterns, kMoviePatterns);

        fAlerts.clear();
        // The upload dialog confirms the movie (Return), then the alert says there is no uploader.
        During([this](RV_Wnd* dialog) { fBackend.KeyDown(dialog, kReturn); });
        AnswerNextAlert(kReturn);
        const std::string movie = fFolder.File("clip.mov");
        RV_Message message(code);
        message.Set("path", movie.c_str());
        wnd->SendMessage(&message);
        EXPECT_EQ(QuroGlobals::PreviousExportedMovie, movie.c_str());
        ASSERT_EQ(fAlerts.size(), 1u);
        EXPECT_TRUE(AlertSaid(0, "Video upload is not available on this system."));
    }
    EXPECT_EQ(fBackend.LaunchedFiles().Count(), 0);
    QuroGlobals::PreviousExportedMovie = "";
}

// ---------------------------------------------------------------------------------------------
// Help and the about box
// ---------------------------------------------------------------------------------------------

TEST_F(QuroWndCommandsTest, TheManualsOpenWhenTheyExistAndElseSaySo)
{
    QuroWnd* wnd = OpenWindow();
    // An application folder of the test's own: <folder>/bin/velmora finds <folder>/share/velmora.
    fs::create_directories(fFolder.File("bin"));
    fs::create_directories(fFolder.File("share/velmora/Manuals/English"));
    fBackend.SetExecutablePath(fFolder.File("bin/velmora").c_str());
    const struct {
        int code;
        const char* file;
    } manuals[] = {{3280, "Velmora Pro 8 Users Manual.pdf"}, {3291, "Velmora Pro 8 Quick Start.pdf"}};
    for (const auto& m : manuals) {
        SCOPED_TRACE(m.code);
        fAlerts.clear();
        AnswerNextAlert(kReturn);
        wnd->SendMessage(m.code);
        ASSERT_EQ(fAlerts.size(), 1u);
        EXPECT_TRUE(AlertSaid(0, "The file does not exist."));

        const std::string path = fFolder.File(std::string("share/velmora/Manuals/English/") + m.file);
        WriteText(path, "%PDF-1.4\n");
        const int launched = fBackend.LaunchedFiles().Count();
        wnd->SendMessage(m.code);
        ASSERT_EQ(fBackend.LaunchedFiles().Count(), launched + 1);
        EXPECT_EQ(RV_Path(fBackend.LaunchedFiles()[launched]), RV_Path(path.c_str()));
    }
}

TEST_F(QuroWndCommandsTest, OpenContentLibraryShowsTheLibraryFolder)
{
    QuroWnd* wnd = OpenWindow();
    wnd->SendMessage(kOpenContentLibraryMsg);
    ASSERT_EQ(fBackend.LaunchedFiles().Count(), 1);
    EXPECT_EQ(RV_Path(fBackend.LaunchedFiles()[0]), fApp->LibraryFolder());
}

TEST_F(QuroWndCommandsTest, TheHelpMenuOpensItsModalWindowsAndAKeyClosesThem)
{
    QuroWnd* wnd = OpenWindow();
    QuroGlobals::WelcomeScreen = false;  // the menu command shows it all the same
    const int codes[] = {-1009, 3281, 3286};
    for (int code : codes) {
        SCOPED_TRACE(code);
        std::string seen;
        During([this, &seen](RV_Wnd* modal) {
            if (auto* about = dynamic_cast<AboutWnd*>(modal))
                seen = "about " + std::to_string(about->Layer()->Seconds());
            else if (modal->CountLayers() > 0 && dynamic_cast<AboutScripts*>(modal->LayerAt(0)))
                seen = "scripts";
            else if (dynamic_cast<WelcomeWnd*>(modal))
                seen = "welcome";
            const uint64_t serial = modal->Serial();
            fBackend.KeyDown(modal, kReturn);
            seen += RV_Wnd::FromSerial(serial) && modal->IsRunningModal() && modal->ContinueModal() ? " open"
                                                                                                    : "";
        });
        wnd->SendMessage(code);
        EXPECT_EQ(seen, code == -1009 ? "about 0" : code == 3281 ? "scripts" : "welcome");
    }
    EXPECT_FALSE(QuroGlobals::WelcomeScreen);
    QuroGlobals::WelcomeScreen = true;
}

}  // namespace qurownd_commands_test
