// The render and batch windows through the toolkit (run under an X server). Ctrl+R renders the
// current frame, Escape is ignored while it renders, the title says "Render...done!"; PNG and BMP
// chosen with the pointer in the "Save As..." pop-up and saved through the file dialog: PNG keeps
// the transparency and BMP lies on the background; Copy To Clipboard from the same pop-up offers
// the blended picture as image/png to xclip, and Escape closes the window afterwards; Save
// suggests the document's name with the format's extension. Batch Export renders the saved
// document's frames beside it.
#include "src/renderwnd.h"

#include "lib_quro/qurodoc.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_process.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_popupmenu.h"
#include "rv_widgets/rv_textlist.h"
#include "src/batchwnd.h"
#include "src/quro_messagecodes.h"
#include "tests/common/run_tool.h"
#include "tests/src/dialog_driver_wx.h"
#include "tests/src/scene_text.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <wx/uiaction.h>

// Last: its Xlib macros would hide names of the headers above.
#include "tests/src/file_dialog_typer_wx.h"

namespace {

bool NamedWindowShown(const std::string& title)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const bool found = FindNamedWindow(display, DefaultRootWindow(display), title) != 0;
    XCloseDisplay(display);
    return found;
}

// Runs xclip from an argument vector with its output in a file; the toolkit keeps serving the
// clipboard meanwhile. False when it could not run, failed or took longer than 10 seconds.
bool ReadClipboardPng(const std::string& outPath)
{
    RV_ProcessOptions options;
    options.searchPath = true;
    options.output = RV_ProcessOutput::File(outPath);
    options.errors.kind = RV_ProcessOutput::kInherit;
    RV_Process xclip;
    if (!xclip.Start({"xclip", "-selection", "clipboard", "-t", "image/png", "-o"}, options))
        return false;
    return xclip.Wait(10, [] { gWx->Flush(); }).Succeeded();
}

rgb_color Pixel(const RV_BaseImage& image, int x, int y)
{
    const uint8_t* p = image.PixelPtr(x, y);
    return rgb_color{p[1], p[2], p[3], p[0]};
}

class RenderWndWxTest : public AppWindowWxFixture {
protected:
    // Clicks the window's "Save As..." pop-up and then its item with the code, as a user does: the
    // press inside the open menu makes the release choose at once, whatever its first half second.
    testing::AssertionResult ChooseFromSaveMenu(RenderWnd* wnd, int code)
    {
        RV_PopupMenu* popup = wnd->Layer()->SaveMenu();
        RV_Menu* menu = popup->Menu();
        if (!popup->IsEnabled() || menu->IsShown())
            return testing::AssertionFailure() << "the pop-up is disabled or already open";
        const RV_Point button = ScreenCentre(wnd, wnd->Layer(), popup, popup->Bounds());
        fInput.MouseMove(button.x, button.y);
        Settle(0.1);
        fInput.MouseClick();
        if (!RunUntil([&] { return menu->IsShown(); }, 5))
            return testing::AssertionFailure() << "the click did not open the menu";
        // Blinking: the click's release came after the menu's first half second and chose.
        if (menu->BlinkCount() >= 0)
            return testing::AssertionFailure() << "the opening click chose an item";
        int index = -1;
        for (int i = 0; i < menu->CountItems() && index < 0; ++i) {
            if (menu->ItemMessage(i) == code)
                index = i;
        }
        if (index < 0)
            return testing::AssertionFailure() << "no item " << code;
        const RV_Rect content = wnd->GlobalContent();
        const RV_Rect frame = menu->Frame();
        const RV_Rect r = menu->ItemRect(index);
        fInput.MouseMove(content.left + frame.left + (r.left + r.right) / 2,
                         content.top + frame.top + (r.top + r.bottom) / 2);
        if (!RunUntil([&] { return menu->Highlighted() == index; }, 5))
            return testing::AssertionFailure() << "the pointer did not highlight item " << code;
        fInput.MouseClick();
        // The chosen item blinks, then the menu closes and its code goes to the window.
        if (!RunUntil([&] { return !menu->IsShown(); }, 5))
            return testing::AssertionFailure() << "the menu stayed open after the click on " << code;
        return testing::AssertionSuccess();
    }
    // Chooses the format in the pop-up and answers the save dialog with path.
    testing::AssertionResult SaveThroughDialog(RenderWnd* wnd, int format, const std::string& path)
    {
        FileDialogTyper typer(path, 'a');
        const testing::AssertionResult chosen = ChooseFromSaveMenu(wnd, RenderWnd::kSaveBase + format);
        if (!chosen)
            return chosen;
        if (!RunUntil([&] { return typer.Answered() && access(path.c_str(), F_OK) == 0; }, 20))
            return testing::AssertionFailure() << "the save dialog did not write " << path;
        return testing::AssertionSuccess();
    }

    wxUIActionSimulator fInput;
};

}  // namespace

TEST_F(RenderWndWxTest, CtrlRRendersAndSavesCopiesAndClosesOnEscape)
{
    const std::string scene = fFolder.File("scene.vlmr");
    std::ofstream(scene, std::ios::binary) << velmoratest::SceneText(64, 48, 1, 3);
    QuroWnd* main = OpenWindow();
    main->OnFileOpen(scene.c_str());
    Settle(0.5);
    ASSERT_NE(main->Doc(), nullptr);
    main->Doc()->SetCurFrame(2);  // the square in the middle, the corners empty
    const rgb_color back = main->Doc()->BackCol();

    const RV_Point inside = ScreenPoint(RV_Point(200, 300));
    fInput.MouseMove(inside.x, inside.y);
    Settle(0.2);
    // Escape right behind Ctrl+R arrives while the window renders modally: ignored.
    fInput.Char('r', wxMOD_CONTROL);
    fInput.Char(WXK_ESCAPE);
    RenderWnd* wnd = nullptr;
    ASSERT_TRUE(RunUntil(
        [&] {
            wnd = dynamic_cast<RenderWnd*>(RV_Wnd::FrontWindow());
            return wnd && wnd->IsDone() && NamedWindowShown("Render...done!");
        },
        30));
    const uint64_t serial = wnd->Serial();
    EXPECT_TRUE(wnd->IsFullRender());

    const std::string png = fFolder.File("shot.png");
    ASSERT_TRUE(SaveThroughDialog(wnd, RV_ImageIo::Format_PNG, png));
    Settle(0.2);
    RV_BaseImage image;
    ASSERT_EQ(RV_ImageIo::LoadImage(png.c_str(), &image, 0, false), 0);
    EXPECT_EQ(image.Width(), 64);
    EXPECT_EQ(Pixel(image, 0, 0).a, 0);

    const std::string bmp = fFolder.File("shot.bmp");
    ASSERT_EQ(RV_Wnd::FromSerial(serial), wnd);
    ASSERT_TRUE(SaveThroughDialog(wnd, RV_ImageIo::Format_BMP, bmp));
    Settle(0.2);
    ASSERT_EQ(RV_ImageIo::LoadImage(bmp.c_str(), &image, 0, false), 0);
    rgb_color corner = Pixel(image, 0, 0);
    EXPECT_EQ(corner.r, back.r);
    EXPECT_EQ(corner.g, back.g);
    EXPECT_EQ(corner.b, back.b);

    ASSERT_EQ(RV_Wnd::FromSerial(serial), wnd);
    ASSERT_TRUE(ChooseFromSaveMenu(wnd, RenderWnd::kCopy));
    Settle(0.2);
    const std::string copied = fFolder.File("clip.png");
    if (!ReadClipboardPng(copied)) {
        ADD_FAILURE() << "xclip gave no image/png (is xclip installed?)";
    } else {
        ASSERT_EQ(RV_ImageIo::LoadImage(copied.c_str(), &image, 0, false), 0);
        EXPECT_EQ(image.Width(), 64);
        corner = Pixel(image, 0, 0);
        EXPECT_EQ(corner.r, back.r);
        EXPECT_EQ(corner.g, back.g);
        EXPECT_EQ(corner.b, back.b);
        EXPECT_EQ(corner.a, 255);
    }

    // After the render Escape closes the window.
    ASSERT_EQ(RV_Wnd::FromSerial(serial), wnd);
    wnd->SetFocus();
    Settle(0.3);
    fInput.Char(WXK_ESCAPE);
    EXPECT_TRUE(RunUntil([&] { return RV_Wnd::FromSerial(serial) == nullptr; }, 10));
}

// Save in the render window suggests the document's name with the chosen format's extension, in
// the document's folder: Return alone writes scene.png, then scene.bmp, each with its format's bytes.
TEST_F(RenderWndWxTest, SaveSuggestsTheDocumentsNameWithTheFormatsExtension)
{
    const std::string scene = fFolder.File("scene.vlmr");
    std::ofstream(scene, std::ios::binary) << velmoratest::SceneText(64, 48, 1, 3);
    QuroWnd* main = OpenWindow();
    main->OnFileOpen(scene.c_str());
    Settle(0.5);
    ASSERT_NE(main->Doc(), nullptr);
    const RV_Point inside = ScreenPoint(RV_Point(200, 300));
    fInput.MouseMove(inside.x, inside.y);
    Settle(0.2);
    fInput.Char('r', wxMOD_CONTROL);
    RenderWnd* wnd = nullptr;
    ASSERT_TRUE(RunUntil(
        [&] {
            wnd = dynamic_cast<RenderWnd*>(RV_Wnd::FrontWindow());
            return wnd && wnd->IsDone() && NamedWindowShown("Render...done!");
        },
        30));
    const uint64_t serial = wnd->Serial();
    const struct {
        int format;
        const char* name;
        std::string signature;  // the file's first bytes
    } saves[] = {
        {RV_ImageIo::Format_PNG, "scene.png", "\x89PNG\r\n"},
        {RV_ImageIo::Format_BMP, "scene.bmp", "BM"},
    };
    for (const auto& save : saves) {
        SCOPED_TRACE(save.name);
        ASSERT_EQ(RV_Wnd::FromSerial(serial), wnd);
        const std::string written = fFolder.File(save.name);
        FileDialogTyper typer(written, WXK_RETURN);  // Return alone: the name the dialog suggests
        ASSERT_TRUE(ChooseFromSaveMenu(wnd, RenderWnd::kSaveBase + save.format));
        EXPECT_TRUE(RunUntil([&] { return typer.Answered() && access(written.c_str(), F_OK) == 0; }, 20))
            << "the dialog suggested " << typer.SuggestedName() << " in " << typer.Folder();
        EXPECT_EQ(typer.SuggestedName(), save.name);
        std::error_code error;
        EXPECT_TRUE(std::filesystem::equivalent(typer.Folder(), fFolder.File(""), error))
            << "the dialog opened in " << typer.Folder();
        Settle(0.2);
        std::ifstream in(written, std::ios::binary);
        std::string start(save.signature.size(), '\0');
        in.read(start.data(), static_cast<std::streamsize>(start.size()));
        EXPECT_EQ(start, save.signature);
    }
    EXPECT_NE(access(fFolder.File("Untitled.png").c_str(), F_OK), 0);
    wnd->CloseWindow();
    Settle(0.3);
}

// The render window's Save keeps a typed extension only when it is the chosen format's; any other
// name gets the format's extension added, and the bytes are the chosen format's as ImageMagick
// reads them. A file of the typed name stays as it was, unasked about.
TEST_F(RenderWndWxTest, SaveAddsTheChosenFormatsExtensionToAnyOtherTypedOne)
{
    if (!testtools::HaveTool("identify"))
        GTEST_SKIP() << "ImageMagick's identify is not installed (tools/install-deps installs it)";
    const std::string scene = fFolder.File("scene.vlmr");
    std::ofstream(scene, std::ios::binary) << velmoratest::SceneText(64, 48, 1, 3);
    const std::string typedBefore = fFolder.File("still2.jpg");
    std::ofstream(typedBefore, std::ios::binary) << "an older file of the typed name";
    QuroWnd* main = OpenWindow();
    main->OnFileOpen(scene.c_str());
    Settle(0.5);
    ASSERT_NE(main->Doc(), nullptr);
    const RV_Point inside = ScreenPoint(RV_Point(200, 300));
    fInput.MouseMove(inside.x, inside.y);
    Settle(0.2);
    fInput.Char('r', wxMOD_CONTROL);
    RenderWnd* wnd = nullptr;
    ASSERT_TRUE(RunUntil(
        [&] {
            wnd = dynamic_cast<RenderWnd*>(RV_Wnd::FrontWindow());
            return wnd && wnd->IsDone() && NamedWindowShown("Render...done!");
        },
        30));
    const uint64_t serial = wnd->Serial();
    const struct {
        int format;
        const char* typed;
        const char* written;
        const char* bytes;  // identify's name of the format
    } rows[] = {
        {RV_ImageIo::Format_PNG, "still2.jpg", "still2.jpg.png", "PNG"},
        {RV_ImageIo::Format_PNG, "still3.png", "still3.png", "PNG"},
        {RV_ImageIo::Format_PNG, "Still4.PNG", "Still4.PNG", "PNG"},
        {RV_ImageIo::Format_JPEG, "pic.png", "pic.png.jpg", "JPEG"},
        {RV_ImageIo::Format_JPEG, "pic.jpeg", "pic.jpeg", "JPEG"},
        {RV_ImageIo::Format_BMP, "flat", "flat.bmp", "BMP3"},
        {RV_ImageIo::Format_BMP, "flat.v2", "flat.v2.bmp", "BMP3"},
    };
    ToolkitAlertAnswer noQuestion("Cancel");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        ASSERT_EQ(RV_Wnd::FromSerial(serial), wnd);
        const std::string written = fFolder.File(row.written);
        {
            FileDialogTyper typer(fFolder.File(row.typed), 'a');
            ASSERT_TRUE(ChooseFromSaveMenu(wnd, RenderWnd::kSaveBase + row.format));
            EXPECT_TRUE(RunUntil([&] { return typer.Answered() && access(written.c_str(), F_OK) == 0; }, 20))
                << "nothing was written as " << written;
        }
        Settle(0.3);
        const testtools::ToolResult identify = testtools::RunTool({"identify", "-format", "%m", written});
        EXPECT_EQ(identify.status, 0) << identify.out;
        EXPECT_EQ(identify.out, row.bytes);
    }
    EXPECT_TRUE(noQuestion.Lines().empty()) << noQuestion.Lines().size() << " questions asked";
    std::ifstream older(typedBefore, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(older), {}), "an older file of the typed name");
    ASSERT_EQ(RV_Wnd::FromSerial(serial), wnd);
    wnd->CloseWindow();
}

// Batch Export on the saved document: its row shows, Start clicked with the pointer writes the
// frames beside it, the row leaves the list and the button is "Start" again, disabled.
TEST_F(RenderWndWxTest, BatchExportOfTheSavedDocumentWritesItsFramesBesideIt)
{
    const std::string scene = fFolder.File("A.vlmr");
    std::ofstream(scene, std::ios::binary) << velmoratest::SceneText(64, 48, 1, 3);
    QuroWnd* main = OpenWindow();
    main->OnFileOpen(scene.c_str());
    Settle(0.5);
    ASSERT_NE(main->Doc(), nullptr);
    main->SendMessage(kBatchExportMsg);
    Settle(0.5);
    BatchWnd* batch = nullptr;
    for (uint64_t s = fSerial; s < fSerial + 400 && !batch; ++s)
        batch = dynamic_cast<BatchWnd*>(RV_Wnd::FromSerial(s));
    ASSERT_NE(batch, nullptr);
    const uint64_t serial = batch->Serial();
    ASSERT_EQ(batch->List()->CountItems(), 1);
    EXPECT_STREQ(batch->List()->GetItem(0), "A.vlmr");
    batch->SendMessage(BatchWnd::kFormatBase + RV_ImageIo::Format_PNG);
    Settle(0.2);

    RV_Button* start = batch->StartButton();
    RV_Rect r = start->Bounds();
    start->ViewToLayer(r);
    const RV_Rect content = batch->GlobalContent();
    RV_Layer* layer = batch->LayerAt(0);
    wxUIActionSimulator input;
    input.MouseMove(content.left + layer->Frame().left + (r.left + r.right) / 2,
                    content.top + layer->Frame().top + (r.top + r.bottom) / 2);
    Settle(0.2);
    input.MouseClick();
    const auto written = [&] {
        for (const char* name : {"A00001.png", "A00002.png", "A00003.png"}) {
            if (access(fFolder.File(name).c_str(), F_OK) != 0)
                return false;
        }
        return true;
    };
    ASSERT_TRUE(RunUntil(
        [&] {
            return RV_Wnd::FromSerial(serial) == batch && batch->IsWorkerDone() &&
                   batch->CountEntries() == 0 && written();
        },
        60));
    Settle(0.6);
    EXPECT_EQ(batch->List()->CountItems(), 0);
    EXPECT_STREQ(static_cast<const char*>(start->Label()), "Start");
    EXPECT_FALSE(start->IsEnabled());
    RV_BaseImage image;
    ASSERT_EQ(RV_ImageIo::LoadImage(fFolder.File("A00002.png").c_str(), &image, 0, false), 0);
    EXPECT_EQ(image.Width(), 64);
    EXPECT_EQ(image.Height(), 48);
    batch->CloseWindow();
}
