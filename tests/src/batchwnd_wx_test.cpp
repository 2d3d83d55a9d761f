// The batch export window on a real X server with openbox managing the windows (run under
// xvfb-run): with the batch window in front, the menus' Ctrl shortcuts reach the menus while plain
// keys stay in its fields; its text fits inside it; it reopens where it was closed; and a No to
// the stop question, asked by its close box or by a quit, leaves it shown, the batch running and
// the document open; its folder chooser starts in the folder chosen last.
#include "src/batchwnd.h"

#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_font.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_platform/rv_app.h"
#include "rv_widgets/rv_alert.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_dynamictext.h"
#include "rv_widgets/rv_textcontrol.h"
#include "rv_widgets/rv_tooltip.h"
#include "src/animdlog.h"
#include "src/quro_messagecodes.h"
#include "src/qurownd.h"

#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include <wx/app.h>
#include <wx/dirdlg.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

// Last: their Xlib macros would hide names of the headers above.
#include "tests/src/dialog_driver_wx.h"
#include "tests/src/managed_window_wx_fixture.h"
#include "tests/src/window_manager_wx.h"
#include "tests/src/x_windows_wx.h"

namespace {

constexpr char kBatchTitle[] = "Velmora Batch Export";

class BatchWndWxTest : public ManagedWindowWxFixture {
protected:
    void SetUp() override
    {
        ManagedWindowWxFixture::SetUp();
        if (IsSkipped())
            return;
        fSavedFormat = QuroGlobals::PreferredFormat;
        QuroGlobals::PreferredFormat = RV_ImageIo::Format_PNG;
    }
    void TearDown() override
    {
        QuroGlobals::PreferredFormat = fSavedFormat;
        ManagedWindowWxFixture::TearDown();
    }
    // A new document of frames 1 to last, saved, so that the batch window queues it.
    void OpenSavedDocument(int last)
    {
        OpenWindow();
        fWnd->OnFileNew();
        Settle(0.5);
        QuroDoc* doc = fWnd->Doc();
        ASSERT_NE(doc, nullptr);
        doc->SetEndFrame(last);
        fPath = fFolder.File("batch.vlmr");
        doc->SetPath(fPath.c_str());
        fWnd->OnFileSave();
        ASSERT_FALSE(doc->IsDirty());
    }
    // File > Batch Export, as its shortcut does; the window once it has the keys.
    BatchWnd* OpenBatch()
    {
        fWnd->SendMessage(kBatchExportMsg);
        BatchWnd* batch = nullptr;
        EXPECT_TRUE(RunUntil(
            [&] { return (batch = dynamic_cast<BatchWnd*>(RV_Wnd::FrontWindow())) != nullptr; }, 10));
        if (!batch)
            return nullptr;
        EXPECT_TRUE(RunUntil([&] { return batch->HasFocus(); }, 10)) << "the batch window never had the keys";
        Settle(0.5);
        return batch;
    }
    void ClickView(BatchWnd* batch, RV_View* view)
    {
        RV_Rect r = view->Bounds();
        view->ViewToWnd(r);
        const RV_Rect content = batch->GlobalContent();
        ClickAt(RV_Point(content.left + (r.left + r.right) / 2, content.top + (r.top + r.bottom) / 2));
    }
    // The stop question, answered by a click on its button (0 No, 1 Yes) while the request runs.
    void AnswerStopQuestion(BatchWnd* batch, int button, const std::function<void()>& request)
    {
        auto wait = [](AlertLayer*, RV_Wnd*, wxUIActionSimulator&) {};
        DialogDriver<AlertLayer> answer(
            batch->Serial(), {wait, wait, [button](AlertLayer* alert, RV_Wnd* w, wxUIActionSimulator& in) {
                                  Click(w, alert, alert->Button(button), in);
                              }});
        request();
        EXPECT_TRUE(RunUntil([&] { return answer.Done(); }, 20)) << "the stop question was not asked";
        Settle(0.5);
    }

    std::string fPath;
    int fSavedFormat = 0;
};

}  // namespace

// With the batch window in front, Ctrl+S saves the document and Ctrl+E opens Export Animation, as
// from the main window; a digit and a letter typed into its Start frame field stay in it; Ctrl+W
// closes the batch window, not the document.
TEST_F(BatchWndWxTest, MenuShortcutsReachTheMenusAndPlainKeysStayInTheFields)
{
    OpenSavedDocument(10);
    BatchWnd* batch = OpenBatch();
    ASSERT_NE(batch, nullptr);
    QuroDoc* doc = fWnd->Doc();
    const std::string tool = static_cast<const char*>(doc->CurrentTool());

    doc->SetDirty(true);
    std::filesystem::remove(fPath);
    fInput.Char('s', wxMOD_CONTROL);
    EXPECT_TRUE(RunUntil([&] { return !doc->IsDirty(); }, 5)) << "Ctrl+S in the batch window saved nothing";
    EXPECT_TRUE(std::filesystem::exists(fPath));

    bool exportShown = false;
    {
        DialogDriver<AnimDlog> cancel(batch->Serial(), {[&](AnimDlog*, RV_Wnd*, wxUIActionSimulator& in) {
                                          exportShown = true;
                                          in.Char(WXK_ESCAPE);
                                      }});
        ASSERT_TRUE(batch->HasFocus());
        fInput.Char('e', wxMOD_CONTROL);
        EXPECT_TRUE(RunUntil([&] { return cancel.Done(); }, 10));
        EXPECT_TRUE(exportShown) << "Ctrl+E in the batch window opened no Export Animation";
    }
    Settle(0.5);

    // The field of the queued document: its text selected by a triple click, then typed over.
    ClickView(batch, batch->StartField());
    fInput.MouseClick();
    fInput.MouseClick();
    Settle(0.3);
    // The field takes digits only: the letter ends there too, rather than choosing a tool.
    fInput.Text("7t");
    Settle(0.5);
    EXPECT_STREQ(batch->StartField()->Value(), "7");
    EXPECT_EQ(std::string(static_cast<const char*>(doc->CurrentTool())), tool) << "a letter left the field";
    const uint64_t serial = batch->Serial();
    ASSERT_EQ(RV_Wnd::FromSerial(serial), batch);

    ASSERT_TRUE(batch->HasFocus());
    fInput.Char('w', wxMOD_CONTROL);
    EXPECT_TRUE(RunUntil([&] { return RV_Wnd::FromSerial(serial) == nullptr; }, 10))
        << "Ctrl+W left the batch window up";
    Settle(0.5);
    ASSERT_EQ(fWnd->Doc(), doc) << "Ctrl+W in the batch window closed the document";
    EXPECT_STREQ(doc->Path(), fPath.c_str());
}

// Every text of the window lies inside it at its size, the folder note's included; closed by its
// close box after a drag of its title bar, it opens again where it was, each time.
TEST_F(BatchWndWxTest, ItsTextFitsAndItReopensWhereItWasClosed)
{
    OpenSavedDocument(10);
    BatchWnd* batch = OpenBatch();
    ASSERT_NE(batch, nullptr);
    RV_DynamicText* note = batch->FolderLabel();
    ASSERT_NE(note, nullptr);
    ASSERT_NE(note->Font(), nullptr);
    RV_Rect r = note->Bounds();
    note->ViewToWnd(r);
    const int textRight = r.left + note->Font()->StringWidth(note->Value());
    EXPECT_LT(textRight, r.right) << "\"" << note->Value() << "\" is cut";
    EXPECT_LE(r.right, batch->Bounds().right);

    // A user's session: Export Animation opened from it and cancelled, then the window dragged by
    // its title bar; after either the toolkit may report the frame at the content's corner.
    {
        DialogDriver<AnimDlog> cancel(
            batch->Serial(), {[](AnimDlog*, RV_Wnd*, wxUIActionSimulator& in) { in.Char(WXK_ESCAPE); }});
        fInput.Char('e', wxMOD_CONTROL);
        ASSERT_TRUE(RunUntil([&] { return cancel.Done(); }, 10));
    }
    Settle(0.5);
    XWindows x;
    ASSERT_TRUE(x.Open());
    int frameX = 0, frameY = 0;
    ASSERT_TRUE(x.FrameCorner(x.Named(kBatchTitle), &frameX, &frameY));
    const RV_Point title(frameX + batch->Bounds().Width() / 3, frameY + 8);
    fInput.MouseMove(title.x, title.y);
    Settle(0.2);
    fInput.MouseDown();
    for (int step = 1; step <= 10; ++step) {
        fInput.MouseMove(title.x - 20 * step, title.y + 12 * step);
        Settle(0.05);
    }
    fInput.MouseUp();
    Settle(1.0);
    int wantX = 0, wantY = 0;
    ASSERT_TRUE(x.FrameCorner(x.Named(kBatchTitle), &wantX, &wantY));
    ASSERT_GT(wantY, frameY + 60) << "the drag did not move the window";
    for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening));
        const uint64_t serial = batch->Serial();
        // A click on the close box at the title bar's right end.
        int cornerX = 0, cornerY = 0, width = 0, height = 0;
        ASSERT_TRUE(x.FrameCorner(x.Named(kBatchTitle), &cornerX, &cornerY));
        ASSERT_TRUE(x.ClientSize(x.Named(kBatchTitle), &width, &height));
        ClickAt(RV_Point(cornerX + width - 10, cornerY + 10));
        ASSERT_TRUE(RunUntil([&] { return RV_Wnd::FromSerial(serial) == nullptr; }, 10));
        Settle(0.5);
        batch = OpenBatch();
        ASSERT_NE(batch, nullptr);
        int atX = 0, atY = 0;
        ASSERT_TRUE(x.FrameCorner(x.Named(kBatchTitle), &atX, &atY));
        EXPECT_EQ(atX, wantX);
        EXPECT_EQ(atY, wantY);
    }
}

// An export folder with a long name: the label keeps the name's start and end with "..." between,
// inside the label, and the pointer resting on it shows the whole path as its tooltip.
TEST_F(BatchWndWxTest, ALongFolderNameIsShortenedInTheMiddleWithTheWholePathAsItsTooltip)
{
    const std::string name =
        "Exports for the spring campaign of the lighthouse keeper's cat, every "
        "scene at full size, final cut";
    const std::string folder = fFolder.File(name);
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    RV_App::gApp->AppPrefs()->Set("BatchExportDir", folder.c_str());
    OpenSavedDocument(10);
    BatchWnd* batch = OpenBatch();
    ASSERT_NE(batch, nullptr);
    RV_DynamicText* label = batch->FolderLabel();
    ASSERT_NE(label, nullptr);
    ASSERT_NE(label->Font(), nullptr);
    const std::string shown = label->Value();
    EXPECT_LE(label->Font()->StringWidth(shown.c_str()), label->Bounds().Width() - 4) << shown;
    const size_t dots = shown.find("...");
    ASSERT_NE(dots, std::string::npos) << shown;
    EXPECT_GT(dots, 10u) << shown;
    EXPECT_EQ(name.compare(0, dots, shown, 0, dots), 0) << shown;
    const std::string tail = shown.substr(dots + 3);
    EXPECT_GT(tail.size(), 10u) << shown;
    EXPECT_EQ(name.compare(name.size() - tail.size(), tail.size(), tail), 0) << shown;
    EXPECT_STREQ(label->ToolTipText(), folder.c_str());

    RV_Rect r = label->Bounds();
    label->ViewToWnd(r);
    const RV_Rect content = batch->GlobalContent();
    const RV_Point on(content.left + r.left + 40, content.top + (r.top + r.bottom) / 2);
    fInput.MouseMove(on.x - 4, on.y);
    Settle(0.1);
    fInput.MouseMove(on.x, on.y);
    EXPECT_TRUE(RunUntil(
        [&] {
            RV_ToolTip* tip = RV_ToolTip::gCurrentToolTip;
            return tip && tip->IsShown() && std::string(tip->Text()) == folder;
        },
        10))
        << "no tooltip with the whole path";
    // The whole path shows inside the window: wrapped where it must, at blanks or between its
    // folders, each line inside the box.
    RV_ToolTip* tip = RV_ToolTip::gCurrentToolTip;
    ASSERT_NE(tip, nullptr);
    EXPECT_GE(tip->Frame().left, 0);
    EXPECT_LE(tip->Frame().right, batch->Bounds().right);
    EXPECT_LE(tip->Frame().bottom, batch->Bounds().bottom);
    ASSERT_GT(tip->Lines().size(), 1u);
    std::string joined;
    for (const RV_String& line : tip->Lines()) {
        EXPECT_LE(RV_App::gRegularFont->StringWidth(line) + 14, tip->Shape().x) << line;
        joined += static_cast<const char*>(line);
    }
    std::string whole = folder;
    whole.erase(std::remove(whole.begin(), whole.end(), ' '), whole.end());
    joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
    EXPECT_EQ(joined, whole);
}

// The export folder unticked and ticked again: the folder chooser opens in the folder chosen last,
// not at the desktop's recent files; cancelled, the box stays unticked.
TEST_F(BatchWndWxTest, TheFolderChooserStartsInTheFolderChosenLast)
{
    const std::string folder = fFolder.File("renders");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    RV_App::gApp->AppPrefs()->Set("BatchExportDir", folder.c_str());
    OpenSavedDocument(10);
    BatchWnd* batch = OpenBatch();
    ASSERT_NE(batch, nullptr);
    ASSERT_TRUE(batch->FolderBox()->Value());
    ClickView(batch, batch->FolderBox());
    ASSERT_TRUE(RunUntil([&] { return !batch->FolderBox()->Value(); }, 5));
    EXPECT_TRUE(batch->ExportFolder().IsEmpty());
    Settle(0.3);

    // The chooser, seen through the toolkit's hook on modal dialogs; a second after it shows, the
    // folder it shows and the one selected in it are asked of the desktop's own chooser (looked up
    // in the running process: the toolkit has it loaded), and it is cancelled.
    class ChooserWatch : public wxModalDialogHook {
    public:
        ChooserWatch() { Register(); }
        ~ChooserWatch() override { Unregister(); }
        std::vector<std::string> fShows;  // the folder shown, then the folder selected ("" for none)
        bool fShown = false;

    protected:
        int Enter(wxDialog* dialog) override
        {
            auto* chooser = dynamic_cast<wxDirDialog*>(dialog);
            if (!chooser)
                return wxID_NONE;
            fShown = true;
            fTimer.Bind(wxEVT_TIMER, [this, chooser](wxTimerEvent&) {
                using Ask = char* (*)(void*);
                using Free = void (*)(void*);
                const auto free = reinterpret_cast<Free>(dlsym(RTLD_DEFAULT, "g_free"));
                for (const char* name :
                     {"gtk_file_chooser_get_current_folder", "gtk_file_chooser_get_filename"}) {
                    const auto ask = reinterpret_cast<Ask>(dlsym(RTLD_DEFAULT, name));
                    char* folder = ask ? ask(chooser->GetHandle()) : nullptr;
                    fShows.push_back(folder ? folder : "");
                    if (folder && free)
                        free(folder);
                }
                chooser->EndModal(wxID_CANCEL);
            });
            fTimer.StartOnce(1000);
            return wxID_NONE;
        }
        void Exit(wxDialog*) override {}

    private:
        wxTimer fTimer;
    } watch;
    ClickView(batch, batch->FolderBox());
    ASSERT_TRUE(RunUntil([&] { return watch.fShows.size() == 2; }, 15)) << "no folder chooser";
    Settle(0.5);
    std::error_code error;
    const auto at = [&](const std::string& shown) {
        return std::filesystem::equivalent(shown, folder, error);
    };
    EXPECT_TRUE(at(watch.fShows[0]) || at(watch.fShows[1]))
        << "it showed " << watch.fShows[0] << " with " << watch.fShows[1] << " selected";
    EXPECT_FALSE(batch->FolderBox()->Value());
}

// A batch rendering: No to the stop question of its close box, then of a quit (Ctrl+Q typed in
// it), leaves the window shown, the batch running and the document open; Yes then stops it.
TEST_F(BatchWndWxTest, NoAtTheStopQuestionKeepsTheBatchRunningAndTheDocumentOpen)
{
    OpenSavedDocument(100000);
    BatchWnd* batch = OpenBatch();
    ASSERT_NE(batch, nullptr);
    ASSERT_EQ(batch->CountEntries(), 1);
    ClickView(batch, batch->StartButton());
    ASSERT_TRUE(RunUntil([&] { return batch->BatchState() == BatchWnd::kStateRunning; }, 10));
    Settle(0.5);
    XWindows x;
    ASSERT_TRUE(x.Open());
    const uint64_t serial = batch->Serial();
    struct Road {
        const char* name;
        std::function<void()> request;
    };
    const Road roads[] = {
        {"the close box", [&] { x.RequestClose(x.Named(kBatchTitle)); }},
        {"Ctrl+Q in the batch window", [&] { fInput.Char('q', wxMOD_CONTROL); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        ASSERT_TRUE(RunUntil([&] { return batch->HasFocus(); }, 10));
        AnswerStopQuestion(batch, 0, road.request);
        ASSERT_EQ(RV_Wnd::FromSerial(serial), batch);
        EXPECT_TRUE(x.Mapped(x.Named(kBatchTitle)));
        EXPECT_EQ(batch->BatchState(), BatchWnd::kStateRunning);
        EXPECT_FALSE(batch->IsWorkerDone());
        EXPECT_EQ(batch->CountEntries(), 1);
        ASSERT_NE(fWnd->Doc(), nullptr);
        EXPECT_STREQ(fWnd->Doc()->Path(), fPath.c_str());
        EXPECT_FALSE(RV_App::gApp->IsQuitting());
        ClickView(batch, batch->List());
    }
    AnswerStopQuestion(batch, 1, [&] { x.RequestClose(x.Named(kBatchTitle)); });
    EXPECT_TRUE(RunUntil([&] { return RV_Wnd::FromSerial(serial) == nullptr; }, 30));
}
