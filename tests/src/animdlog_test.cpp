// The Export Animation dialog on the headless backend: the format menu and its numbering, the
// range check on OK, the switches SWF turns on and off, the suggested file name and the options
// remembered for the same document.
#include "src/animdlog.h"

#include "lib_quro/mesh3dlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_movieio/rv_movieio.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_popupmenu.h"
#include "rv_widgets/rv_textcontrol.h"
#include "tests/src/app_window_fixture.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

struct MenuRow {
    int position;
    const char* label;
    int format;
    const char* extension;
};

// With QuickTime (one movie format) and without.
const MenuRow kWithMovie[] = {
    {0, "JPEG", 0, "jpg"},        {1, "BMP", 1, "bmp"},    {2, "Targa", 2, "tga"},
    {3, "PNG", 3, "png"},         {4, "PSD", 4096, "psd"}, {5, "QuickTime Movie", 4, "mov"},
    {6, "Flash (SWF)", 5, "swf"},
};
const MenuRow kWithoutMovie[] = {
    {0, "JPEG", 0, "jpg"}, {1, "BMP", 1, "bmp"},    {2, "Targa", 2, "tga"},
    {3, "PNG", 3, "png"},  {4, "PSD", 4096, "psd"}, {5, "Flash (SWF)", 4, "swf"},
};

// Switch indices as the dialog shows them.
enum { kAntialias, kShape, kLayer, kHalf, kHalfRate, kFew, kSmooth, kNtsc, kNoPremul, kVariable, kThreads };

template <size_t N>
void ExpectMenu(const MenuRow (&rows)[N], int baseCode)
{
    std::unique_ptr<RV_Menu> menu(BuildExportFormatMenu(baseCode));
    EXPECT_EQ(menu->Title(), "Format");
    ASSERT_EQ(menu->CountItems(), static_cast<int>(N));
    for (const MenuRow& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_STREQ(menu->ItemLabelByID(row.position), row.label);
        EXPECT_EQ(menu->ItemMessage(row.position), baseCode + row.position);
        const ExportFormatChoice choice = ExportFormatAt(row.position);
        EXPECT_EQ(choice.format, row.format);
        EXPECT_EQ(choice.extension, row.extension);
        EXPECT_EQ(choice.swf, row.position == static_cast<int>(N) - 1);
    }
}

class AnimDlogTest : public AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        AnimDlog::fSavedDoc = nullptr;
        AnimDlog::fSavedPath = "";
        fDoc = MakeDoc("B.vlmr", 1, 6);
    }
    void TearDown() override
    {
        AnimDlog::fSavedDoc = nullptr;
        AnimDlog::fSavedPath = "";
        fDoc.reset();
        fOther.reset();
        AppWindowTest::TearDown();
    }
    std::unique_ptr<QuroDoc> MakeDoc(const char* name, int start, int end)
    {
        auto doc = std::make_unique<QuroDoc>();
        doc->SetShape(64, 48);
        doc->SetStartFrame(start);
        doc->SetEndFrame(end);
        doc->SetPath(fFolder.File(name).c_str());
        return doc;
    }
    static AnimDlog* DialogOf(RV_Wnd* wnd)
    {
        for (int i = wnd->CountLayers() - 1; i >= 0; --i) {
            if (auto* dialog = dynamic_cast<AnimDlog*>(wnd->LayerAt(i)))
                return dialog;
        }
        return nullptr;
    }
    // Runs the dialog modally over doc; work sees it open. -99 when work left it open.
    int Run(QuroDoc* doc, QuroRenderOptions* options, std::function<void(AnimDlog*, RV_Wnd*)> work)
    {
        auto* dialog = new AnimDlog(doc, options, nullptr);
        During([work](RV_Wnd* wnd) {
            AnimDlog* open = DialogOf(wnd);
            ASSERT_NE(open, nullptr);
            work(open, wnd);
        });
        return dialog->DoModal();
    }
    static void Choose(AnimDlog* dialog, int position)
    {
        dialog->FormatPopup()->SendMessage(AnimDlog::kFormatBase + position);
    }
    static void SetRange(AnimDlog* dialog, int start, int end)
    {
        dialog->StartField()->SetValue(start);
        dialog->EndField()->SetValue(end);
    }
    int LastPosition() const { return RV_ImageIo::CountWriteFormats() + RV_CountMovieFormats() + 1; }

    std::unique_ptr<QuroDoc> fDoc;
    std::unique_ptr<QuroDoc> fOther;
};

// The menu first without the movie library, then with it (when it can start here).
TEST_F(AnimDlogTest, FormatMenuListsImagesPsdMoviesAndSwf)
{
    ASSERT_EQ(RV_ImageIo::CountWriteFormats(), 4);
    if (!RV_QuickTimeAvailable())
        ExpectMenu(kWithoutMovie, AnimDlog::kFormatBase);
    if (RV_InitQuickTime() != 0)
        GTEST_SKIP() << "the movie library has no QuickTime writer here";
    ExpectMenu(kWithMovie, AnimDlog::kFormatBase);
    ExpectMenu(kWithMovie, 5450);
}

TEST_F(AnimDlogTest, NoFormatIsAvi)
{
    RV_InitQuickTime();
    for (int format : {-1, 0, 1, 2, 3, 4, 5, 6, 100, 4095, 4096, 4097})
        EXPECT_FALSE(IsAVIFormat(format)) << format;
}

TEST_F(AnimDlogTest, OpensWithDefaultsAndTheWholeRange)
{
    QuroRenderOptions options;
    const int result = Run(fDoc.get(), &options, [](AnimDlog* dialog, RV_Wnd*) {
        EXPECT_EQ(dialog->StartField()->IntValue(), 1);
        EXPECT_EQ(dialog->EndField()->IntValue(), 6);
        const bool defaults[AnimDlog::kSwitchCount] = {true, true,  true,  false, false, false,
                                                       true, false, false, false, true};
        for (int i = 0; i < AnimDlog::kSwitchCount; ++i)
            EXPECT_EQ(dialog->Switch(i)->Value(), defaults[i]) << i;
        // The preference's default position is the first movie format, else SWF.
        EXPECT_EQ(dialog->ChosenPosition(), QuroGlobals::PreferredFormat);
        EXPECT_TRUE(dialog->StartField()->IsFocused());
    });
    EXPECT_EQ(result, -99);
    EXPECT_EQ(AnimDlog::fSavedDoc, fDoc.get());
}

TEST_F(AnimDlogTest, StartAfterEndBeepsClampsAndAsksForNoFile)
{
    QuroRenderOptions options;
    bool stayedOpen = false;
    Run(fDoc.get(), &options, [&](AnimDlog* dialog, RV_Wnd* wnd) {
        SetRange(dialog, 5, 3);
        dialog->SendMessage(MSG_OK);
        EXPECT_STREQ(dialog->EndField()->Value(), "5");
        EXPECT_STREQ(dialog->StartField()->Value(), "5");
        stayedOpen = DialogOf(wnd) == dialog && wnd->IsRunningModal();
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(fBackend.DialogRequests().empty());
    // Nothing was stored: a second opening shows the whole range again.
    EXPECT_EQ(AnimDlog::fSavedOptions.fEndFrame, 6);
}

struct PastTheEndRow {
    int start, end;
    const char* wantStart;
    const char* wantEnd;
};

// A start or an end past the document's end (6) is set back to it, an alert says where the document
// ends, and no file is asked for; the range then confirmed is the one shown.
TEST_F(AnimDlogTest, AFramePastTheDocumentsEndIsSetBackAndSaid)
{
    const PastTheEndRow rows[] = {{1, 140, "1", "6"}, {7, 9, "6", "6"}, {2, 61, "2", "6"}};
    for (const PastTheEndRow& row : rows) {
        SCOPED_TRACE(row.end);
        const size_t alerts = fAlerts.size();
        QuroRenderOptions options;
        Run(fDoc.get(), &options, [&](AnimDlog* dialog, RV_Wnd*) {
            SetRange(dialog, row.start, row.end);
            AnswerNextAlert(13);
            dialog->SendMessage(MSG_OK);
            EXPECT_STREQ(dialog->StartField()->Value(), row.wantStart);
            EXPECT_STREQ(dialog->EndField()->Value(), row.wantEnd);
        });
        ASSERT_EQ(fAlerts.size(), alerts + 1);
        EXPECT_TRUE(AlertSaid(alerts, "The document ends at frame 6."));
        EXPECT_TRUE(fBackend.DialogRequests().empty());
    }
    // The whole range passes without a word and asks for the file.
    QuroRenderOptions options;
    Run(fDoc.get(), &options, [&](AnimDlog* dialog, RV_Wnd*) {
        SetRange(dialog, 1, 6);
        dialog->SendMessage(MSG_OK);
    });
    EXPECT_EQ(fBackend.DialogRequests().size(), 1u);
    EXPECT_EQ(options.fEndFrame, 6);
}

// An SWF movie holds at most 65,535 frames: a longer range (every second frame with the half
// frame rate) is said before a file is asked for, and the dialog stays open; one that fits asks.
TEST_F(AnimDlogTest, AnSwfRangePastTheFormatsFrameLimitIsSaidBeforeAFileIsAsked)
{
    fDoc = MakeDoc("Long.vlmr", 1, 200000);
    const struct {
        int end;
        bool halfRate;
        const char* says;  // null: the range fits and the file is asked for
    } rows[] = {
        {65535, false, nullptr},
        {65536, false,
         "This range cannot be exported as SWF: an SWF movie holds at most 65,535 frames; "
         "this one would have 65536."},
        {200000, false,
         "This range cannot be exported as SWF: an SWF movie holds at most 65,535 frames; "
         "this one would have 200000."},
        {131070, true, nullptr},
        {131071, true,
         "This range cannot be exported as SWF: an SWF movie holds at most 65,535 frames; "
         "this one would have 65536."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.end << (row.halfRate ? " at half rate" : ""));
        const size_t alerts = fAlerts.size();
        const size_t asked = fBackend.DialogRequests().size();
        QuroRenderOptions options;
        Run(fDoc.get(), &options, [&](AnimDlog* dialog, RV_Wnd*) {
            Choose(dialog, LastPosition());
            dialog->Switch(kHalfRate)->SetValue(row.halfRate);
            SetRange(dialog, 1, row.end);
            if (row.says)
                AnswerNextAlert(13);
            dialog->SendMessage(MSG_OK);
        });
        if (row.says) {
            ASSERT_EQ(fAlerts.size(), alerts + 1);
            EXPECT_TRUE(AlertSaid(alerts, row.says));
            EXPECT_EQ(fBackend.DialogRequests().size(), asked);
        } else {
            EXPECT_EQ(fAlerts.size(), alerts);
            EXPECT_EQ(fBackend.DialogRequests().size(), asked + 1);
        }
    }
}

TEST_F(AnimDlogTest, SwfEnablesOnlyTheVectorSwitches)
{
    QuroRenderOptions options;
    Run(fDoc.get(), &options, [this](AnimDlog* dialog, RV_Wnd*) {
        const bool rasterOnly[AnimDlog::kSwitchCount] = {true, true, true, false, false, false,
                                                         true, true, true, false, false};
        for (int position : {LastPosition(), 3, 4, LastPosition(), 0}) {
            SCOPED_TRACE(position);
            Choose(dialog, position);
            EXPECT_EQ(dialog->ChosenPosition(), position);
            const bool swf = position == LastPosition();
            for (int i = 0; i < AnimDlog::kSwitchCount; ++i) {
                const bool expected = i == kVariable ? swf : rasterOnly[i] ? !swf : true;
                EXPECT_EQ(dialog->Switch(i)->IsEnabled(), expected) << i;
            }
        }
    });
}

// A document that shows a figure renders on one thread: its threads box is unticked and cannot
// be ticked, whatever format is chosen, and OK keeps the option as it was; other documents keep it.
TEST_F(AnimDlogTest, TheThreadsBoxIsNotOfferedForADocumentWithAFigure)
{
    const std::string scene = fFolder.File("TestFigure.ws3");
    std::filesystem::copy_file(
        std::string(static_cast<const char*>(RV_App::AppDir())) + "/3d/Runtime/scenes/TestFigure.ws3", scene);
    fOther = MakeDoc("F.vlmr", 1, 6);
    auto* figure = new Mesh3DLayer;
    fOther->AddLayer(figure, true);
    figure->SetSourceMesh(scene.c_str());
    ASSERT_TRUE(fOther->UsesKorvu(nullptr));
    for (QuroDoc* doc : {fDoc.get(), fOther.get()}) {
        SCOPED_TRACE(doc->Path());
        const bool offered = doc == fDoc.get();
        QuroRenderOptions options;
        Run(doc, &options, [&](AnimDlog* dialog, RV_Wnd*) {
            for (int position : {LastPosition(), 0}) {
                Choose(dialog, position);
                EXPECT_EQ(dialog->Switch(kThreads)->IsEnabled(), offered);
            }
            EXPECT_EQ(dialog->Switch(kThreads)->Value(), offered);
            dialog->SendMessage(MSG_CANCEL);
        });
    }
}

struct SaveRow {
    int position;
    int format;
    const char* suggested;
    const char* chosen;
    const char* stored;  // the output path kept; null: the chosen one
};

// OK opens the save dialog with the document's name and the format's extension; its answer ends
// the dialog with the path, the format index and the preferred position stored.
TEST_F(AnimDlogTest, OkSuggestsTheFileAndStoresTheAnswer)
{
    const SaveRow rows[] = {
        {3, 3, "B.png", "out.png", nullptr},
        {4, 4096, "B.psd", "layers.psd", nullptr},
        {0, 0, "B.jpg", "frames.jpg", nullptr},
        {5, 4, "B.mov", "clip.mov", nullptr},
        // A typed name of another type keeps it in front of the format's: a movie is never
        // written under an image's name, nor frames under a movie's or another format's.
        {5, 4, "B.mov", "clip.png", "clip.png.mov"},
        {4, 4096, "B.psd", "s.mov", "s.mov.psd"},
        {3, 3, "B.png", "still.jpg", "still.jpg.png"},
        {0, 0, "B.jpg", "kept.jpeg", nullptr},
        // A typed name without an extension gets the format's, as on the command line.
        {3, 3, "B.png", "trialpng", "trialpng.png"},
        {5, 4, "B.mov", "trialmov", "trialmov.mov"},
        {4, 4096, "B.psd", ".hidden", ".hidden.psd"},
    };
    for (const SaveRow& row : rows) {
        SCOPED_TRACE(row.suggested);
        const size_t before = fBackend.DialogRequests().size();
        QuroRenderOptions options;
        const std::string chosen = fFolder.File(row.chosen);
        fBackend.AnswerDialog(chosen.c_str());
        std::string folder;
        const int result = Run(fDoc.get(), &options, [&](AnimDlog* dialog, RV_Wnd*) {
            Choose(dialog, row.position);
            folder = static_cast<const char*>(dialog->SuggestedFolder());
            dialog->SendMessage(MSG_OK);
        });
        EXPECT_EQ(result, MSG_OK);
        ASSERT_EQ(fBackend.DialogRequests().size(), before + 1);
        const auto& request = fBackend.DialogRequests().back();
        EXPECT_EQ(request.kind, RVi_HeadlessBackend::DialogRequest::kSaveFile);
        EXPECT_EQ(request.defaultName, row.suggested);
        EXPECT_EQ(request.prompt, "Save As");
        EXPECT_EQ(folder + "/x", fFolder.File("x"));
        const std::string stored = row.stored ? fFolder.File(row.stored) : chosen;
        EXPECT_EQ(options.fOutputPath, stored.c_str());
        EXPECT_EQ(options.fOutputFormat, row.format);
        EXPECT_EQ(QuroGlobals::PreferredFormat, row.position);
        EXPECT_EQ(AnimDlog::fSavedOptions.fOutputPath, stored.c_str());
    }
}

// Cancelling the save dialog keeps the export dialog open; what OK stored stays stored.
TEST_F(AnimDlogTest, CancelledSaveDialogKeepsTheDialogOpenWithTheValuesStored)
{
    QuroRenderOptions options;
    fBackend.CancelDialog();
    bool open = false;
    Run(fDoc.get(), &options, [&](AnimDlog* dialog, RV_Wnd* wnd) {
        SetRange(dialog, 2, 4);
        dialog->Switch(kHalf)->SetValue(true);
        dialog->SendMessage(MSG_OK);
        open = DialogOf(wnd) == dialog;
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(fBackend.DialogRequests().size(), 1u);
    EXPECT_EQ(AnimDlog::fSavedOptions.fStartFrame, 2);
    EXPECT_EQ(AnimDlog::fSavedOptions.fEndFrame, 4);
    EXPECT_TRUE(AnimDlog::fSavedOptions.fHalfSize);
}

// The same document shows what was confirmed; another one the defaults and its whole range.
TEST_F(AnimDlogTest, ReopeningRemembersPerDocument)
{
    QuroRenderOptions first;
    fBackend.AnswerDialog(fFolder.File("a.png").c_str());
    ASSERT_EQ(Run(fDoc.get(), &first,
                  [](AnimDlog* dialog, RV_Wnd*) {
                      SetRange(dialog, 2, 5);
                      dialog->Switch(kAntialias)->SetValue(false);
                      dialog->Switch(kFew)->SetValue(true);
                      Choose(dialog, 3);
                      dialog->SendMessage(MSG_OK);
                  }),
              MSG_OK);

    QuroRenderOptions again;
    Run(fDoc.get(), &again, [](AnimDlog* dialog, RV_Wnd*) {
        EXPECT_EQ(dialog->StartField()->IntValue(), 2);
        EXPECT_EQ(dialog->EndField()->IntValue(), 5);
        EXPECT_FALSE(dialog->Switch(kAntialias)->Value());
        EXPECT_TRUE(dialog->Switch(kFew)->Value());
        EXPECT_EQ(dialog->ChosenPosition(), 3);
    });
    EXPECT_EQ(again.fOutputPath, fFolder.File("a.png").c_str());

    fOther = MakeDoc("C.vlmr", 3, 9);
    QuroRenderOptions other;
    Run(fOther.get(), &other, [](AnimDlog* dialog, RV_Wnd*) {
        EXPECT_EQ(dialog->StartField()->IntValue(), 3);
        EXPECT_EQ(dialog->EndField()->IntValue(), 9);
        EXPECT_TRUE(dialog->Switch(kAntialias)->Value());
        EXPECT_FALSE(dialog->Switch(kFew)->Value());
        // The format is remembered for every document.
        EXPECT_EQ(dialog->ChosenPosition(), 3);
    });
    EXPECT_EQ(AnimDlog::fSavedDoc, fOther.get());
}

// The document the main window reads again from the same file (Open, Open Recent, a hand-over) is
// a new object but the same document: it keeps the options; a document of another file, or one
// without a file, starts from its own range.
TEST_F(AnimDlogTest, TheSameFileReadAgainKeepsTheOptionsAndAnotherFileStartsAfresh)
{
    fBackend.AnswerDialog(fFolder.File("frm.png").c_str());
    QuroRenderOptions first;
    ASSERT_EQ(Run(fDoc.get(), &first,
                  [](AnimDlog* dialog, RV_Wnd*) {
                      SetRange(dialog, 2, 4);
                      Choose(dialog, RV_ImageIo::Format_PNG);
                      dialog->SendMessage(MSG_OK);
                  }),
              MSG_OK);
    const std::string path = static_cast<const char*>(fDoc->Path());
    fDoc.reset();
    AnimDlog::fSavedDoc = nullptr;  // as the main window does when it closes a document

    const struct {
        const char* what;
        const char* name;  // null: a document without a file
        int docStart, docEnd;
        int start, end;  // the range the dialog opens with
    } rows[] = {
        {"the same file", "B.vlmr", 1, 6, 2, 4},
        {"another file", "C.vlmr", 3, 9, 3, 9},
        {"the first file after another", "B.vlmr", 1, 6, 1, 6},
        {"no file", nullptr, 5, 8, 5, 8},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::unique_ptr<QuroDoc> read = MakeDoc(row.name ? row.name : "", row.docStart, row.docEnd);
        if (!row.name)
            read->SetPath("");
        QuroRenderOptions options;
        Run(read.get(), &options, [&](AnimDlog* dialog, RV_Wnd*) {
            EXPECT_EQ(dialog->StartField()->IntValue(), row.start);
            EXPECT_EQ(dialog->EndField()->IntValue(), row.end);
            EXPECT_EQ(dialog->ChosenPosition(), RV_ImageIo::Format_PNG);
        });
        AnimDlog::fSavedDoc = nullptr;
    }
    EXPECT_EQ(path, fFolder.File("B.vlmr"));
}

struct GrowRow {
    int confirmedEnd;
    int reopenedEnd;
};

// Confirmed at the document's end, a lengthened animation reopens at its new end; confirmed
// shorter, the shorter end stays.
TEST_F(AnimDlogTest, EndAtTheAnimationsEndFollowsItWhenItGrows)
{
    const GrowRow rows[] = {{6, 12}, {4, 4}};
    for (const GrowRow& row : rows) {
        SCOPED_TRACE(row.confirmedEnd);
        AnimDlog::fSavedDoc = nullptr;
        AnimDlog::fSavedPath = "";
        fDoc->SetEndFrame(6);
        QuroRenderOptions options;
        fBackend.AnswerDialog(fFolder.File("grow.png").c_str());
        ASSERT_EQ(Run(fDoc.get(), &options,
                      [&](AnimDlog* dialog, RV_Wnd*) {
                          SetRange(dialog, 1, row.confirmedEnd);
                          dialog->SendMessage(MSG_OK);
                      }),
                  MSG_OK);
        fDoc->SetEndFrame(12);
        QuroRenderOptions reopened;
        Run(fDoc.get(), &reopened,
            [&](AnimDlog* dialog, RV_Wnd*) { EXPECT_EQ(dialog->EndField()->IntValue(), row.reopenedEnd); });
    }
}

TEST_F(AnimDlogTest, EntireAnimationFillsTheDocumentsRange)
{
    QuroRenderOptions options;
    Run(fDoc.get(), &options, [](AnimDlog* dialog, RV_Wnd*) {
        SetRange(dialog, 3, 4);
        dialog->SendMessage(AnimDlog::kEntireAnimation);
        EXPECT_EQ(dialog->StartField()->IntValue(), 1);
        EXPECT_EQ(dialog->EndField()->IntValue(), 6);
        EXPECT_TRUE(dialog->StartField()->IsFocused());
    });
}

TEST_F(AnimDlogTest, UnknownPreferredFormatTicksTheFirstEntry)
{
    for (int stored : {-3, 49, 1000}) {
        QuroGlobals::PreferredFormat = stored;
        QuroRenderOptions options;
        Run(fDoc.get(), &options, [](AnimDlog* dialog, RV_Wnd*) { EXPECT_EQ(dialog->ChosenPosition(), 0); });
    }
}

}  // namespace
