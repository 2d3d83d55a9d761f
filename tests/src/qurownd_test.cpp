// The main document window on the headless backend: the start-up document, the title rule, open,
// new, save and close with their alerts, and the window's size limits.
#include "src/qurownd.h"

#include "lib_quro/imagelayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "rv_base/rv_filestream.h"
#include "rv_base/rv_memstream.h"
#include "rv_movieio/rv_movieio.h"
#include "src/layerview.h"
#include "src/layerwnd.h"
#include "src/mainlayer.h"
#include "src/quro_messagecodes.h"
#include "src/stylewnd.h"
#include "src/timelinewnd.h"
#include "tests/common/plain_user.h"
#include "tests/rv_movieio/media_tools.h"
#include "tests/src/app_window_fixture.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace qurownd_test {

namespace {

std::string DocumentText(QuroDoc* doc)
{
    RV_MemStream stream;
    doc->Save(&stream, nullptr);
    return std::string(stream.RawData(), stream.FileSize());
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

class QuroWndTest : public AppWindowTest {};

TEST_F(QuroWndTest, StartsOnTheBuiltInDocumentAtFrameOneWithoutPath)
{
    QuroWnd* wnd = OpenWindow();
    ASSERT_NE(wnd->Doc(), nullptr);
    EXPECT_EQ(wnd->Title(), "Untitled.vlmr - Velmora Pro");
    EXPECT_EQ(wnd->Doc()->CurFrame(), 1);
    EXPECT_FALSE(wnd->Doc()->HasPath());
    EXPECT_STREQ(wnd->Doc()->Name(), "Untitled.vlmr");
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(wnd->RecentFile(i).IsEmpty()) << i;
    ASSERT_NE(wnd->GetMainLayer(), nullptr);
    EXPECT_EQ(wnd->GetMainLayer()->Doc(), wnd->Doc());
    EXPECT_EQ(wnd->GetMainLayer()->ViewportCount(), 1);
    EXPECT_TRUE(fAlerts.empty());
}

TEST_F(QuroWndTest, AStartupPathNamesTheWindowAndJoinsTheRecentFiles)
{
    QuroWnd* first = OpenWindow();
    const std::string path = fFolder.File("x.vlmr");
    first->Doc()->SetPath(path.c_str());
    first->OnFileSave();
    ASSERT_TRUE(std::ifstream(path).good());
    first->CloseWindow();

    QuroWnd* wnd = OpenWindow(path.c_str());
    ASSERT_NE(wnd->Doc(), nullptr);
    EXPECT_EQ(wnd->Title(), "x.vlmr - Velmora Pro");
    EXPECT_EQ(wnd->RecentFile(0), path.c_str());
}

TEST_F(QuroWndTest, AMissingFileKeepsTheDocument)
{
    QuroWnd* wnd = OpenWindow();
    QuroDoc* doc = wnd->Doc();
    AnswerNextAlert(kReturn);
    wnd->OnFileOpen(fFolder.File("absent.vlmr").c_str());
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_TRUE(AlertSaid(0, "The file does not exist."));
    EXPECT_EQ(wnd->Doc(), doc);
    EXPECT_EQ(wnd->Title(), "Untitled.vlmr - Velmora Pro");
}

// Only a regular file is a document: a folder, or a named pipe that would block a plain open, gets
// an alert at once that names it and says why, and leaves the document as it was.
TEST_F(QuroWndTest, AFolderOrANamedPipeIsNoFileToOpen)
{
    QuroWnd* wnd = OpenWindow();
    QuroDoc* doc = wnd->Doc();
    const std::string folder = fFolder.File("folder.vlmr");
    const std::string pipe = fFolder.File("pipe.vlmr");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const struct {
        std::string path, reason, name;
    } kCases[] = {
        {folder, "It is a folder, not a file.", "folder.vlmr"},
        {pipe, "It is not a regular file.", "pipe.vlmr"},
        {fFolder.File("absent.vlmr"), "The file does not exist.", "absent.vlmr"},
    };
    for (const auto& c : kCases) {
        fAlerts.clear();
        AnswerNextAlert(kReturn);
        wnd->OnFileOpen(c.path.c_str());
        ASSERT_EQ(fAlerts.size(), 1u) << c.path;
        EXPECT_TRUE(AlertSaid(0, c.reason)) << c.path;
        EXPECT_TRUE(AlertSaid(0, c.name)) << c.path;
        EXPECT_EQ(wnd->Doc(), doc) << c.path;
        EXPECT_EQ(wnd->Title(), "Untitled.vlmr - Velmora Pro") << c.path;
    }
}

// A document another user keeps to themself is not said to be missing: the reason names the
// permission.
TEST(QuroWndReadTest, AFileThatMayNotBeReadIsToldSoNotMissing)
{
    if (!testtools::CanBecomePlainUser())
        GTEST_SKIP() << "only root can run a check as a plain user";
    TempFolder folder("velmora-read");
    ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
    const std::string theirs = folder.File("theirs.vlmr");
    std::ofstream(theirs) << "private";
    ASSERT_EQ(chmod(theirs.c_str(), 0600), 0);
    EXPECT_TRUE(QuroWnd::UnreadableReason(theirs.c_str()).IsEmpty());
    EXPECT_EQ(testtools::AsPlainUser([&] {
                  return std::string(static_cast<const char*>(QuroWnd::UnreadableReason(theirs.c_str())));
              }),
              "You have no permission to read the file.");
}

// A corrupt file is read before anything closes: its alert names its path with the reader's
// message told for the user (the line, and what is wrong there), and the document that was open
// stays.
TEST_F(QuroWndTest, ACorruptFileIsNamedWithTheReadersMessageAndTheOpenDocumentStays)
{
    QuroWnd* wnd = OpenWindow();
    QuroDoc* open = wnd->Doc();
    ASSERT_NE(open, nullptr);
    const std::string title = static_cast<const char*>(wnd->Title());
    const std::string path =
        fFolder.Write("broken.vlmr", "application/x-vnd.rv_qurodoc\nversion 31\nfrobnicate 3\n");
    RV_FileStream probe;
    ASSERT_EQ(probe.Open(path.c_str(), true), 0);
    QuroDoc reference(&probe);
    ASSERT_TRUE(reference.IsCorrupt());
    const std::string message = probe.ErrorMessage();
    ASSERT_FALSE(message.empty());

    AnswerNextAlert(kReturn);
    wnd->OnFileOpen(path.c_str());
    EXPECT_EQ(wnd->Doc(), open);
    EXPECT_EQ(wnd->GetMainLayer()->Doc(), open);
    EXPECT_EQ(std::string(static_cast<const char*>(wnd->Title())), title);
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_TRUE(AlertSaid(0, "Could not open file."));
    EXPECT_TRUE(AlertSaid(0, path));
    EXPECT_EQ(message, "Unknown keyword: frobnicate at line 3");
    EXPECT_TRUE(AlertSaid(0,
                          "Line 3 holds the word \"frobnicate\", which this version does not know: "
                          "\"frobnicate 3\"."));
}

// Pictures the document's image layers cannot read: one alert after the open names each once with
// the reader's reason, however many layers show it; the document opens with its layers all the same.
TEST_F(QuroWndTest, UnreadablePicturesAreNamedOnceInOneAlertAfterTheOpen)
{
    QuroWnd* wnd = OpenWindow();
    const std::string missing = fFolder.File("missing.png");
    const std::string noise = fFolder.Write("noise.png", std::string(300, '\x5a'));
    {
        QuroDoc doc;
        for (const std::string& path : {missing, noise, missing}) {
            auto* image = new ImageLayer;
            image->SetSourceImage(path.c_str());
            doc.AddLayer(image, true);
        }
        RV_FileStream out;
        ASSERT_EQ(out.Open(fFolder.File("pictures.vlmr").c_str(), false), 0);
        doc.Save(&out, nullptr);
    }
    wnd->OnFileOpen(fFolder.File("pictures.vlmr").c_str());
    // The alert comes from a message the open posted, after the window has taken the document.
    EXPECT_TRUE(fAlerts.empty());
    AnswerNextAlert(kReturn);
    fBackend.RunPending();
    ASSERT_NE(wnd->Doc(), nullptr);
    EXPECT_EQ(wnd->Doc()->CountLayers(), 3);
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_TRUE(AlertSaid(
        0, "The picture of an image layer cannot be read: " + missing + " (No such file or directory)"));
    EXPECT_TRUE(AlertSaid(0, "The picture of an image layer cannot be read: " + noise + " (Not a PNG file)"));
    EXPECT_TRUE(AlertSaid(0, "Saving the document keeps its references to these files."));
}

TEST_F(QuroWndTest, NewGivesOneVectorLayerWithTheFirstLayerSettings)
{
    QuroWnd* wnd = OpenWindow();
    wnd->OnFileNew();
    QuroDoc* doc = wnd->Doc();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(wnd->Title(), "Untitled.vlmr - Velmora Pro");
    ASSERT_EQ(doc->CountLayers(), 1);
    auto* layer = dynamic_cast<MeshLayer*>(doc->Layer(0));
    ASSERT_NE(layer, nullptr);
    EXPECT_STREQ(layer->Name(), "Layer 1");
    EXPECT_EQ(doc->SelLayer(), layer);
    const float height = static_cast<float>(doc->Height());
    EXPECT_FLOAT_EQ(layer->fNoiseAmp, 6.0f / height);
    EXPECT_FLOAT_EQ(layer->fNoiseScale, 48.0f / height);
    EXPECT_FLOAT_EQ(layer->fShadowOffset.GetValue(0), 1.0f / 30.0f);
    EXPECT_FLOAT_EQ(layer->fShadowBlur.GetValue(0), 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(layer->fShadingOffset.GetValue(0), 1.0f / 30.0f);
    EXPECT_FLOAT_EQ(layer->fShadingBlur.GetValue(0), 1.0f / 15.0f);
    EXPECT_EQ(doc->Width(), QuroGlobals::ProjWidth);
    EXPECT_EQ(doc->Height(), QuroGlobals::ProjHeight);
    EXPECT_EQ(doc->EndFrameValue(), QuroGlobals::ProjEnd);
}

TEST_F(QuroWndTest, SaveWritesTheHeaderCommentAndReadsBackEqual)
{
    QuroWnd* wnd = OpenWindow();
    wnd->OnFileNew();
    const std::string path = fFolder.File("saved.vlmr");
    wnd->Doc()->SetPath(path.c_str());
    wnd->Doc()->SetDirty(true);
    wnd->OnFileSave();
    EXPECT_TRUE(fAlerts.empty());
    EXPECT_FALSE(wnd->Doc()->IsDirty());
    EXPECT_EQ(wnd->Title(), "saved.vlmr - Velmora Pro");
    EXPECT_EQ(wnd->RecentFile(0), path.c_str());
    const std::string text = ReadFile(path);
    EXPECT_NE(text.find("Created in Quro version 8.0.1, Velmora"), std::string::npos);

    RV_FileStream stream;
    ASSERT_EQ(stream.Open(path.c_str(), true), 0);
    QuroDoc back(&stream);
    ASSERT_FALSE(back.IsCorrupt()) << stream.ErrorMessage();
    EXPECT_EQ(DocumentText(&back), DocumentText(wnd->Doc()));
}

// The window's Save keeps the description lines the document was read with, after its own
// header lines, once however often it is saved.
TEST_F(QuroWndTest, SaveKeepsTheDocumentsDescriptionLines)
{
    const std::string path = fFolder.File("described.vlmr");
    {
        std::ofstream out(path);
        out << "application/x-vnd.rv_qurodoc\nversion 31\n### ends with the line \"### end\"\n"
               "# A ball that bounces.\n# Keyed at frames 1 and 12.\n\n### static values\ndimensions 64 48\n"
               "frame_range 1 12\n### end\n";
    }
    QuroWnd* wnd = OpenWindow();
    for (int save = 0; save < 2; ++save) {
        SCOPED_TRACE(save);
        wnd->OnFileOpen(path.c_str());
        ASSERT_NE(wnd->Doc(), nullptr);
        wnd->Doc()->SetDirty(true);
        wnd->OnFileSave();
        EXPECT_TRUE(fAlerts.empty());
        const std::string text = ReadFile(path);
        const size_t first = text.find("\n# A ball that bounces.\n# Keyed at frames 1 and 12.\n");
        EXPECT_NE(first, std::string::npos) << text.substr(0, 400);
        EXPECT_EQ(text.find("# A ball", first + 2), std::string::npos) << "written twice";
        EXPECT_LT(first, text.find("### static values"));
    }
}

TEST_F(QuroWndTest, AFailedSaveWarnsAndKeepsTheDocumentDirty)
{
    QuroWnd* wnd = OpenWindow();
    wnd->Doc()->SetPath(fFolder.File("no-such-folder/x.vlmr").c_str());
    wnd->Doc()->SetDirty(true);
    AnswerNextAlert(kReturn);
    wnd->OnFileSave();
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_TRUE(AlertSaid(0, "The document wasn't saved properly."));
    EXPECT_TRUE(wnd->Doc()->IsDirty());
    EXPECT_TRUE(wnd->RecentFile(0).IsEmpty());
}

TEST_F(QuroWndTest, CloseAsksForADirtyDocumentAndCancelKeepsItOpen)
{
    QuroWnd* wnd = OpenWindow();
    QuroDoc* doc = wnd->Doc();
    doc->SetDirty(true);
    AnswerNextAlert(kEscape);
    wnd->OnFileClose();
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_TRUE(AlertSaid(0, "Save changes to this document?"));
    EXPECT_EQ(wnd->Doc(), doc);

    // No: closed without saving.
    AnswerNextAlert('n');
    wnd->OnFileClose();
    EXPECT_EQ(wnd->Doc(), nullptr);
    EXPECT_EQ(wnd->Title(), "Velmora Pro");
    EXPECT_EQ(wnd->GetMainLayer()->ViewportCount(), 1);
    EXPECT_EQ(wnd->GetMainLayer()->View(0), nullptr);
}

// The palettes let go of a closed document: none shows it or reaches it after it is deleted.
TEST_F(QuroWndTest, ClosingTheDocumentEmptiesTheLayersStyleAndTimelinePalettes)
{
    QuroWnd* wnd = OpenWindow();
    for (int code : {3251, 3252, 3253})
        wnd->SendMessage(code);
    auto* layers = dynamic_cast<LayerWnd*>(wnd->LayerWindow());
    auto* style = dynamic_cast<StyleWnd*>(wnd->StyleWindow());
    auto* timeline = dynamic_cast<TimelineWnd*>(wnd->TimelineWindow());
    ASSERT_NE(layers, nullptr);
    ASSERT_NE(style, nullptr);
    ASSERT_NE(timeline, nullptr);
    ASSERT_EQ(layers->List()->Doc(), wnd->Doc());
    AnswerNextAlert('n');
    wnd->Doc()->SetDirty(true);
    wnd->OnFileClose();
    ASSERT_EQ(wnd->Doc(), nullptr);
    EXPECT_EQ(layers->List()->Doc(), nullptr);
    EXPECT_EQ(layers->Doc(), nullptr);
    EXPECT_EQ(style->Doc(), nullptr);
    EXPECT_EQ(timeline->Doc(), nullptr);
    // Clicks and redraws of the empty palettes reach no document.
    RV_Rect list = layers->List()->Bounds();
    layers->List()->ViewToWnd(list);
    const RV_Point row(list.left + 40, list.top + 8);
    fBackend.MouseDown(wnd, row, 1, 0);
    fBackend.MouseUp(wnd, row, 1, 0);
    wnd->SendMessage(kRedrawPalettesMsg);
    EXPECT_EQ(wnd->Doc(), nullptr);
}

TEST_F(QuroWndTest, AWindowLargerThanTheScreenIsFittedAndTheMaximumIsFixed)
{
    fApp->Prefs()->Set("QuroWnd_shape", RV_Point(3000, 2000));
    QuroWnd* wnd = OpenWindow();
    // The main screen (1280 x 1024, its top 48 pixels down) inset by 8.
    EXPECT_EQ(wnd->GlobalContent(), RV_Rect(8, 56, 1271, 1015));
    RV_Point least;
    RV_Point most;
    wnd->GetMinMaxSize(&least, &most);
    EXPECT_EQ(most.x, 8192);
    EXPECT_EQ(most.y, 8192);
    MainLayer* main = wnd->GetMainLayer();
    EXPECT_EQ(least.x, main->ControlsMinWidth());
    EXPECT_GT(least.y, 64);
}

TEST_F(QuroWndTest, TheCommandsReachTheirHandlers)
{
    QuroWnd* wnd = OpenWindow();
    wnd->SendMessage(kFileNewMsg);  // New
    ASSERT_NE(wnd->Doc(), nullptr);
    EXPECT_EQ(wnd->Doc()->CurFrame(), 0);
    wnd->SendMessage(kFileCloseMsg);  // Close
    EXPECT_EQ(wnd->Doc(), nullptr);
    // Codes whose windows come later do nothing, and so does the autosave tick without a document.
    for (int code : {3251, 3252, 3253, 3255, 1501})
        wnd->SendMessage(code);
    EXPECT_TRUE(fAlerts.empty());
}

// A movie becomes a document of its own: named after it, one image layer holding it, its size,
// rate and frame count, no path and no recent-file entry.
TEST_F(QuroWndTest, AMovieOpensAsADocumentWithOneImageLayer)
{
    SKIP_WITHOUT_TOOL("ffmpeg");
    ASSERT_EQ(RV_InitQuickTime(), 0);
    const std::string movie = fFolder.File("clip.mov");
    ASSERT_TRUE(mediatest::Ffmpeg({"-f", "lavfi", "-i", "color=c=0x3080C0:s=20x14:r=12:d=1", "-c:v",
                                   "libx264", "-pix_fmt", "yuv420p", movie}));
    QuroWnd* wnd = OpenWindow();
    wnd->OnFileOpen(movie.c_str());
    QuroDoc* doc = wnd->Doc();
    ASSERT_NE(doc, nullptr);
    EXPECT_STREQ(doc->Name(), "clip.vlmr");
    EXPECT_FALSE(doc->HasPath());
    EXPECT_EQ(wnd->Title(), "clip.vlmr - Velmora Pro");
    EXPECT_EQ(doc->Width(), 20);
    EXPECT_EQ(doc->Height(), 14);
    EXPECT_FLOAT_EQ(doc->Fps(), 12);
    EXPECT_EQ(doc->StartFrame(), 1);
    EXPECT_EQ(doc->EndFrameValue(), 12);
    ASSERT_EQ(doc->CountLayers(), 1);
    auto* layer = dynamic_cast<ImageLayer*>(doc->Layer(0));
    ASSERT_NE(layer, nullptr);
    EXPECT_STREQ(layer->SourceImage(), movie.c_str());
    EXPECT_STREQ(layer->Name(), "clip.mov");
    EXPECT_FLOAT_EQ(layer->fShadingBlur.GetValue(0), 1.0f / 15.0f);
    EXPECT_TRUE(wnd->RecentFile(0).IsEmpty());
    EXPECT_TRUE(fAlerts.empty());
}

}  // namespace qurownd_test
