// The web front end on a real X server (run under xvfb-run): a stored library state opens a folder,
// the page shows the item's red picture (read back from the screen), the label of a file named like
// HTML stays text, and a synthetic double click hands the document to the main window; after a first
// start, clicks on Characters and Props show the shipped items with their thumbnails; with openbox
// managing the windows, menu shortcuts typed in the focused page reach the menus while plain keys
// and the page's editing keys stay in it, and a key typed half a second after the palette's close
// reaches the main window.
#include "src/ContentLibrary/librarywnd.h"

#include "lib_quro/qurodoc.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_process.h"
#include "rv_platform/rv_app.h"
#include "src/quro_messagecodes.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <wx/toplevel.h>
#include <wx/webview.h>

// Last: their Xlib macros would hide names of the headers above.
#include "tests/src/ContentLibrary/librarywnd_wx_fixture.h"
#include "tests/src/window_manager_wx.h"
#include "tests/src/x_windows_wx.h"

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WxEnvironment(
    "src_contentlibrary_web_gui_tests", [] { RV_App::InitRVSystem(); }, [] { RV_App::ShutdownRVSystem(); }));

wxWebView* FindWebView(wxWindow* window)
{
    if (auto* view = dynamic_cast<wxWebView*>(window))
        return view;
    for (wxWindow* child : window->GetChildren()) {
        if (wxWebView* view = FindWebView(child))
            return view;
    }
    return nullptr;
}

wxWebView* AnyWebView()
{
    for (wxWindow* top : wxTopLevelWindows) {
        if (wxWebView* view = FindWebView(top))
            return view;
    }
    return nullptr;
}

// The page's answer to a script, "" when it cannot run.
std::string Ask(wxWebView* view, const char* script)
{
    wxString result;
    if (!view || !view->RunScript(script, &result))
        return "";
    return result.utf8_string();
}

// The web front end; the image loader reads the pictures the page is served.
class LibraryWebTest : public LibraryWndWxFixture {
protected:
    LibraryWebTest() : LibraryWndWxFixture(true) {}
    void SetUp() override
    {
        RV_ImageIo::InitImageLoader();
        LibraryWndWxFixture::SetUp();
    }
    void TearDown() override
    {
        LibraryWndWxFixture::TearDown();
        RV_ImageIo::ExitImageLoader();
    }
};

// The centre of the element a script expression finds, in page coordinates ("x y"), "" when none.
std::string CentreOfFound(wxWebView* view, const std::string& find)
{
    const std::string script =
        "(() => { const e = " + find +
        "; if (!e) return ''; const r = e.getBoundingClientRect();"
        " return Math.round(r.left + r.width / 2) + ' ' + Math.round(r.top + r.height / 2); })()";
    return Ask(view, script.c_str());
}

// The centre of the first element the selector finds whose text is the text, "" when none.
std::string CentreOf(wxWebView* view, const char* selector, const std::string& text)
{
    return CentreOfFound(view, std::string("Array.from(document.querySelectorAll('") + selector +
                                   "')).find(n => n.textContent.trim() === '" + text + "')");
}

// The most frequent strongly coloured pixel of a picture file; black when it has none.
rgb_color MainColour(const std::string& path)
{
    RV_BaseImage picture;
    std::map<uint32_t, int> counts;
    if (RV_ImageIo::LoadImage(path.c_str(), &picture, 0, false) == 0) {
        for (int y = 0; y < picture.Height(); ++y) {
            for (int x = 0; x < picture.Width(); ++x) {
                const uint8_t* p = picture.PixelPtr(x, y);
                if (std::max({p[1], p[2], p[3]}) - std::min({p[1], p[2], p[3]}) > 80)
                    ++counts[uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]];
            }
        }
    }
    uint32_t best = 0;
    int most = 0;
    for (const auto& [colour, count] : counts) {
        if (count > most) {
            most = count;
            best = colour;
        }
    }
    return rgb_color{uint8_t(best >> 16), uint8_t(best >> 8), uint8_t(best), 255};
}

}  // namespace

TEST_F(LibraryWebTest, StoredStateShowsTheFolderAndADoubleClickInsertsTheItem)
{
    const rgb_color red{255, 0, 0, 255};
    const std::string stage = fLibrary + "/Props/Stage";
    std::filesystem::create_directories(stage);
    {
        QuroDoc dance;
        dance.SetPath((stage + "/Dance.vlmr").c_str());
        ASSERT_EQ(dance.Save(QuroWnd::kSaveComment), 0);
    }
    ASSERT_TRUE(WritePng(stage + "/Dance.png", red));
    ASSERT_TRUE(WritePng(stage + "/<img src=x>.png", rgb_color{0, 0, 255, 255}));
    std::ofstream(std::string(RV_App::gApp->PrefsDir().Buffer()) + "/LibraryState.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<LibraryState tab=\"library\" category=\"props\" "
           "folder=\""
        << stage << "\"/>\n";

    // Insertion (1010) is recorded, not carried out.
    OpenMain({1010});
    fMain->SendMessage(kLibraryWindowMsg);
    auto* wnd = dynamic_cast<LibraryWnd*>(fMain->LibraryWindow());
    ASSERT_NE(wnd, nullptr);
    ASSERT_NE(wnd->WebLayer(), nullptr);

    // Within 20 s the page shows the red picture.
    const RV_Rect content = wnd->GlobalContent();
    const bool red_shown = RunUntil(
        [&] {
            RV_BaseImage screen;
            if (!ReadScreen(content, &screen))
                return false;
            int hits = 0;
            for (int y = 0; y < screen.Height(); ++y) {
                for (int x = 0; x < screen.Width(); ++x)
                    hits += NearRGB(screen.PixelPtr(x, y), red) ? 1 : 0;
            }
            return hits >= 32 * 32;
        },
        20);
    ASSERT_TRUE(red_shown);

    wxWebView* view = AnyWebView();
    ASSERT_NE(view, nullptr);
    // The HTML-like name is a label as text; no element was made of it and nothing asked for it.
    const std::string labels =
        Ask(view,
            "Array.from(document.querySelectorAll('#grid .label')).map(e => e.textContent).sort().join('|')");
    EXPECT_EQ(labels, "<img src=x>|Dance");
    EXPECT_EQ(Ask(view, "String(document.querySelectorAll('img[src=\"x\"]').length)"), "0");
    EXPECT_EQ(Ask(view,
                  "String(performance.getEntriesByType('resource').filter(e => "
                  "/\\/LOVGUI\\/x$/.test(e.name)).length)"),
              "0");

    // A double click on the Dance cell inserts the document.
    const std::string where =
        Ask(view,
            "(() => { const c = Array.from(document.querySelectorAll('#grid .item'))"
            ".find(e => (e.dataset.id || '').endsWith('/Dance.vlmr'));"
            " const r = c.getBoundingClientRect();"
            " return Math.round(r.left + r.width / 2) + ' ' + Math.round(r.top + r.height / 2); })()");
    int x = 0;
    int y = 0;
    ASSERT_EQ(std::sscanf(where.c_str(), "%d %d", &x, &y), 2) << where;
    fMain->fSeen.clear();
    fInput.MouseMove(content.left + x, content.top + y);
    Settle(0.3);
    fInput.MouseDblClick();
    const auto inserted = [this] {
        for (const auto& seen : fMain->fSeen) {
            if (seen.first == 1010)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(RunUntil(inserted, 10));
    for (const auto& seen : fMain->fSeen) {
        if (seen.first == 1010) {
            EXPECT_EQ(seen.second, stage + "/Dance.vlmr");
        }
    }
    fMain->SendMessage(kLibraryWindowMsg);
    EXPECT_EQ(fMain->LibraryWindow(), nullptr);
}

// The first start's library: a click on Characters lists its folder and shows its first folder,
// the man and the woman with their thumbnails on the screen; the same for Props and its four items.
TEST_F(LibraryWebTest, AFirstStartShowsTheShippedCharactersAndProps)
{
    fApp->InstallLibraryContent();  // as the start does before the window opens
    OpenMain({1010});
    fMain->SendMessage(kLibraryWindowMsg);
    auto* wnd = dynamic_cast<LibraryWnd*>(fMain->LibraryWindow());
    ASSERT_NE(wnd, nullptr);
    const RV_Rect content = wnd->GlobalContent();
    wxWebView* view = nullptr;
    ASSERT_TRUE(RunUntil(
        [&] {
            view = AnyWebView();
            return Ask(view, "String(document.querySelectorAll('#categories .category').length)") == "8";
        },
        20));

    auto click = [&](const char* selector, const std::string& text) {
        std::string where;
        EXPECT_TRUE(RunUntil([&] { return !(where = CentreOf(view, selector, text)).empty(); }, 10)) << text;
        int x = 0, y = 0;
        ASSERT_EQ(std::sscanf(where.c_str(), "%d %d", &x, &y), 2) << text << ": " << where;
        fInput.MouseMove(content.left + x, content.top + y);
        Settle(0.2);
        fInput.MouseClick();
    };
    const char* labels =
        "Array.from(document.querySelectorAll('#grid .label')).map(e => e.textContent).sort().join('|')";
    const char* thumbnailsIn =
        "String(Array.from(document.querySelectorAll('#grid .item img'))"
        ".every(i => i.complete && i.naturalWidth === 160 && i.naturalHeight === 120))";
    struct Category {
        const char* label;
        const char* folder;
        const char* items;
        const char* shown;  // an item whose thumbnail's main colour is looked for on the screen
    } categories[] = {
        {"Characters", "Velmora People", "Man|Woman", "Man"},
        {"Props", "Velmora Props", "Ball|Crate|Flower|Tree", "Ball"},
    };
    for (const Category& c : categories) {
        // Opening the category shows its folder's items at once, not those of the category before.
        click("#categories .category", c.label);
        EXPECT_TRUE(RunUntil([&] { return Ask(view, labels) == c.items; }, 10))
            << c.label << ": " << Ask(view, labels);
        click("#tree .folder", c.folder);
        EXPECT_TRUE(RunUntil([&] { return Ask(view, labels) == c.items; }, 10)) << Ask(view, labels);
        EXPECT_TRUE(RunUntil([&] { return Ask(view, thumbnailsIn) == "true"; }, 10)) << c.label;
        Settle(0.5);

        // The item's cell on the screen shows its thumbnail's main colour.
        const std::string thumbnail = fLibrary + "/" +
                                      (std::string(c.label) == "Characters" ? "Characters/" : "Props/") +
                                      c.folder + "/" + c.shown + ".png";
        const rgb_color colour = MainColour(thumbnail);
        // The web view lays out and paints the decoded thumbnail when it gets to it: find the cell
        // and read the screen there until it shows, as a user would wait for it.
        int hits = 0;
        std::string cell;
        RunUntil(
            [&] {
                cell = CentreOf(view, "#grid .item", c.shown);
                int x = 0, y = 0;
                if (std::sscanf(cell.c_str(), "%d %d", &x, &y) != 2)
                    return false;
                RV_BaseImage screen;
                if (!ReadScreen(RV_Rect(content.left + x - 36, content.top + y - 50, content.left + x + 36,
                                        content.top + y + 20),
                                &screen))
                    return false;
                hits = 0;
                for (int sy = 0; sy < screen.Height(); ++sy) {
                    for (int sx = 0; sx < screen.Width(); ++sx)
                        hits += NearRGB(screen.PixelPtr(sx, sy), colour) ? 1 : 0;
                }
                return hits >= 20;
            },
            10);
        EXPECT_GE(hits, 20) << c.shown << " at " << cell << ": no pixel of its thumbnail's colour "
                            << int(colour.r) << " " << int(colour.g) << " " << int(colour.b);
    }
    fMain->SendMessage(kLibraryWindowMsg);
}

namespace {

RV_ProcessOptions FromPath()
{
    RV_ProcessOptions options;
    options.searchPath = true;
    return options;
}

}  // namespace

// The keyboard as a user meets it around the web palette, with openbox deciding where keys go.
// With the search field focused: a plain key types into it, Ctrl+A selects its text, Ctrl+E and
// Ctrl+S reach the main window's menus (the page took every key before). Then the palette's close
// right after a page request, and Ctrl+E typed by another program half a second later: it reaches
// the main window (the close once waited out the server's 2 s time-out with the palette still
// holding the keyboard, and the key was lost).
TEST_F(LibraryWebTest, MenuShortcutsLeaveTheFocusedPageAndAKeyAfterTheCloseReachesTheMainWindow)
{
    WindowManager windowManager;
    if (!windowManager.Running())
        GTEST_SKIP() << "no window manager: openbox is not installed (tools/install-deps installs it)";
    if (!RV_Process::Run({"xdotool", "version"}, 10, FromPath()).Succeeded())
        GTEST_SKIP() << "xdotool is not installed (tools/install-deps installs it)";
    OpenMain({kExportAnimationMsg, kFileSaveMsg});
    fMain->SendMessage(kLibraryWindowMsg);
    auto* wnd = dynamic_cast<LibraryWnd*>(fMain->LibraryWindow());
    ASSERT_NE(wnd, nullptr);
    const RV_Rect content = wnd->GlobalContent();
    const char* categories = "String(document.querySelectorAll('#categories .category').length)";
    wxWebView* view = nullptr;
    ASSERT_TRUE(RunUntil([&] { return Ask(view = AnyWebView(), categories) == "8"; }, 20));
    const auto clickAt = [&](const std::string& where) {
        int x = 0, y = 0;
        ASSERT_EQ(std::sscanf(where.c_str(), "%d %d", &x, &y), 2) << where;
        fInput.MouseMove(content.left + x, content.top + y);
        Settle(0.2);
        fInput.MouseClick();
        Settle(0.3);
    };
    clickAt(CentreOf(view, "#tabs .tab", "Search"));
    ASSERT_TRUE(
        RunUntil([&] { return !CentreOfFound(view, "document.getElementById('search-key')").empty(); }, 10));
    clickAt(CentreOfFound(view, "document.getElementById('search-key')"));
    ASSERT_TRUE(RunUntil([&] { return wnd->HasFocus(); }, 10)) << "the palette never had the keys";
    ASSERT_TRUE(RunUntil([&] { return Ask(view, "document.activeElement.id") == "search-key"; }, 10));

    const char* field = "document.getElementById('search-key').value";
    const char* selection =
        "(() => { const e = document.getElementById('search-key'); return e.selectionStart + ' ' + "
        "e.selectionEnd; })()";
    fMain->fSeen.clear();
    fInput.Char('t');
    EXPECT_TRUE(RunUntil([&] { return Ask(view, field) == "t"; }, 10)) << Ask(view, field);
    fInput.Char('a', wxMOD_CONTROL);
    EXPECT_TRUE(RunUntil([&] { return Ask(view, selection) == "0 1"; }, 10))
        << "Ctrl+A did not select the text";
    fInput.Char('e', wxMOD_CONTROL);
    EXPECT_TRUE(RunUntil([&] { return fMain->Saw(kExportAnimationMsg); }, 10)) << "Ctrl+E stayed in the page";
    fInput.Char('s', wxMOD_CONTROL);
    EXPECT_TRUE(RunUntil([&] { return fMain->Saw(kFileSaveMsg); }, 10)) << "Ctrl+S stayed in the page";
    Settle(0.3);
    EXPECT_EQ(Ask(view, field), "t");
    EXPECT_TRUE(wnd->HasFocus());

    // A request of the page just before the close: the server's accept thread has just begun a
    // new wait on its listener.
    clickAt(CentreOf(view, "#tabs .tab", "Library"));
    ASSERT_TRUE(RunUntil([&] { return Ask(view, categories) == "8"; }, 10));
    XWindows x;
    const Window palette = x.Named("Content Library");
    ASSERT_NE(palette, 0u);
    fMain->fSeen.clear();
    RV_Process typist;
    ASSERT_TRUE(typist.Start({"xdotool", "sleep", "0.5", "key", "ctrl+e"}, FromPath()));
    x.RequestClose(palette);
    EXPECT_TRUE(RunUntil([&] { return fMain->Saw(kExportAnimationMsg); }, 10))
        << "the key half a second after the close was lost";
    EXPECT_EQ(fMain->LibraryWindow(), nullptr);
    typist.Wait(10);
}
