// The export window on the headless backend: numbered PNG frames equal to the command line's, a
// movie at half size and half rate, SWF sizes, a stop asked for mid-export, a refused output, and
// four render threads against one.
#include "src/animwnd.h"

#include "lib_quro/qurodoc.h"
#include "lib_quro/qurorendermgr.h"
#include "rv_base/rv_thread.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_movieio/rv_movieio.h"
#include "rv_widgets/rv_progressbar.h"
#include "tests/lib_quro/swf/swf_readback.h"
#include "tests/rv_movieio/media_tools.h"
#include "tests/src/scene_doc.h"
#include "tests/src/scene_text.h"
#include "tests/src/shell_command_fixture.h"
#include "tests/src/velmora_run.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class AnimWndTest : public ShellCommandTest {
protected:
    void SetUp() override
    {
        ShellCommandTest::SetUp();
        RV_InitQuickTime();
    }
    // The scene written into the sandbox and read back as a document.
    std::unique_ptr<QuroDoc> Scene(int width, int height, int first, int last,
                                   const char* name = "scene.vlmr")
    {
        const std::string path = fBox.File(name);
        std::ofstream(path, std::ios::binary) << velmoratest::SceneText(width, height, first, last);
        return velmoratest::ReadSceneDoc(path);
    }
    static QuroRenderOptions* Options(int start, int end, int format, const std::string& path)
    {
        auto* options = new QuroRenderOptions;
        QuroRenderMgr::InitRenderOptions(options);
        options->fStartFrame = start;
        options->fEndFrame = end;
        options->fOutputFormat = format;
        options->fOutputPath = path.c_str();
        return options;
    }
    AnimWnd* Open(QuroDoc* doc, QuroRenderOptions* options, int processors = 0)
    {
        auto* wnd = new AnimWnd(RV_Rect(100, 100, 100 + doc->Width() + 31, 100 + doc->Height() + 31), doc,
                                options, nullptr, processors);
        fWindows.push_back(wnd->Serial());
        return wnd;
    }
    // Runs the posted work until the export has ended; false after the time limit.
    bool WaitDone(AnimWnd* wnd, double seconds = 120)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!wnd->IsDone()) {
            fBackend.RunPending();
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The worker's last steps (the close timer) end with the thread.
        wnd->CancelRender();
        fBackend.RunPending();
        return true;
    }
    // Exports and waits; the window closes itself a second after the last frame.
    void ExportAndClose(QuroDoc* doc, QuroRenderOptions* options)
    {
        AnimWnd* wnd = Open(doc, options);
        const uint64_t serial = wnd->Serial();
        ASSERT_TRUE(WaitDone(wnd));
        EXPECT_NE(wnd->CloseTimer(), 0u);
        EXPECT_TRUE(wnd->Refusal().IsEmpty());
        fBackend.AdvanceClock(0.5);
        EXPECT_NE(RV_Wnd::FromSerial(serial), nullptr);
        fBackend.AdvanceClock(0.6);
        EXPECT_EQ(RV_Wnd::FromSerial(serial), nullptr);
    }

    velmoratest::Sandbox fBox;
};

TEST_F(AnimWndTest, PngFramesEqualTheCommandLineRender)
{
    std::unique_ptr<QuroDoc> doc = Scene(64, 48, 1, 6);
    ASSERT_NE(doc, nullptr);
    ExportAndClose(doc.get(), Options(1, 3, RV_ImageIo::Format_PNG, fBox.File("out.png")));

    const velmoratest::Result result =
        fBox.Run({"-r", "-f", "png", "-start", "1", "-end", "3", "-o", "cmd.png", "scene.vlmr"});
    ASSERT_EQ(result.status, 0) << result.err;
    for (int frame = 1; frame <= 3; ++frame) {
        const std::string number = "0000" + std::to_string(frame);
        const std::string ours = ReadFile(fBox.File("out" + number + ".png"));
        ASSERT_FALSE(ours.empty()) << frame;
        EXPECT_EQ(ours, ReadFile(fBox.File("cmd" + number + ".png"))) << frame;
    }
    EXPECT_FALSE(fs::exists(fBox.File("out00004.png")));
}

TEST_F(AnimWndTest, MovieAtHalfSizeAndHalfRate)
{
    SKIP_WITHOUT_TOOL("ffprobe");
    if (RV_CountMovieFormats() != 1)
        GTEST_SKIP() << "no movie writer in this build";
    std::unique_ptr<QuroDoc> doc = Scene(64, 48, 1, 10);
    ASSERT_NE(doc, nullptr);
    const std::string path = fBox.File("half.mov");
    QuroRenderOptions* options = Options(1, 10, RV_ImageIo::CountWriteFormats(), path);
    options->fHalfSize = true;
    options->fHalfFrameRate = true;
    ExportAndClose(doc.get(), options);

    EXPECT_EQ(mediatest::Probe(path, "v:0", "stream=nb_read_frames", true), "5");
    EXPECT_EQ(mediatest::Probe(path, "v:0", "stream=width"), "32");
    EXPECT_EQ(mediatest::Probe(path, "v:0", "stream=height"), "24");
    const std::string rate = mediatest::Probe(path, "v:0", "stream=r_frame_rate");
    EXPECT_EQ(rate, std::to_string(static_cast<int>(doc->Fps() / 2)) + "/1");
    ASSERT_EQ(fBackend.LaunchedFiles().Count(), 1);
    EXPECT_EQ(std::string(fBackend.LaunchedFiles()[0]), path);
}

struct SwfRow {
    int width, height;
    int swfWidth, swfHeight;
};

TEST_F(AnimWndTest, SwfKeepsTheLongerSideAt1024)
{
    SWF_NEED_PARSER();
    const SwfRow rows[] = {{1920, 1080, 1024, 576}, {1025, 100, 1024, 100}, {1000, 1024, 1000, 1024}};
    const int swf = RV_ImageIo::CountWriteFormats() + RV_CountMovieFormats();
    for (const SwfRow& row : rows) {
        SCOPED_TRACE(row.width);
        const std::string name = "size" + std::to_string(row.width);
        std::unique_ptr<QuroDoc> doc = Scene(row.width, row.height, 1, 2, (name + ".vlmr").c_str());
        ASSERT_NE(doc, nullptr);
        const std::string path = fBox.File(name + ".swf");
        ExportAndClose(doc.get(), Options(1, 2, swf, path));
        swftest::Json movie;
        std::string error;
        ASSERT_TRUE(swftest::ReadSwf(path, movie, error)) << error;
        EXPECT_EQ(movie["header"]["frameSize"]["xMax"].Int(), row.swfWidth * 20);
        EXPECT_EQ(movie["header"]["frameSize"]["yMax"].Int(), row.swfHeight * 20);
        EXPECT_GE(movie["header"]["frameCount"].Int(), 2);
    }
    EXPECT_EQ(fBackend.LaunchedFiles().Count(), 0);
}

// No keeps rendering; Yes stops, and the movie holds the frames made so far and is opened.
TEST_F(AnimWndTest, ClosingMidExportAsksAndYesStops)
{
    SKIP_WITHOUT_TOOL("ffprobe");
    if (RV_CountMovieFormats() != 1)
        GTEST_SKIP() << "no movie writer in this build";
    std::unique_ptr<QuroDoc> doc = Scene(320, 240, 1, 2000);
    ASSERT_NE(doc, nullptr);
    const std::string path = fBox.File("stopped.mov");
    QuroRenderOptions* options = Options(1, 2000, RV_ImageIo::CountWriteFormats(), path);
    options->fUseThreads = false;
    AnimWnd* wnd = Open(doc.get(), options);
    const uint64_t serial = wnd->Serial();
    // Some frames first.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_FALSE(wnd->IsDone()) << "the export ended before it could be stopped";

    AnswerNextAlert(13);  // Return: "No"
    fBackend.CloseBox(wnd);
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_TRUE(AlertSaid(0, "Rendering in progress."));
    EXPECT_TRUE(AlertSaid(0, "Do you want to stop the export? The frames written so far are kept."));
    ASSERT_EQ(RV_Wnd::FromSerial(serial), wnd);
    EXPECT_FALSE(wnd->IsDone());

    AnswerNextAlert(27);  // Escape: "Yes"
    fBackend.CloseBox(wnd);
    ASSERT_EQ(fAlerts.size(), 2u);
    EXPECT_EQ(RV_Wnd::FromSerial(serial), nullptr);

    const std::string frames = mediatest::Probe(path, "v:0", "stream=nb_read_frames", true);
    ASSERT_FALSE(frames.empty());
    EXPECT_GT(std::stoi(frames), 0);
    EXPECT_LT(std::stoi(frames), 2000);
    ASSERT_EQ(fBackend.LaunchedFiles().Count(), 1);
    EXPECT_EQ(std::string(fBackend.LaunchedFiles()[0]), path);
}

// An output the render manager refuses stops the export with its message; the window stays.
TEST_F(AnimWndTest, RefusedOutputStopsWithItsMessage)
{
    std::unique_ptr<QuroDoc> doc = Scene(64, 48, 1, 3);
    ASSERT_NE(doc, nullptr);
    // A movie format index with no writer behind it is refused before anything renders.
    QuroRenderOptions* options = Options(1, 3, -5, fBox.File("refused.png"));
    AnswerAlertWhenShown(13);
    AnimWnd* wnd = Open(doc.get(), options);
    const uint64_t serial = wnd->Serial();
    ASSERT_TRUE(WaitDone(wnd));
    fBackend.RunPending();
    EXPECT_FALSE(wnd->Refusal().IsEmpty());
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_TRUE(AlertSaid(0, static_cast<const char*>(wnd->Refusal())));
    EXPECT_EQ(wnd->CloseTimer(), 0u);
    fBackend.AdvanceClock(2.0);
    ASSERT_EQ(RV_Wnd::FromSerial(serial), wnd);
    // Ended: closing does not ask.
    fBackend.CloseBox(wnd);
    EXPECT_EQ(fAlerts.size(), 1u);
    EXPECT_EQ(RV_Wnd::FromSerial(serial), nullptr);
}

// A movie or SWF file that cannot take its name at the end (a folder holds it) is refused with the
// reason when the export ends: an alert, no close timer, nothing opened, the folder as it was and no
// temporary left beside it.
TEST_F(AnimWndTest, AnOutputThatCannotBeFinishedIsRefused)
{
    struct Case {
        const char* what;
        int format;
        std::string (*refusal)(const std::string& path);
    };
    const Case cases[] = {
        {"movie", RV_ImageIo::CountWriteFormats(),
         [](const std::string& path) {
             return "Output could not be written: " + path + " (Is a directory); it failed at rename of " +
                    path;
         }},
        {"swf", RV_ImageIo::CountWriteFormats() + RV_CountMovieFormats(),
         [](const std::string& path) {
             return "Output could not be written: " + path + " (Is a directory); it failed at open of " +
                    path;
         }},
    };
    for (const Case& c : cases) {
        if (std::string(c.what) == "movie" && RV_CountMovieFormats() != 1)
            continue;
        std::unique_ptr<QuroDoc> doc = Scene(64, 48, 1, 3);
        ASSERT_NE(doc, nullptr);
        const std::string path = fBox.File(std::string("taken-") + c.what);
        fs::create_directories(path);
        std::ofstream(path + "/kept.txt") << "before";
        const size_t alerts = fAlerts.size();
        AnswerAlertWhenShown(13);
        AnimWnd* wnd = Open(doc.get(), Options(1, 3, c.format, path));
        ASSERT_TRUE(WaitDone(wnd)) << c.what;
        fBackend.RunPending();
        const std::string refusal = static_cast<const char*>(wnd->Refusal());
        const std::string expected = c.refusal(path);
        // Both in the one wording, with the call that failed and the path it was made on.
        EXPECT_EQ(refusal, expected) << c.what;
        ASSERT_EQ(fAlerts.size(), alerts + 1) << c.what;
        EXPECT_TRUE(AlertSaid(alerts, refusal)) << c.what;
        EXPECT_EQ(wnd->CloseTimer(), 0u) << c.what;
        fBackend.CloseBox(wnd);
        EXPECT_EQ(fBackend.LaunchedFiles().Count(), 0) << c.what;
        EXPECT_EQ(ReadFile(path + "/kept.txt"), "before") << c.what;
        for (const fs::directory_entry& entry : fs::directory_iterator(fBox.File("")))
            EXPECT_NE(entry.path().filename().string()[0], '.') << c.what << ": " << entry.path();
    }
}

TEST_F(AnimWndTest, FourThreadsWriteWhatOneThreadWrites)
{
    std::unique_ptr<QuroDoc> doc = Scene(96, 64, 1, 8);
    ASSERT_NE(doc, nullptr);
    for (bool threads : {true, false}) {
        QuroRenderOptions* options =
            Options(1, 8, RV_ImageIo::Format_PNG, fBox.File(threads ? "four.png" : "one.png"));
        options->fUseThreads = threads;
        // Four threads whatever the machine's cores: threads need not be cores.
        AnimWnd* wnd = Open(doc.get(), options, 4);
        EXPECT_EQ(wnd->NumThreads(), 4);
        ASSERT_TRUE(WaitDone(wnd));
        EXPECT_EQ(wnd->NumBars(), threads ? 4 : 1);
        // The bars' rows are kept either way: the view starts below four of them.
        EXPECT_EQ(wnd->View()->Frame().top, RV_ProgressBar::WidgetHeight() * 4 + 1);
    }
    for (int frame = 1; frame <= 8; ++frame) {
        const std::string number = "0000" + std::to_string(frame);
        const std::string four = ReadFile(fBox.File("four" + number + ".png"));
        ASSERT_FALSE(four.empty()) << frame;
        EXPECT_EQ(four, ReadFile(fBox.File("one" + number + ".png"))) << frame;
    }
}

// The view centres an image that fits and clamps the drag offset of one that does not.
TEST_F(AnimWndTest, ViewCentresOrDragsTheFrame)
{
    RV_BaseImage image;
    ASSERT_EQ(image.Initialize(100, 40, 32), 0);
    AnimView view(RV_Rect(0, 0, 59, 59), &image);
    // 100 wide in 60: the offset starts at (60 - 100 + 1) / 2; 40 high in 60: centred.
    EXPECT_EQ(view.Offset().x, -19);
    RV_Point origin = view.ImageOrigin();
    EXPECT_EQ(origin.x, -19);
    EXPECT_EQ(origin.y, 59 / 2 - 20);
    view.OnMouseDown(RV_Point(10, 10), 1, 0, nullptr);
    view.OnMouseMove(RV_Point(200, 10), 0, nullptr);
    EXPECT_EQ(view.ImageOrigin().x, 0);
    view.OnMouseMove(RV_Point(-300, 10), 0, nullptr);
    EXPECT_EQ(view.ImageOrigin().x, 60 - 100 + 1);
    view.OnMouseUp(RV_Point(-300, 10), 1, 0, nullptr);
    view.OnMouseMove(RV_Point(500, 10), 0, nullptr);
    EXPECT_EQ(view.ImageOrigin().x, 60 - 100 + 1);
}

// The rows name each thread's frame, and done once a thread is past the range.
TEST_F(AnimWndTest, RowLabelsNameTheFrameOfEachThread)
{
    struct Case {
        int thread, threads, frame, start, end;
        const char* label;
        const char* narrow;
    } cases[] = {
        {0, 1, 1, 1, 48, "Rendering frame 1 of 1 to 48", "Frame 1"},
        {0, 1, 48, 1, 48, "Rendering frame 48 of 1 to 48", "Frame 48"},
        {0, 1, 49, 1, 48, "Done", "Done"},
        {1, 4, 17, 10, 120, "Thread 2: Rendering frame 17 of 10 to 120", "2: 17"},
        {3, 4, 121, 10, 120, "Thread 4: Done", "4: Done"},
        {0, 1, -3, -5, 0, "Rendering frame -3 of -5 to 0", "Frame -3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExportRowLabel(c.thread, c.threads, c.frame, c.start, c.end), c.label) << c.label;
        EXPECT_EQ(ExportRowLabel(c.thread, c.threads, c.frame, c.start, c.end, true), c.narrow) << c.label;
    }
    // A bar shows the narrow text only when the full one does not fit.
    RV_ProgressBar wide(400, 7), narrow(60, 7);
    for (RV_ProgressBar* bar : {&wide, &narrow})
        bar->SetLabel("Thread 2: Rendering frame 17 of 10 to 120", "2: 17");
    if (wide.Font()) {
        EXPECT_STREQ(wide.ShownLabel(), "Thread 2: Rendering frame 17 of 10 to 120");
        EXPECT_STREQ(narrow.ShownLabel(), "2: 17");
    }
}

// Transparent frames are those asked for, PNG without a kept alpha and PSD; only a PNG file render
// keeps the frame premultiplied.
TEST_F(AnimWndTest, TransparentAndPremultipliedFramesFollowTheOutput)
{
    QuroDoc doc;
    struct Case {
        int format;
        bool transparent, pngAlpha, ntsc, path;
        bool rendersTransparent, keepsPremultiplied;
    } cases[] = {
        {RV_ImageIo::Format_PNG, false, false, false, true, true, true},
        {RV_ImageIo::Format_PNG, false, true, false, true, false, false},
        {RV_ImageIo::Format_PNG, true, true, true, true, true, false},
        {RV_ImageIo::Format_PNG, true, true, false, false, true, false},
        {RV_ImageIo::Format_PSD, false, true, false, true, true, false},
        {RV_ImageIo::Format_JPEG, false, false, false, true, false, false},
        {RV_ImageIo::Format_TGA, true, false, false, true, true, false},
    };
    for (const Case& c : cases) {
        QuroRenderOptions o;
        o.fOutputFormat = c.format;
        o.fTransparentBackground = c.transparent;
        o.fPngAlpha = c.pngAlpha;
        o.fNtscSafe = c.ntsc;
        o.fOutputPath = c.path ? "/tmp/out.png" : "";
        EXPECT_EQ(QuroRenderMgr::RendersTransparent(o), c.rendersTransparent) << c.format;
        EXPECT_EQ(QuroRenderMgr::KeepsPremultiplied(o, doc), c.keepsPremultiplied) << c.format;
    }
}

// Over the checkerboard: transparent pixels show its cells (8 pixels, light at the image's
// top-left), an opaque black pixel stays black, and half-covered red mixes with the cell by the
// pixel's alpha in straight colour or is added to the cell's rest when premultiplied.
TEST_F(AnimWndTest, TransparencyShowsOverACheckerboard)
{
    RV_BaseImage frame, shown;
    ASSERT_EQ(frame.Initialize(20, 12, 32), 0);
    ASSERT_EQ(shown.Initialize(30, 20, 32), 0);
    for (int y = 0; y < frame.Height(); ++y)
        std::memset(frame.RowPtr(y), 0, static_cast<size_t>(frame.Width()) * 4);
    const uint8_t black[4] = {255, 0, 0, 0};
    const uint8_t red[4] = {128, 200, 0, 0};  // alpha, red, green, blue
    std::memcpy(frame.PixelPtr(3, 3), black, 4);
    std::memcpy(frame.PixelPtr(9, 1), red, 4);
    for (bool premultiplied : {false, true}) {
        for (int y = 0; y < shown.Height(); ++y)
            std::memset(shown.RowPtr(y), 7, static_cast<size_t>(shown.Width()) * 4);
        AnimView::DrawOverChecker(frame.Image(), shown.Image(), 5, 4, premultiplied);
        auto at = [&](int x, int y) { return shown.PixelPtr(x + 5, y + 4); };
        EXPECT_EQ(at(0, 0)[1], 255);
        EXPECT_EQ(at(7, 7)[1], 255);
        EXPECT_EQ(at(8, 0)[1], 204);
        EXPECT_EQ(at(0, 8)[3], 204);
        EXPECT_EQ(at(8, 8)[2], 255);
        EXPECT_EQ(at(0, 0)[0], 255) << "shown opaque";
        EXPECT_EQ(std::memcmp(at(3, 3), black, 4), 0);
        // (9, 1) is in a dark cell: 204 behind, a = 128.
        const int back = 204 * 127;
        const int redShown = premultiplied ? (200 * 255 + back + 127) / 255 : (200 * 128 + back + 127) / 255;
        EXPECT_EQ(at(9, 1)[1], std::min(255, redShown)) << premultiplied;
        EXPECT_EQ(at(9, 1)[2], (back + 127) / 255) << premultiplied;
        // Outside the frame nothing is touched.
        EXPECT_EQ(shown.PixelPtr(4, 4)[1], 7);
        EXPECT_EQ(shown.PixelPtr(25, 4)[1], 7);
    }
}

}  // namespace
