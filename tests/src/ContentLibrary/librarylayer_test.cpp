// The native library browser on the headless backend: the listing rules and the order, the icons
// and their blur, the shipped pictures, the zoom steps, the path bar and the parent command, clicks
// and double clicks and what they send to the main window.
#include "src/ContentLibrary/librarylayer.h"

#include "lib_quro/qurodoc.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_scrollingview.h"
#include "rv_widgets/rv_shortbutton.h"
#include "src/ContentLibrary/folderview.h"
#include "src/quro_messagecodes.h"
#include "tests/src/ContentLibrary/librarywnd_fixture.h"

#include <vector>

class LibraryLayerTest : public LibraryWndTest {
protected:
    void SetUp() override
    {
        LibraryWndTest::SetUp();
        QuroGlobals::UseKorvuLibrary = false;
        fLibrary = static_cast<const char*>(Quro::QuroApp()->LibraryFolder());
    }

    // The native window through the main window's toggle.
    LibraryWnd* OpenBrowser()
    {
        if (!fMain)
            fMain = OpenWindow();
        fMain->SendMessage(kLibraryWindowMsg);
        auto* wnd = dynamic_cast<LibraryWnd*>(fMain->LibraryWindow());
        EXPECT_NE(wnd, nullptr);
        fBackend.RunPending();
        return wnd;
    }

    static FolderView* Browser(LibraryWnd* wnd) { return wnd->NativeLayer()->Browser(); }

    static std::vector<std::string> Names(FolderView* view)
    {
        std::vector<std::string> names;
        for (int i = 0; i < view->CountEntries(); ++i)
            names.push_back(static_cast<const char*>(view->EntryAt(i)->fPath.Name()));
        return names;
    }

    // The centre of entry index's icon, in window coordinates.
    static RV_Point IconCentre(FolderView* view, int index)
    {
        const RV_Point cell = view->CellSize();
        RV_Point p(8 + (index % view->Columns()) * cell.x + cell.x / 2,
                   8 + (index / view->Columns()) * cell.y + view->IconSize() / 2);
        view->ViewToWnd(p);
        return p;
    }

    void Press(LibraryWnd* wnd, RV_Point where)
    {
        fBackend.MouseDown(wnd, where);
        fBackend.MouseUp(wnd, where);
    }

    // How many pixels of the layer's rectangle (window coordinates) pass the test.
    template <typename Test>
    static int CountPixels(RV_Layer* layer, RV_Rect area, Test test)
    {
        int count = 0;
        for (int y = area.top; y <= area.bottom; ++y) {
            for (int x = area.left; x <= area.right; ++x)
                count += test(LayerPixel(layer, x, y)) ? 1 : 0;
        }
        return count;
    }

    std::vector<int> MainCodes() const
    {
        std::vector<int> codes;
        for (const auto& seen : fMain->fSeen)
            codes.push_back(seen.first);
        return codes;
    }

    std::string fLibrary;
    TestQuroWnd* fMain = nullptr;
};

TEST_F(LibraryLayerTest, TheToggleOpensTheNativeBrowserWithItsPathBar)
{
    LibraryWnd* wnd = OpenBrowser();
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(wnd->WindowType(), 5u);
    EXPECT_EQ(wnd->WebLayer(), nullptr);
    ASSERT_NE(wnd->NativeLayer(), nullptr);
    EXPECT_EQ(Browser(wnd)->RootFolder(), fLibrary.c_str());
    EXPECT_EQ(Browser(wnd)->CurrentFolder(), fLibrary.c_str());
    // The root's path bar is one button, the library folder's name.
    EXPECT_EQ(wnd->BreadcrumbCount(), 1);
    RV_LayoutView* bar = wnd->NativeLayer()->PathBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->CountChildren(), 1);
    EXPECT_STREQ(static_cast<RV_ShortButton*>(bar->GetChild(0))->Label(), "Library");
    // The zoom buttons sit at the top right, the grid below the path bar.
    RV_LayoutView* zoom = wnd->NativeLayer()->ZoomBar();
    EXPECT_EQ(zoom->Frame().right, 399);
    EXPECT_EQ(zoom->Frame().top, 0);
    EXPECT_EQ(wnd->NativeLayer()->Scroller()->Frame().top, RV_ShortButton::WidgetHeight());
    fMain->SendMessage(kLibraryWindowMsg);
    EXPECT_EQ(fMain->LibraryWindow(), nullptr);
}

TEST_F(LibraryLayerTest, TheListingHidesThumbnailsAndTexturesAndSortsCaseBlind)
{
    for (const char* folder : {"b", "A", "c", "textures", "My.Folder"})
        fs::create_directories(fLibrary + "/" + folder);
    std::ofstream(fLibrary + "/Dance.vlmr") << "document";
    ASSERT_TRUE(WritePng(fLibrary + "/Dance.png", 64, 64, {0, 0, 255, 255}));
    ASSERT_TRUE(WritePng(fLibrary + "/lone.png", 16, 16, {255, 0, 0, 255}));
    std::ofstream(fLibrary + "/notes.txt") << "text";
    std::ofstream(fLibrary + "/README") << "a file without an extension";
    LibraryWnd* wnd = OpenBrowser();
    FolderView* view = Browser(wnd);
    EXPECT_EQ(Names(view), (std::vector<std::string>{"A", "b", "c", "Dance.vlmr", "lone.png"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(view->EntryAt(i)->fFolder) << i;
    // The document is drawn with its thumbnail.
    FileEntry* dance = view->EntryAt(3);
    ASSERT_NE(dance->fIcon, nullptr);
    EXPECT_EQ(dance->fIcon, dance->fOwnImage.Image());
    const RV_Point centre = IconCentre(view, 3);
    EXPECT_TRUE(SameRGB(LayerPixel(wnd->NativeLayer(), centre.x, centre.y), {0, 0, 255, 255}));
    const RV_Point lone = IconCentre(view, 4);
    EXPECT_TRUE(SameRGB(LayerPixel(wnd->NativeLayer(), lone.x, lone.y), {255, 0, 0, 255}));
    // The current folder was stored.
    const char* stored = "";
    ASSERT_TRUE(fApp->Prefs()->Get("LibraryCurrentFolder", &stored));
    EXPECT_EQ(std::string(stored), fLibrary);
}

TEST_F(LibraryLayerTest, LargeIconsShrinkWithABlurScaledToTheirSize)
{
    struct Case {
        int side;
        int radius;
        int width;
    };
    const Case cases[] = {{256, 3, 64}, {128, 1, 64}, {80, 0, 64}, {64, 0, 64}, {40, 0, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        EXPECT_EQ(FileEntry::BlurRadius(64, c.side, c.side), c.radius);
        const std::string stem = fFolder.File("icon" + std::to_string(c.side));
        std::ofstream(stem + ".vlmr") << "document";
        ASSERT_TRUE(WritePng(stem + ".png", c.side, c.side / 2, {10, 20, 30, 255}));
        FileEntry entry;
        entry.fPath = (stem + ".vlmr").c_str();
        entry.BuildIcon(64);
        ASSERT_NE(entry.fIcon, nullptr);
        EXPECT_EQ(entry.fIcon->width, c.width);
        EXPECT_EQ(entry.fIcon->height, c.width / 2);
    }
    // Wide and tall shapes, and sizes below the icon size that a shared picture is blurred at.
    EXPECT_EQ(FileEntry::BlurRadius(32, 96, 48), 2);
    EXPECT_EQ(FileEntry::BlurRadius(48, 10, 120), 2);  // 1 / 0.4 = 2.5 rounds up
    EXPECT_EQ(FileEntry::BlurRadius(128, 128, 128), 0);
}

// The pictures in the build's resource folder, which the application loads, rather than the
// fixture's stand-ins: opening the browser announces none missing, and each draws.
TEST_F(LibraryLayerTest, TheShippedPicturesDrawWithoutAMissingImageAlert)
{
    fBackend.SetExecutablePath("");  // the test program's own: <build>/bin, beside <build>/share/velmora
    fs::create_directories(fLibrary + "/Props");
    std::ofstream(fLibrary + "/Hero.vlmr") << "document";
    WriteWav(fLibrary + "/Wind.wav", 400);
    LibraryWnd* wnd = OpenBrowser();
    FolderView* view = Browser(wnd);
    ASSERT_EQ(Names(view), (std::vector<std::string>{"Hero.vlmr", "Props", "Wind.wav"}));
    for (const auto& alert : fBackend.Alerts())
        EXPECT_FALSE(alert.lines[1] == "Missing resource image!") << static_cast<const char*>(alert.lines[2]);

    // The icons come at the largest icon size, so they only ever shrink; the buttons' faces at the
    // size of the other image buttons.
    struct Picture {
        const char* name;
        int width;
        int height;
    };
    const Picture pictures[] = {{"FolderIcon", 128, 128},
                                {"DocumentIcon", 128, 128},
                                {"AudioIcon", 128, 128},
                                {"zoom_out", 20, 18},
                                {"zoom_in", 20, 18}};
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.name);
        const RV_image* image = fApp->ResourceImage(p.name);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, p.width);
        EXPECT_EQ(image->height, p.height);
        EXPECT_EQ(image->depth, 32);
    }

    // Each entry's icon, shrunk to the default 64, covers a good part of its square in the grid and
    // its centre.
    RV_Layer* layer = wnd->NativeLayer();
    const int size = view->IconSize();
    ASSERT_EQ(size, 64);
    const auto notBackground = [](rgb_color c) { return !SameRGB(c, RV_ColorOps::WindowBackground); };
    for (int i = 0; i < view->CountEntries(); ++i) {
        SCOPED_TRACE(Names(view)[i]);
        const FileEntry* entry = view->EntryAt(i);
        ASSERT_NE(entry->fIcon, nullptr);
        EXPECT_EQ(entry->fIcon->width, size);
        EXPECT_EQ(entry->fIcon->height, size);
        const RV_Point centre = IconCentre(view, i);
        EXPECT_TRUE(notBackground(LayerPixel(layer, centre.x, centre.y)));
        const RV_Rect square(centre.x - size / 2, centre.y - size / 2, centre.x + size / 2 - 1,
                             centre.y + size / 2 - 1);
        EXPECT_GT(CountPixels(layer, square, notBackground), size * size / 5);
    }

    // The zoom buttons show a dark magnifier on their face; zoom in's "+" has more ink than the "-".
    RV_LayoutView* zoom = wnd->NativeLayer()->ZoomBar();
    ASSERT_NE(zoom, nullptr);
    ASSERT_EQ(zoom->CountChildren(), 2);
    int ink[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        RV_Rect face = zoom->GetChild(i)->Bounds();
        face.InsetBy(2, 2);
        zoom->GetChild(i)->ViewToWnd(face);
        ink[i] = CountPixels(layer, face, [](rgb_color c) { return c.r + c.g + c.b < 3 * 100; });
    }
    EXPECT_GT(ink[0], 20);
    EXPECT_GT(ink[1], ink[0]);
}

TEST_F(LibraryLayerTest, ZoomStepsFollowTheTableAndAreStored)
{
    struct Case {
        int size;
        int out;
        int in;
    };
    const Case cases[] = {{32, 32, 48},  {48, 32, 64},   {64, 48, 96},
                          {96, 64, 128}, {128, 96, 128}, {50, 64, 64}};
    for (const Case& c : cases) {
        EXPECT_EQ(FolderView::ZoomOut(c.size), c.out) << c.size;
        EXPECT_EQ(FolderView::ZoomIn(c.size), c.in) << c.size;
    }
    fApp->Prefs()->Set("LibraryIconSize", 48);
    LibraryWnd* wnd = OpenBrowser();
    FolderView* view = Browser(wnd);
    EXPECT_EQ(view->IconSize(), 48);
    wnd->SendMessage(9304);
    EXPECT_EQ(view->IconSize(), 64);
    wnd->SendMessage(9304);
    EXPECT_EQ(view->IconSize(), 96);
    int stored = 0;
    ASSERT_TRUE(fApp->Prefs()->Get("LibraryIconSize", &stored));
    EXPECT_EQ(stored, 96);
    // Cells are the icon size plus 8 (at least 96) wide, and hold a line of text below.
    EXPECT_EQ(view->CellSize().x, 104);
    EXPECT_EQ(view->CellSize().y, 96 + RV_App::gRegularFont->LineToLineHeight() + 8);
    wnd->SendMessage(9303);
    wnd->SendMessage(9303);
    wnd->SendMessage(9303);
    wnd->SendMessage(9303);
    EXPECT_EQ(view->IconSize(), 32);
    EXPECT_EQ(view->CellSize().x, 96);
}

TEST_F(LibraryLayerTest, ThePathBarAndTheParentCommandStayInsideTheLibrary)
{
    fs::create_directories(fLibrary + "/Props/Trees");
    LibraryWnd* wnd = OpenBrowser();
    FolderView* view = Browser(wnd);
    wnd->SendMessage(9302);  // at the root: nothing
    EXPECT_EQ(view->CurrentFolder(), fLibrary.c_str());
    view->SetCurrentFolder((fLibrary + "/Props/Trees").c_str());
    EXPECT_EQ(wnd->BreadcrumbCount(), 3);
    RV_LayoutView* bar = wnd->NativeLayer()->PathBar();
    ASSERT_EQ(bar->CountChildren(), 3);
    EXPECT_STREQ(static_cast<RV_ShortButton*>(bar->GetChild(2))->Label(), "Trees");
    wnd->SendMessage(9352);  // the folder shown: nothing
    EXPECT_EQ(view->CurrentFolder(), (fLibrary + "/Props/Trees").c_str());
    wnd->SendMessage(9350);
    EXPECT_EQ(view->CurrentFolder(), fLibrary.c_str());
    EXPECT_EQ(wnd->BreadcrumbCount(), 1);
    view->SetCurrentFolder((fLibrary + "/Props/Trees").c_str());
    wnd->SendMessage(9302);
    EXPECT_EQ(view->CurrentFolder(), (fLibrary + "/Props").c_str());
    wnd->SendMessage(9302);
    wnd->SendMessage(9302);
    EXPECT_EQ(view->CurrentFolder(), fLibrary.c_str());
}

TEST_F(LibraryLayerTest, AStoredFolderOutsideTheLibraryStartsAtTheRoot)
{
    fs::create_directories(fLibrary + "/Props");
    struct Case {
        std::string stored;
        std::string start;
    };
    const Case cases[] = {{fFolder.File("elsewhere"), fLibrary}, {fLibrary + "/Props", fLibrary + "/Props"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        fApp->Prefs()->Set("LibraryCurrentFolder", c.stored.c_str());
        LibraryWnd* wnd = OpenBrowser();
        EXPECT_EQ(Browser(wnd)->CurrentFolder(), c.start.c_str());
        fMain->SendMessage(kLibraryWindowMsg);
    }
}

TEST_F(LibraryLayerTest, PressesLessThanHalfASecondApartMakeADoubleClick)
{
    fs::create_directories(fLibrary + "/Props");
    LibraryWnd* wnd = OpenBrowser();
    FolderView* view = Browser(wnd);
    ASSERT_EQ(view->CountEntries(), 1);
    const RV_Point props = IconCentre(view, 0);
    Press(wnd, props);
    EXPECT_TRUE(view->EntryAt(0)->fSelected);
    EXPECT_EQ(view->LastClicked(), 0);
    fBackend.AdvanceClock(0.6);
    Press(wnd, props);
    EXPECT_EQ(view->CurrentFolder(), fLibrary.c_str());
    fBackend.AdvanceClock(0.3);
    Press(wnd, props);
    EXPECT_EQ(view->CurrentFolder(), (fLibrary + "/Props").c_str());
    // The margin right of the last column selects nothing.
    wnd->SendMessage(9302);
    RV_Point margin(8 + view->Columns() * view->CellSize().x + 2, 20);
    view->ViewToWnd(margin);
    Press(wnd, margin);
    EXPECT_EQ(view->LastClicked(), -1);
    EXPECT_FALSE(view->EntryAt(0)->fSelected);
    EXPECT_EQ(view->PointToEntry(RV_Point(7, 20)), -1);
    EXPECT_EQ(view->PointToEntry(RV_Point(8, 8)), 0);
}

TEST_F(LibraryLayerTest, ADoubleClickHandsTheFileToTheMainWindow)
{
    ASSERT_TRUE(WritePng(fLibrary + "/Sky.png", 16, 16, {0, 0, 255, 255}));
    WriteWav(fLibrary + "/Wind.wav", 400);
    struct Case {
        const char* name;
        bool document;
        int code;
    };
    const Case cases[] = {
        {"Hero.vlmr", true, 3126}, {"Hero.vlmr", false, 3111}, {"Sky.png", true, 3127},
        {"Sky.png", false, 3127},  {"Wind.wav", false, 3132},
    };
    // A real document, so that the main window opens and imports it without complaint.
    fMain = OpenWindow();
    fMain->OnFileNew();
    ASSERT_NE(fMain->Doc(), nullptr);
    // Saved outside and copied in: a save never writes into the library.
    const std::string saved = fFolder.File("Hero.vlmr");
    fMain->Doc()->SetPath(saved.c_str());
    fMain->OnFileSave();
    ASSERT_TRUE(fs::exists(saved));
    fs::copy_file(saved, fLibrary + "/Hero.vlmr");
    LibraryWnd* wnd = OpenBrowser();
    FolderView* view = Browser(wnd);
    ASSERT_EQ(Names(view), (std::vector<std::string>{"Hero.vlmr", "Sky.png", "Wind.wav"}));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.document ? " with a document" : ""));
        if (c.document && !fMain->Doc())
            fMain->OnFileNew();
        if (!c.document && fMain->Doc()) {
            fMain->Doc()->SetDirty(false);  // no question about saving the import
            fMain->OnFileClose();
        }
        ASSERT_EQ(fMain->Doc() != nullptr, c.document);
        int index = 0;
        while (index < view->CountEntries() && !(view->EntryAt(index)->fPath.Name() == c.name))
            ++index;
        fBackend.AdvanceClock(1.0);
        fMain->fSeen.clear();
        const RV_Point at = IconCentre(view, index);
        Press(wnd, at);
        fBackend.AdvanceClock(0.2);
        Press(wnd, at);
        // Every press stops the main window's playback first; what the command does follows.
        std::vector<int> codes = MainCodes();
        ASSERT_GE(codes.size(), 3u);
        codes.resize(3);
        EXPECT_EQ(codes, (std::vector<int>{1103, 1103, c.code}));
        EXPECT_EQ(fMain->fSeen[2].second, fLibrary + "/" + c.name);
    }
}
