// The batch export window on the headless backend: dropped documents and their frame clamps, the
// remembered folder, where the files go, each entry's own switches, skipped missing files, the
// Delete rules while running, pause and continue, closing mid-batch, and the main window's 3125.
#include "src/batchwnd.h"

#include "lib_quro/audiolayer.h"
#include "lib_quro/qurodoc.h"
#include "rv_base/rv_filestream.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_movieio/rv_movieio.h"
#include "rv_platform/rv_app.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_textcontrol.h"
#include "rv_widgets/rv_textlist.h"
#include "src/quro_messagecodes.h"
#include "tests/lib_quro/swf/swf_readback.h"
#include "tests/lib_quro/swf/swf_test_inputs.h"
#include "tests/rv_movieio/media_tools.h"
#include "tests/src/scene_text.h"
#include "tests/src/shell_command_fixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr int kDelete = -5;

class BatchTestWnd : public TestQuroWnd {
public:
    using TestQuroWnd::TestQuroWnd;
    RV_Wnd* Batch() const { return fBatchWnd; }
};

class BatchWndTest : public ShellCommandTest {
protected:
    void SetUp() override
    {
        ShellCommandTest::SetUp();
        RV_InitQuickTime();
    }
    std::string WriteScene(const std::string& name, int width, int height, int first, int last)
    {
        const std::string path = fFolder.File(name);
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << velmoratest::SceneText(width, height, first, last);
        return path;
    }
    BatchWnd* Open()
    {
        auto* wnd = new BatchWnd(RV_Rect(0, 0, 399, 299), nullptr);
        fWindows.push_back(wnd->Serial());
        return wnd;
    }
    // A main window with the document at path open; null, with a failure, when it did not open.
    BatchTestWnd* OpenMain(const std::string& path)
    {
        auto* main = new BatchTestWnd("");
        fWindows.push_back(main->Serial());
        main->OnFileOpen(path.c_str());
        EXPECT_NE(main->Doc(), nullptr);
        return main->Doc() ? main : nullptr;
    }
    // File > Batch Export in that window: its batch window.
    BatchWnd* OpenBatchOf(BatchTestWnd* main)
    {
        main->SendMessage(kBatchExportMsg);
        auto* batch = dynamic_cast<BatchWnd*>(main->Batch());
        if (batch)
            fWindows.push_back(batch->Serial());
        return batch;
    }
    static void ChooseFormat(BatchWnd* wnd, int position)
    {
        wnd->SendMessage(BatchWnd::kFormatBase + position);
    }
    static void Select(BatchWnd* wnd, int row)
    {
        wnd->List()->SetSelItem(row, false);
        wnd->SendMessage(BatchWnd::kSelect);
    }
    // Runs the timers until the batch is idle with its worker ended; false after the time limit.
    bool WaitIdle(BatchWnd* wnd, double seconds = 120)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!(wnd->IsWorkerDone() && wnd->BatchState() == BatchWnd::kStateIdle &&
                 wnd->StartButton()->Label() == "Start")) {
            fBackend.AdvanceClock(0.1);
            fBackend.RunPending();
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    void Pump(int milliseconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < until) {
            fBackend.AdvanceClock(0.1);
            fBackend.RunPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    int CountFiles(const std::string& folder, const std::string& suffix)
    {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.size() >= suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                ++count;
        }
        return count;
    }
    static std::pair<int, int> ImageSize(const std::string& path)
    {
        RV_BaseImage image;
        if (RV_ImageIo::LoadImage(path.c_str(), &image, 0, false) != 0)
            return {-1, -1};
        return {image.Width(), image.Height()};
    }
};

TEST_F(BatchWndTest, DroppedDocumentsTakeTheirRangeWithTheEndNotBeforeTheStart)
{
    BatchWnd* wnd = Open();
    EXPECT_FALSE(wnd->StartButton()->IsEnabled());
    wnd->OnFileDrop(WriteScene("late.vlmr", 64, 48, 5, 2).c_str(), RV_Point(8, 8), 0);
    wnd->OnFileDrop(WriteScene("plain.vlmr", 64, 48, 1, 3).c_str(), RV_Point(8, 8), 0);
    // Not a document: ignored.
    WriteText(fFolder.File("note.vlmr"), "hello");
    wnd->OnFileDrop(fFolder.File("note.vlmr").c_str(), RV_Point(8, 8), 0);
    wnd->OnFileDrop(fFolder.File("absent.vlmr").c_str(), RV_Point(8, 8), 0);
    ASSERT_EQ(wnd->CountEntries(), 2);
    EXPECT_EQ(wnd->List()->CountItems(), 2);
    EXPECT_STREQ(wnd->List()->GetItem(0), "late.vlmr");
    EXPECT_EQ(wnd->Entry(0)->fOptions.fStartFrame, 5);
    EXPECT_EQ(wnd->Entry(0)->fOptions.fEndFrame, 5);
    EXPECT_EQ(wnd->Entry(1)->fOptions.fStartFrame, 1);
    EXPECT_EQ(wnd->Entry(1)->fOptions.fEndFrame, 3);
    EXPECT_TRUE(wnd->StartButton()->IsEnabled());
    wnd->CloseWindow();
}

struct ClampRow {
    const char* start;
    const char* end;
    int wantStart, wantEnd;
    bool told;  // an alert says where the document ends
};

TEST_F(BatchWndTest, FrameFieldsClampIntoTheRangeWithEndNotBeforeStart)
{
    BatchWnd* wnd = Open();
    // Without a row the fields show the window's record and are disabled.
    EXPECT_FALSE(wnd->StartField()->IsEnabled());
    wnd->OnFileDrop(WriteScene("a.vlmr", 64, 48, 1, 8).c_str(), RV_Point(8, 8), 0);
    Select(wnd, 0);
    EXPECT_TRUE(wnd->StartField()->IsEnabled());
    // The document ends at frame 8: nothing past it is kept.
    const ClampRow rows[] = {
        {"5", "2", 5, 5, false}, {"2000000", "1", 8, 8, true}, {"3", "9999999", 3, 8, true},
        {"0", "0", 0, 0, false}, {"4", "7", 4, 7, false},      {"9", "12", 8, 8, true},
        {"2", "8", 2, 8, false},
    };
    for (const ClampRow& row : rows) {
        SCOPED_TRACE(row.start);
        const size_t alerts = fAlerts.size();
        if (row.told)
            AnswerNextAlert(13);
        wnd->StartField()->SetValue(row.start);
        wnd->EndField()->SetValue(row.end);
        wnd->SendMessage(BatchWnd::kStore);
        EXPECT_EQ(wnd->StartField()->IntValue(), row.wantStart);
        EXPECT_EQ(wnd->EndField()->IntValue(), row.wantEnd);
        EXPECT_EQ(wnd->Entry(0)->fOptions.fStartFrame, row.wantStart);
        EXPECT_EQ(wnd->Entry(0)->fOptions.fEndFrame, row.wantEnd);
        ASSERT_EQ(fAlerts.size(), alerts + (row.told ? 1 : 0));
        if (row.told) {
            EXPECT_TRUE(AlertSaid(alerts, "The document ends at frame 8."));
        }
    }
    wnd->CloseWindow();
}

TEST_F(BatchWndTest, RememberedFolderIsKeptOnlyWhenItTakesFiles)
{
    const std::string good = fFolder.File("out");
    fs::create_directories(good);
    WriteText(fFolder.File("plain"), "x");
    const struct {
        std::string folder;
        bool kept;
    } rows[] = {
        {good, true},
        {fFolder.File("gone"), false},
        {fFolder.File("plain/below"), false},
        {"", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.folder);
        RV_App::gApp->AppPrefs()->Set("BatchExportDir", row.folder.c_str());
        BatchWnd* wnd = Open();
        EXPECT_EQ(!wnd->ExportFolder().IsEmpty(), row.kept);
        EXPECT_EQ(wnd->FolderBox()->Value(), row.kept);
        wnd->CloseWindow();
    }
    // The probe leaves nothing behind.
    EXPECT_TRUE(fs::is_empty(good));
}

TEST_F(BatchWndTest, FilesGoBesideEachDocumentOrIntoTheChosenFolder)
{
    const std::string a = WriteScene("one/A.vlmr", 64, 48, 1, 2);
    const std::string b = WriteScene("two/B.vlmr", 64, 48, 1, 2);
    BatchWnd* wnd = Open();
    ChooseFormat(wnd, RV_ImageIo::Format_PNG);
    wnd->OnFileDrop(a.c_str(), RV_Point(8, 8), 0);
    wnd->OnFileDrop(b.c_str(), RV_Point(8, 8), 0);
    wnd->SendMessage(BatchWnd::kStart);
    ASSERT_TRUE(WaitIdle(wnd));
    EXPECT_EQ(wnd->CountEntries(), 0);
    EXPECT_EQ(wnd->List()->CountItems(), 0);
    EXPECT_FALSE(wnd->StartButton()->IsEnabled());
    for (const char* file : {"one/A00001.png", "one/A00002.png", "two/B00001.png", "two/B00002.png"})
        EXPECT_TRUE(fs::exists(fFolder.File(file))) << file;

    // Ticking the box asks for a folder; cancelling leaves it unticked.
    fBackend.CancelDialog();
    wnd->FolderBox()->SetValue(true);
    wnd->SendMessage(BatchWnd::kFolder);
    EXPECT_FALSE(wnd->FolderBox()->Value());
    EXPECT_TRUE(wnd->ExportFolder().IsEmpty());
    // The dialog's answer comes back with "path".
    const std::string single = fFolder.File("single");
    fs::create_directories(single);
    RV_Message chosen(BatchWnd::kFolder);
    chosen.Set("path", single.c_str());
    wnd->SendMessage(&chosen);
    EXPECT_TRUE(wnd->FolderBox()->Value());
    RV_String remembered;
    ASSERT_TRUE(RV_App::gApp->AppPrefs()->Get("BatchExportDir", &remembered));
    EXPECT_EQ(std::string(static_cast<const char*>(remembered)), single);

    wnd->OnFileDrop(a.c_str(), RV_Point(8, 8), 0);
    wnd->OnFileDrop(b.c_str(), RV_Point(8, 8), 0);
    wnd->SendMessage(BatchWnd::kStart);
    ASSERT_TRUE(WaitIdle(wnd));
    EXPECT_EQ(CountFiles(single, ".png"), 4);
    EXPECT_TRUE(fs::exists(single + "/A00001.png"));
    EXPECT_TRUE(fs::exists(single + "/B00002.png"));
    wnd->CloseWindow();
}

// The first entry at half size, the second at full size: each its own switches, one format; a
// queued file deleted before its turn is skipped without a word.
TEST_F(BatchWndTest, EntriesRenderWithTheirOwnSwitchesAndMissingFilesAreSkipped)
{
    const std::string half = WriteScene("half/H.vlmr", 64, 48, 1, 1);
    const std::string gone = WriteScene("gone/G.vlmr", 64, 48, 1, 1);
    const std::string full = WriteScene("full/F.vlmr", 64, 48, 1, 1);
    BatchWnd* wnd = Open();
    ChooseFormat(wnd, RV_ImageIo::Format_BMP);
    for (const std::string& path : {half, gone, full})
        wnd->OnFileDrop(path.c_str(), RV_Point(8, 8), 0);
    Select(wnd, 0);
    wnd->Switch(3)->SetValue(true);  // half size
    wnd->SendMessage(BatchWnd::kStore);
    Select(wnd, 2);
    wnd->Switch(3)->SetValue(false);
    wnd->SendMessage(BatchWnd::kStore);
    fs::remove(gone);
    wnd->SendMessage(BatchWnd::kStart);
    ASSERT_TRUE(WaitIdle(wnd));
    EXPECT_EQ(wnd->CountEntries(), 0);
    EXPECT_EQ(ImageSize(fFolder.File("half/H00001.bmp")), std::make_pair(32, 24));
    EXPECT_EQ(ImageSize(fFolder.File("full/F00001.bmp")), std::make_pair(64, 48));
    EXPECT_TRUE(fs::is_empty(fFolder.File("gone")));
    EXPECT_TRUE(fAlerts.empty());
    EXPECT_TRUE(fBackend.Alerts().empty());
    wnd->CloseWindow();
}

// Delete on the row being rendered does nothing; on another row it removes it. Pause holds the
// frame; Continue goes on from there, every frame written once.
TEST_F(BatchWndTest, DeleteRulesAndPauseThenContinue)
{
    // Enough frames that the pause lands mid-document: the worker sees it only between the render
    // manager's turns, and a threaded manager's turn can last a second.
    const std::string a = WriteScene("run/A.vlmr", 64, 48, 1, 400);
    const std::string b = WriteScene("run/B.vlmr", 64, 48, 1, 1);
    const std::string c = WriteScene("run/C.vlmr", 64, 48, 1, 1);
    BatchWnd* wnd = Open();
    ChooseFormat(wnd, RV_ImageIo::Format_PNG);
    for (const std::string& path : {a, b, c})
        wnd->OnFileDrop(path.c_str(), RV_Point(8, 8), 0);
    wnd->SendMessage(BatchWnd::kStart);
    wnd->SendMessage(BatchWnd::kStart);  // at once: Pause
    ASSERT_EQ(wnd->BatchState(), BatchWnd::kStatePaused);
    EXPECT_EQ(wnd->StartButton()->Label(), "Continue");

    Select(wnd, 0);
    wnd->OnKeyDown(kDelete, 0);
    ASSERT_EQ(wnd->CountEntries(), 3);
    EXPECT_FALSE(wnd->Switch(0)->IsEnabled());
    Select(wnd, 1);
    EXPECT_TRUE(wnd->Switch(0)->IsEnabled());
    wnd->OnKeyDown(kDelete, 0);
    ASSERT_EQ(wnd->CountEntries(), 2);
    EXPECT_STREQ(wnd->List()->GetItem(1), "C.vlmr");

    const std::string folder = fFolder.File("run");
    // A frame under way when the pause came is finished first; on a loaded machine that can take
    // a while, so wait until the count holds, then check that it keeps holding.
    int heldAt = CountFiles(folder, ".png");
    for (int turn = 0, steady = 0; turn < 100 && steady < 4; ++turn) {
        Pump(250);
        const int now = CountFiles(folder, ".png");
        steady = now == heldAt ? steady + 1 : 0;
        heldAt = now;
    }
    Pump(500);
    EXPECT_EQ(CountFiles(folder, ".png"), heldAt);
    EXPECT_LT(heldAt, 400);

    wnd->SendMessage(BatchWnd::kStart);  // Continue
    EXPECT_EQ(wnd->BatchState(), BatchWnd::kStateRunning);
    ASSERT_TRUE(WaitIdle(wnd));
    EXPECT_EQ(CountFiles(folder, ".png"), 401);
    for (int frame = 1; frame <= 400; ++frame) {
        char name[32];
        std::snprintf(name, sizeof(name), "/A%05d.png", frame);
        EXPECT_TRUE(fs::exists(folder + name)) << frame;
    }
    EXPECT_TRUE(fs::exists(folder + "/C00001.png"));
    EXPECT_FALSE(fs::exists(folder + "/B00001.png"));
    wnd->CloseWindow();
}

// No keeps rendering; Yes stops after the current frame and the movie holds the frames so far.
TEST_F(BatchWndTest, ClosingMidBatchAsksAndYesLeavesAReadableMovie)
{
    SKIP_WITHOUT_TOOL("ffprobe");
    if (RV_CountMovieFormats() != 1)
        GTEST_SKIP() << "no movie writer in this build";
    // Long enough that the batch is still rendering when the second close comes, however fast
    // the machine: Yes stops it after the current frame.
    constexpr int kFrames = 40000;
    const std::string doc = WriteScene("movie/M.vlmr", 320, 240, 1, kFrames);
    BatchWnd* wnd = Open();
    const uint64_t serial = wnd->Serial();
    ChooseFormat(wnd, RV_ImageIo::CountWriteFormats() + 1);
    wnd->OnFileDrop(doc.c_str(), RV_Point(8, 8), 0);
    wnd->SendMessage(BatchWnd::kStart);
    ASSERT_EQ(wnd->BatchState(), BatchWnd::kStateRunning);
    Pump(600);
    ASSERT_FALSE(wnd->IsWorkerDone()) << "the batch ended before it could be stopped";
    AnswerNextAlert(13);  // Return: "No"
    fBackend.CloseBox(wnd);
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_TRUE(AlertSaid(0, "Rendering in progress."));
    EXPECT_TRUE(AlertSaid(0, "Do you want to stop the batch? The frames written so far are kept."));
    ASSERT_EQ(RV_Wnd::FromSerial(serial), wnd);

    AnswerNextAlert(27);  // Escape: "Yes"
    fBackend.CloseBox(wnd);
    EXPECT_EQ(RV_Wnd::FromSerial(serial), nullptr);
    const std::string movie = fFolder.File("movie/M.mov");
    const std::string frames = mediatest::Probe(movie, "v:0", "stream=nb_read_frames", true);
    ASSERT_FALSE(frames.empty());
    EXPECT_GT(std::stoi(frames), 0);
    EXPECT_LT(std::stoi(frames), kFrames);
}

// A quit while the batch renders asks about the batch before anything closes: No leaves the
// batch running in its shown window and the document open in the main window.
TEST_F(BatchWndTest, NoAtTheQuitsStopQuestionKeepsTheBatchRunningAndTheDocumentOpen)
{
    if (RV_CountMovieFormats() != 1)
        GTEST_SKIP() << "no movie writer in this build";
    const std::string path = WriteScene("Q.vlmr", 320, 240, 1, 40000);
    BatchTestWnd* main = OpenMain(path);
    auto* batch = main ? OpenBatchOf(main) : nullptr;
    ASSERT_NE(batch, nullptr);
    ChooseFormat(batch, RV_ImageIo::CountWriteFormats() + 1);
    batch->SendMessage(BatchWnd::kStart);
    Pump(300);
    ASSERT_FALSE(batch->IsWorkerDone()) << "the batch ended before the quit";

    AnswerNextAlert(13);  // Return: "No"
    main->SendMessage(kQuitMsg);
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_TRUE(AlertSaid(0, "Do you want to stop the batch? The frames written so far are kept."));
    EXPECT_FALSE(fApp->IsQuitting());
    ASSERT_NE(main->Doc(), nullptr);
    EXPECT_STREQ(main->Doc()->Path(), path.c_str());
    EXPECT_EQ(main->Batch(), batch);
    EXPECT_TRUE(batch->PlatformWindow()->IsVisible());
    EXPECT_EQ(batch->BatchState(), BatchWnd::kStateRunning);
    EXPECT_FALSE(batch->IsWorkerDone());
    EXPECT_EQ(batch->CountEntries(), 1);

    AnswerNextAlert(27);  // Escape: "Yes"
    fBackend.CloseBox(batch);
    EXPECT_EQ(main->Batch(), nullptr);
}

// A movie that cannot take its name at the end (a folder holds it) is named in an alert with the
// reason, the folder as it was; the batch goes on and writes the next document's movie.
TEST_F(BatchWndTest, AnOutputThatCannotBeFinishedIsNamedInAnAlert)
{
    if (RV_CountMovieFormats() != 1)
        GTEST_SKIP() << "no movie writer in this build";
    const std::string taken = WriteScene("taken/T.vlmr", 32, 24, 1, 2);
    const std::string next = WriteScene("next/N.vlmr", 32, 24, 1, 2);
    const std::string folder = fFolder.File("taken/T.mov");
    fs::create_directories(folder);
    std::ofstream(folder + "/kept.txt") << "before";
    BatchWnd* wnd = Open();
    ChooseFormat(wnd, RV_ImageIo::CountWriteFormats() + 1);
    wnd->OnFileDrop(taken.c_str(), RV_Point(8, 8), 0);
    wnd->OnFileDrop(next.c_str(), RV_Point(8, 8), 0);
    AnswerAlertWhenShown(13);
    wnd->SendMessage(BatchWnd::kStart);
    ASSERT_TRUE(WaitIdle(wnd));
    fBackend.RunPending();
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_TRUE(AlertSaid(
        0, "Output could not be written: " + folder + " (Is a directory); it failed at rename of " + folder));
    EXPECT_EQ(wnd->CountEntries(), 0);
    std::ifstream kept(folder + "/kept.txt");
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "before");
    EXPECT_TRUE(fs::is_regular_file(fFolder.File("next/N.mov")));
    wnd->CloseWindow();
}

// An SWF entry whose range passes the 65,535 frames an SWF movie holds is refused before a frame of
// it renders, named in an alert with the format's limit; the batch goes on with the next entry.
TEST_F(BatchWndTest, AnSwfEntryPastTheFormatsFrameLimitIsRefusedAndTheBatchGoesOn)
{
    const std::string tooLong = WriteScene("long/L.vlmr", 16, 16, 1, 65536);
    const std::string next = WriteScene("next/N.vlmr", 16, 16, 1, 2);
    BatchWnd* wnd = Open();
    ChooseFormat(wnd, RV_ImageIo::CountWriteFormats() + RV_CountMovieFormats() + 1);
    wnd->OnFileDrop(tooLong.c_str(), RV_Point(8, 8), 0);
    wnd->OnFileDrop(next.c_str(), RV_Point(8, 8), 0);
    AnswerAlertWhenShown(13);
    wnd->SendMessage(BatchWnd::kStart);
    ASSERT_TRUE(WaitIdle(wnd));
    fBackend.RunPending();
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_TRUE(AlertSaid(0, "Output could not be written: " + fFolder.File("long/L.swf") +
                                 " (an SWF movie holds at most 65,535 frames; this one would have 65536)"));
    EXPECT_EQ(wnd->CountEntries(), 0);
    EXPECT_FALSE(fs::exists(fFolder.File("long/L.swf")));
    EXPECT_TRUE(fs::is_regular_file(fFolder.File("next/N.swf")));
    wnd->CloseWindow();
}

// 3125 makes the one batch window and queues the saved, clean document; a dirty one is not queued.
TEST_F(BatchWndTest, MainWindowQueuesItsSavedCleanDocument)
{
    BatchTestWnd* main = OpenMain(WriteScene("A.vlmr", 64, 48, 1, 3));
    auto* batch = main ? OpenBatchOf(main) : nullptr;
    ASSERT_NE(batch, nullptr);
    ASSERT_EQ(batch->CountEntries(), 1);
    EXPECT_STREQ(batch->List()->GetItem(0), "A.vlmr");
    main->Doc()->SetDirty(true);
    main->SendMessage(kBatchExportMsg);
    EXPECT_EQ(main->Batch(), batch);
    EXPECT_EQ(batch->CountEntries(), 1);
    batch->CloseWindow();
    EXPECT_EQ(main->Batch(), nullptr);
}

// An SWF entry carries the sound of the first MP3 audio layer that starts at frame 1, as Export
// Animation's SWF does; a range starting later carries none.
TEST_F(BatchWndTest, SwfEntriesCarryTheMp3OfAnAudioLayerStartingAtFrameOne)
{
    SWF_NEED_PARSER();
    std::string why;
    const std::string mp3 = fFolder.File("voice.mp3");
    if (!swftest::MakeAudio(mp3, 44100, 1, 2.0, why))
        GTEST_SKIP() << why;
    for (const char* name : {"A.vlmr", "B.vlmr"}) {
        const std::string path = WriteScene(name, 64, 48, 1, 12);
        RV_FileStream in;
        ASSERT_EQ(in.Open(path.c_str(), true), 0);
        QuroDoc doc(&in);
        ASSERT_FALSE(doc.IsCorrupt()) << in.ErrorMessage();
        in.Close();
        auto* sound = new AudioLayer();
        ASSERT_EQ(sound->SetAudioFile(mp3.c_str()), 0);
        doc.AddLayer(sound);
        doc.SetPath(path.c_str());
        ASSERT_EQ(doc.Save(nullptr), 0);
    }
    BatchWnd* wnd = Open();
    ChooseFormat(wnd, RV_ImageIo::CountWriteFormats() + RV_CountMovieFormats() + 1);
    wnd->OnFileDrop(fFolder.File("A.vlmr").c_str(), RV_Point(8, 8), 0);
    wnd->OnFileDrop(fFolder.File("B.vlmr").c_str(), RV_Point(8, 8), 0);
    Select(wnd, 1);
    wnd->StartField()->SetValue(2);
    wnd->SendMessage(BatchWnd::kStore);
    wnd->SendMessage(BatchWnd::kStart);
    ASSERT_TRUE(WaitIdle(wnd));
    struct Case {
        const char* file;
        size_t streams;
    };
    for (const Case& c : {Case{"A.swf", 1}, Case{"B.swf", 0}}) {
        SCOPED_TRACE(c.file);
        swftest::Json swf;
        std::string error;
        ASSERT_TRUE(swftest::ReadSwf(fFolder.File(c.file), swf, error)) << error;
        EXPECT_EQ(swftest::TagsOfType(swf["tags"], "SoundStreamHead").size(), c.streams);
    }
    wnd->CloseWindow();
}

}  // namespace
