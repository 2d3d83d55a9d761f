// The main window's File commands through the toolkit (run under xvfb-run): Ctrl+S on a new
// document asks for a name in the desktop's Save As dialog and writes the file there; Ctrl+O asks
// for it in the Open dialog, opens it again and lists it first under Open Recent. File > Import >
// EPS File, chosen with the pointer, imports the typed file as a new vector layer the view shows.
#include "src/qurownd.h"

#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "rv_base/rv_baseimage.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_menubar.h"
#include "src/mainlayer.h"
#include "src/quroview.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

// Last: their Xlib macros would hide names of the headers above.
#include "tests/src/app_window_pointer_wx_fixture.h"
#include "tests/src/file_dialog_typer_wx.h"

// The toolkit comes from the environment app_window_wx_test.cpp installs for the whole program.

namespace {

bool FileExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

class QuroWndWxTest : public AppWindowWxFixture {
protected:
    // The pointer into the window's viewport, where the window takes the keys.
    void PointIntoWindow()
    {
        const RV_Point inside = ScreenPoint(RV_Point(200, 300));
        fInput.MouseMove(inside.x, inside.y);
        Settle(0.2);
    }

    wxUIActionSimulator fInput;
};

}  // namespace

TEST_F(QuroWndWxTest, CtrlSSavesANewDocumentAndCtrlOOpensItAgainFirstInOpenRecent)
{
    const std::string path = fFolder.File("saved.vlmr");
    QuroWnd* wnd = OpenWindow();
    wnd->OnFileNew();
    Settle(0.5);
    ASSERT_NE(wnd->Doc(), nullptr);
    ASSERT_FALSE(wnd->Doc()->HasPath());

    PointIntoWindow();
    {
        FileDialogTyper typer(path, 'a');  // Ctrl+A: the whole suggested name is replaced
        fInput.Char('s', wxMOD_CONTROL);
        ASSERT_TRUE(RunUntil([&] { return typer.Answered() && FileExists(path); }, 15));
        EXPECT_FALSE(typer.Cancelled());
        EXPECT_EQ(typer.Prompt(), "Save As");
    }
    Settle(0.3);
    ASSERT_NE(wnd->Doc(), nullptr);
    EXPECT_EQ(std::string(wnd->Doc()->Path()), path);
    EXPECT_FALSE(wnd->Doc()->IsDirty());
    EXPECT_EQ(wnd->Title(), "saved.vlmr - Velmora Pro");

    PointIntoWindow();
    bool closedForTheDialog = false;
    {
        // Ctrl+L: the dialog's location field, which takes a whole path.
        FileDialogTyper typer(path, 'l', [&] { closedForTheDialog = wnd->Doc() == nullptr; });
        fInput.Char('o', wxMOD_CONTROL);
        ASSERT_TRUE(RunUntil([&] { return typer.Answered() && wnd->Doc(); }, 15));
        EXPECT_FALSE(typer.Cancelled());
        EXPECT_EQ(typer.Prompt(), "Open");
    }
    Settle(0.3);
    EXPECT_TRUE(closedForTheDialog);
    ASSERT_NE(wnd->Doc(), nullptr);
    EXPECT_EQ(std::string(wnd->Doc()->Path()), path);
    EXPECT_EQ(wnd->Title(), "saved.vlmr - Velmora Pro");
    EXPECT_EQ(wnd->RecentFile(0), path.c_str());
    RV_Menu* recent = wnd->GetMainLayer()->RecentMenu();
    ASSERT_NE(recent, nullptr);
    EXPECT_STREQ(recent->ItemLabel(3300), "saved.vlmr");
}

namespace {

class FileImportWxTest : public AppWindowPointerWxFixture {
protected:
    // Pixels of the editing view darker than 64 on every colour channel.
    int DarkViewPixels()
    {
        return CountViewPixels([](const uint8_t* p) { return p[1] < 64 && p[2] < 64 && p[3] < 64; });
    }
};

}  // namespace

TEST_F(FileImportWxTest, AnEpsFileChosenFromTheImportMenuShowsAsANewLayer)
{
    const std::string eps = fFolder.File("blot.eps");
    std::ofstream(eps) << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 40 40\n"
                          "0 setgray\n10 10 m\n50 10 l\n50 50 l\n10 50 l\nf\n";
    QuroWnd* wnd = OpenWindow();
    if (!wnd->Doc())
        wnd->OnFileNew();
    Settle(0.5);
    QuroDoc* doc = wnd->Doc();
    ASSERT_NE(doc, nullptr);
    const int layers = doc->CountLayers();
    const int before = DarkViewPixels();
    ASSERT_GE(before, 0);

    const RV_Point item = OpenSubMenuFor(3130);
    {
        FileDialogTyper typer(eps, 'l');  // Ctrl+L: the location field, which takes a whole path
        ClickAt(item);
        ASSERT_TRUE(RunUntil([&] { return typer.Answered() && doc->CountLayers() == layers + 1; }, 15));
        EXPECT_FALSE(typer.Cancelled());
        EXPECT_EQ(typer.Prompt(), "Import");
    }
    Settle(0.5);
    auto* added = dynamic_cast<MeshLayer*>(doc->SelLayer());
    ASSERT_NE(added, nullptr);
    EXPECT_STREQ(added->Name(), "blot.eps");
    // The square fills the view's middle, at the document's height.
    const int after = DarkViewPixels();
    EXPECT_GT(after, before + 2000) << "before " << before << ", after " << after;
}
