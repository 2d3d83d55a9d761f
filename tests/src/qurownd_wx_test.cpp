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
        QuroView* view = fWnd->GetMainLayer()->CurView();
        RV_BaseImage shot;
        if (!view || !Screenshot(&shot))
            return -1;
        RV_Rect r = view->Bounds();
        view->ViewToWnd(r);
        int count = 0;
        for (int y = std::max(r.top, 0); y <= r.bottom && y < shot.Height(); ++y) {
            const uint8_t* row = shot.Bits() + static_cast<ptrdiff_t>(y) * shot.RowBytes();
            for (int x = std::max(r.left, 0); x <= r.right && x < shot.Width(); ++x) {
                const uint8_t* p = row + x * 4;
                if (p[1] < 64 && p[2] < 64 && p[3] < 64)
                    ++count;
            }
        }
        return count;
    }

    // The screen point of the item with the code in a sub-menu of the menu bar, opened as a user
    // does: a click on the menu's title, the pointer onto the sub-menu's item, then onto the item.
    RV_Point OpenSubMenuFor(int code)
    {
        RV_MenuBar* bar = fWnd->GetMainLayer()->GetMenuBar();
        for (int m = 0; bar && bar->Menu(m); ++m) {
            RV_Menu* menu = bar->Menu(m);
            for (int i = 0; i < menu->CountItems(); ++i) {
                RV_Menu* sub = menu->ItemSubMenu(i);
                if (!sub || !*sub->ItemLabel(code))
                    continue;
                RV_Rect title = bar->MenuRect(m);
                bar->ViewToWnd(title);
                ClickAt(
                    ScreenPoint(RV_Point((title.left + title.right) / 2, (title.top + title.bottom) / 2)));
                EXPECT_TRUE(RunUntil([&] { return menu->IsShown(); }, 5));
                Settle(0.7);  // the menu ignores releases during its first half second
                const RV_Rect item = menu->ItemRect(i);
                const RV_Rect frame = menu->Frame();
                const RV_Point over = ScreenPoint(RV_Point(frame.left + (item.left + item.right) / 2,
                                                           frame.top + (item.top + item.bottom) / 2));
                fInput.MouseMove(over.x, over.y);
                EXPECT_TRUE(RunUntil([&] { return sub->IsShown(); }, 5));
                Settle(0.3);
                EXPECT_TRUE(sub->IsEnabled(code));
                for (int k = 0; k < sub->CountItems(); ++k) {
                    if (sub->ItemMessage(k) != code)
                        continue;
                    const RV_Rect r = sub->ItemRect(k);
                    const RV_Rect f = sub->Frame();
                    // Along the item row first, so that the pointer does not cross other items.
                    const RV_Point target = ScreenPoint(
                        RV_Point(f.left + (r.left + r.right) / 2, f.top + (r.top + r.bottom) / 2));
                    const RV_Point entry =
                        ScreenPoint(RV_Point(f.left + 4, frame.top + (item.top + item.bottom) / 2));
                    fInput.MouseMove(entry.x, entry.y);
                    Settle(0.2);
                    return target;
                }
            }
        }
        ADD_FAILURE() << "no sub-menu holds " << code;
        return RV_Point(0, 0);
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
