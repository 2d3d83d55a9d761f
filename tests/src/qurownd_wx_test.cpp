// The main window's File commands through the toolkit (run under xvfb-run): Ctrl+S on a new
// document asks for a name in the desktop's Save As dialog and writes the file there; Ctrl+O asks
// for it in the Open dialog, opens it again and lists it first under Open Recent. File > Import >
// EPS File, chosen with the pointer, imports the typed file as a new vector layer the view shows;
// File > Import > Image shows the picture upright in its own proportions, also after reopening;
// pictures a document's image layers cannot read are named in one alert after Ctrl+O.
#include "src/qurownd.h"

#include "lib_quro/audiolayer.h"
#include "lib_quro/imagelayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/switchlayer.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_filestream.h"
#include "rv_platform/rv_backend_window.h"
#include "rv_platform/rv_dockingview.h"
#include "rv_widgets/rv_alert.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_menubar.h"
#include "src/animdlog.h"
#include "src/layerdlog.h"
#include "src/mainlayer.h"
#include "src/quro_messagecodes.h"
#include "src/quroview.h"
#include "tests/src/scene_text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <png.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

// Last: their Xlib macros would hide names of the headers above.
#include "tests/common/working_folder.h"
#include "tests/src/app_window_pointer_wx_fixture.h"
#include "tests/src/dialog_driver_wx.h"
#include "tests/src/file_dialog_typer_wx.h"
#include "tests/src/window_manager_wx.h"
#include "tests/src/x_windows_wx.h"

// The toolkit comes from the environment app_window_wx_test.cpp installs for the whole program.

namespace {

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Each file of the folder by name, with its bytes.
std::vector<std::pair<std::string, std::string>> FolderFiles(const std::filesystem::path& folder)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.emplace_back(entry.path().filename().string(), ReadWhole(entry.path().string()));
    std::sort(files.begin(), files.end());
    return files;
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

    // Ctrl+S with the pointer in the window, answered with the path in the desktop's Save As
    // dialog: the file is written and the document goes on under that name, not dirty.
    void SaveWithCtrlS(QuroWnd* wnd, const std::string& path)
    {
        PointIntoWindow();
        {
            FileDialogTyper typer(path, 'a');  // Ctrl+A: the whole suggested name is replaced
            fInput.Char('s', wxMOD_CONTROL);
            ASSERT_TRUE(RunUntil([&] { return typer.Answered() && FileExists(path); }, 15))
                << "Ctrl+S did not ask where";
            EXPECT_FALSE(typer.Cancelled());
            EXPECT_EQ(typer.Prompt(), "Save As");
        }
        Settle(0.3);
        ASSERT_NE(wnd->Doc(), nullptr);
        EXPECT_EQ(std::string(wnd->Doc()->Path()), path);
        EXPECT_FALSE(wnd->Doc()->IsDirty());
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

    ASSERT_NO_FATAL_FAILURE(SaveWithCtrlS(wnd, path));
    EXPECT_EQ(wnd->Title(), "saved.vlmr - Velmora Pro");

    PointIntoWindow();
    bool openWhileTheDialogShows = false;
    {
        // Ctrl+L: the dialog's location field, which takes a whole path.
        FileDialogTyper typer(path, 'l', [&] { openWhileTheDialogShows = wnd->Doc() != nullptr; });
        fInput.Char('o', wxMOD_CONTROL);
        ASSERT_TRUE(RunUntil([&] { return typer.Answered() && wnd->Doc(); }, 15));
        EXPECT_FALSE(typer.Cancelled());
        EXPECT_EQ(typer.Prompt(), "Open");
    }
    Settle(0.3);
    EXPECT_TRUE(openWhileTheDialogShows);
    ASSERT_NE(wnd->Doc(), nullptr);
    EXPECT_EQ(std::string(wnd->Doc()->Path()), path);
    EXPECT_EQ(wnd->Title(), "saved.vlmr - Velmora Pro");
    EXPECT_EQ(wnd->RecentFile(0), path.c_str());
    RV_Menu* recent = wnd->GetMainLayer()->RecentMenu();
    ASSERT_NE(recent, nullptr);
    EXPECT_STREQ(recent->ItemLabel(3300), "saved.vlmr");
}

// A document that lies in the user's content library or in the installed resources, opened and
// saved with Ctrl+S, asks where in the Save As dialog: the library's and the installed files stay
// byte for byte, no file is added beside them, and the document goes on under the chosen name.
TEST_F(QuroWndWxTest, CtrlSOnLibraryOrInstalledContentAsksWhereAndLeavesItAsItWas)
{
    namespace fs = std::filesystem;
    const fs::path shipped =
        fs::path(static_cast<const char*>(RV_App::AppDir())) / "Library/3D/Velmora Figures";
    ASSERT_TRUE(fs::exists(shipped / "Walking Humanoid.vlmr")) << shipped;
    const fs::path library = fs::path(static_cast<const char*>(fApp->LibraryFolder())) / "3D/Velmora Figures";
    fs::create_directories(library);
    fs::copy(shipped, library, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    WindowManager windowManager;
    if (!windowManager.Running())
        GTEST_SKIP() << "no window manager: openbox is not installed (tools/install-deps installs it)";
    QuroWnd* wnd = OpenWindow();
    const struct {
        const char* what;
        fs::path folder;
    } cases[] = {{"the user's library", library}, {"the installed resources", shipped}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::pair<std::string, std::string>> before = FolderFiles(c.folder);
        const std::string item = (c.folder / "Walking Humanoid.vlmr").string();
        wnd->OnFileOpen(item.c_str());
        Settle(0.5);
        ASSERT_NE(wnd->Doc(), nullptr);
        ASSERT_EQ(std::string(wnd->Doc()->Path()), item);
        wnd->Doc()->SetDirty(true);

        const std::string mine = fFolder.File("mine" + std::to_string(++n) + ".vlmr");
        ASSERT_NO_FATAL_FAILURE(SaveWithCtrlS(wnd, mine));
        EXPECT_TRUE(FolderFiles(c.folder) == before) << "the folder's files changed";
    }
}

// A document opened from a folder other than the working folder: Save As opens in the document's
// folder, and a name typed there without an extension is written there with ".vlmr". A new
// document's Ctrl+S then opens in the folder last used, where its typed name gets ".vlmr" too, and
// Export Animation opens in the document's folder. Each file is read back as a document.
TEST_F(QuroWndWxTest, SaveAndExportDialogsOpenInTheDocumentsFolderAndTypedNamesGetTheExtension)
{
    namespace fs = std::filesystem;
    const fs::path ex = fFolder.File("ex");
    const fs::path elsewhere = fFolder.File("elsewhere");
    ASSERT_TRUE(fs::create_directory(ex) && fs::create_directory(elsewhere));
    WorkingFolderScope working(elsewhere.string());
    ASSERT_TRUE(working.Entered());
    const std::string original = (ex / "g1.vlmr").string();
    QuroWnd* wnd = OpenWindow();
    wnd->OnFileNew();
    wnd->Doc()->SetPath(original.c_str());
    wnd->OnFileSave();
    wnd->OnFileClose();
    wnd->OnFileOpen(original.c_str());
    Settle(0.5);
    ASSERT_NE(wnd->Doc(), nullptr);
    ASSERT_EQ(std::string(wnd->Doc()->Path()), original);

    const auto sameFolder = [](const std::string& shown, const fs::path& folder) {
        std::error_code error;
        return fs::equivalent(shown, folder, error);
    };
    const auto readsBack = [](const fs::path& file) {
        RV_FileStream in;
        if (in.Open(file.c_str(), true) != 0)
            return false;
        QuroDoc doc(&in);
        return !doc.IsCorrupt();
    };
    const struct {
        const char* what;
        const char* typed;
        std::function<void()> ask;
    } saves[] = {
        {"Save As of the opened document", "g1 copy", [&] { wnd->SendMessage(kFileSaveAsMsg); }},
        {"Ctrl+S of a new document", "first",
         [&] {
             wnd->OnFileNew();
             Settle(0.5);
             PointIntoWindow();
             fInput.Char('s', wxMOD_CONTROL);
         }},
    };
    for (const auto& save : saves) {
        SCOPED_TRACE(save.what);
        const fs::path written = ex / (std::string(save.typed) + ".vlmr");
        {
            FileDialogTyper typer(save.typed, 'a');  // Ctrl+A: the suggested name is typed over
            save.ask();
            EXPECT_TRUE(RunUntil([&] { return typer.Answered() && fs::exists(written); }, 15))
                << "nothing was written as " << written;
            EXPECT_FALSE(typer.Cancelled());
            EXPECT_TRUE(sameFolder(typer.Folder(), ex)) << "the dialog opened in " << typer.Folder();
        }
        Settle(0.3);
        ASSERT_NE(wnd->Doc(), nullptr);
        EXPECT_EQ(std::string(wnd->Doc()->Path()), written.string());
        EXPECT_TRUE(readsBack(written));
        EXPECT_FALSE(fs::exists(ex / save.typed));
        EXPECT_TRUE(fs::is_empty(elsewhere)) << "a file was written in the working folder";
    }

    // Export Animation's save dialog, cancelled, and then the export dialog.
    wnd->OnFileClose();
    wnd->OnFileOpen(original.c_str());
    Settle(0.5);
    {
        FileDialogTyper cancel("", 0);
        DialogDriver<AnimDlog> ok(
            wnd->Serial(), {[](AnimDlog*, RV_Wnd*, wxUIActionSimulator&) {},
                            [](AnimDlog*, RV_Wnd*, wxUIActionSimulator& input) { input.Char(WXK_RETURN); }});
        wnd->SendMessage(kExportAnimationMsg);
        EXPECT_TRUE(RunUntil([&] { return cancel.Answered(); }, 15)) << "Export Animation asked for no file";
        EXPECT_TRUE(sameFolder(cancel.Folder(), ex)) << "the dialog opened in " << cancel.Folder();
    }
    // An export dialog still up is closed with Escape.
    const auto exportShown = [] {
        RV_Wnd* front = RV_Wnd::FrontWindow();
        for (int i = 0; front && i < front->CountLayers(); ++i) {
            if (dynamic_cast<AnimDlog*>(front->LayerAt(i)))
                return true;
        }
        return false;
    };
    DialogDriver<AnimDlog> close(
        wnd->Serial(), {[](AnimDlog*, RV_Wnd*, wxUIActionSimulator& input) { input.Char(WXK_ESCAPE); }});
    EXPECT_TRUE(RunUntil([&] { return !exportShown(); }, 10));
    Settle(0.5);
}

// A document whose image layers show a missing file and a PNG of other bytes, opened with Ctrl+O:
// one alert names each picture once with the reader's reason, and its OK click leaves the document
// open with every layer.
TEST_F(QuroWndWxTest, CtrlOOnADocumentWithUnreadablePicturesNamesEachOnceInOneAlert)
{
    const std::string missing = fFolder.File("missing.png");
    const std::string noise = fFolder.File("noise.png");
    std::ofstream(noise, std::ios::binary) << std::string(300, 'Z');
    const std::string path = fFolder.File("pictures.vlmr");
    {
        QuroDoc doc;
        for (const std::string& source : {missing, noise, missing}) {
            auto* image = new ImageLayer;
            image->SetSourceImage(source.c_str());
            doc.AddLayer(image, true);
        }
        RV_FileStream out;
        ASSERT_EQ(out.Open(path.c_str(), false), 0);
        doc.Save(&out, nullptr);
    }
    QuroWnd* wnd = OpenWindow();
    PointIntoWindow();
    std::vector<std::string> said;
    int alerts = 0;
    {
        const std::vector<DialogDriver<AlertLayer>::Step> readThenOk = {
            [&](AlertLayer* alert, RV_Wnd*, wxUIActionSimulator&) {
                alerts++;
                const std::vector<std::string> texts = AlertTexts(alert);
                said.insert(said.end(), texts.begin(), texts.end());
            },
            [](AlertLayer* alert, RV_Wnd* box, wxUIActionSimulator& input) {
                Click(box, alert, alert->Button(0), input);
            }};
        DialogDriver<AlertLayer> ok(wnd->Serial(), readThenOk);
        FileDialogTyper typer(path, 'l');
        fInput.Char('o', wxMOD_CONTROL);
        ASSERT_TRUE(RunUntil([&] { return typer.Answered() && ok.Done() && wnd->Doc(); }, 20))
            << "answered " << typer.Answered() << ", alert " << ok.Done();
        EXPECT_FALSE(ok.GaveUp());
        // No second alert follows the first.
        Settle(1.5);
    }
    EXPECT_EQ(alerts, 1);
    const std::vector<std::string> expected = {
        "The picture of an image layer cannot be read: " + missing + " (No such file or directory)",
        "The picture of an image layer cannot be read: " + noise + " (Not a PNG file)",
        "Saving the document keeps its references to these files."};
    EXPECT_EQ(said, expected);
    ASSERT_NE(wnd->Doc(), nullptr);
    EXPECT_EQ(std::string(wnd->Doc()->Path()), path);
    EXPECT_EQ(wnd->Doc()->CountLayers(), 3);
}

// Ctrl+O on a changed document shows the Open dialog first, the document still open and nothing
// asked. Cancel, or a chosen file that cannot be read (a text file named as a document: its alert
// names it), keeps the document with its change; a readable one is read, and only then is the
// changed document asked about: No opens the file.
TEST_F(QuroWndWxTest, CtrlOKeepsTheChangedDocumentUntilAChosenFileIsRead)
{
    namespace fs = std::filesystem;
    const fs::path bad = fFolder.File("bad");
    ASSERT_TRUE(fs::create_directory(bad));
    const std::string garbage = (bad / "garbage.vlmr").string();
    std::ofstream(garbage) << "These are words, not a document.\n";
    const std::string other = fFolder.File("other.vlmr");
    QuroWnd* wnd = OpenWindow();
    wnd->OnFileNew();
    wnd->Doc()->SetPath(other.c_str());
    wnd->OnFileSave();

    const struct {
        const char* what;
        std::string typed;
        bool opens;
    } cases[] = {
        {"Cancel in the dialog", "", false},
        {"a text file named as a document", garbage, false},
        {"a readable document, then No", other, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (wnd->Doc())
            wnd->Doc()->SetDirty(false);
        wnd->OnFileNew();
        Settle(0.5);
        QuroDoc* changed = wnd->Doc();
        ASSERT_NE(changed, nullptr);
        auto* layer = new MeshLayer;
        layer->SetName("the change");
        changed->AddLayer(layer, true);
        changed->SetDirty(true);

        // Each alert's texts, and whether the file dialog had been answered when it showed; the
        // save question is answered No, any other alert OK.
        struct Seen {
            std::vector<std::string> texts;
            bool afterTheDialog;
        };
        std::vector<Seen> seen;
        bool openWhileTheDialogShows = false;
        PointIntoWindow();
        {
            FileDialogTyper typer(c.typed, 'l',
                                  [&] { openWhileTheDialogShows = wnd->Doc() == changed && seen.empty(); });
            // A click the box missed is made again; each box is seen once.
            uint64_t lastBox = 0;
            const auto wait = [](AlertLayer*, RV_Wnd*, wxUIActionSimulator&) {};
            const auto answer = [&](AlertLayer* alert, RV_Wnd* box, wxUIActionSimulator& input) {
                if (box->Serial() != lastBox)
                    seen.push_back({AlertTexts(alert), typer.Answered()});
                lastBox = box->Serial();
                const std::vector<std::string> texts = AlertTexts(alert);
                const bool question = !texts.empty() && texts[0] == "Save changes to this document?";
                Click(box, alert, alert->Button(question ? 1 : 0), input);
            };
            DialogDriver<AlertLayer> alerts(
                wnd->Serial(), {wait, answer, wait, wait, answer, wait, wait, answer, wait, wait, answer});
            fInput.Char('o', wxMOD_CONTROL);
            ASSERT_TRUE(RunUntil([&] { return typer.Answered(); }, 20)) << "no Open dialog";
            // What follows the dialog: an alert, a file opened, or nothing.
            Settle(2.0);
        }
        EXPECT_TRUE(openWhileTheDialogShows) << "the document closed, or a question came, before the dialog";
        if (!wnd->Doc()) {
            ADD_FAILURE() << "the window stands empty";
            continue;
        }
        for (const Seen& alert : seen)
            EXPECT_TRUE(alert.afterTheDialog) << alert.texts[0] << " came before the dialog";
        if (c.opens) {
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0].texts[0], "Save changes to this document?");
            EXPECT_EQ(std::string(wnd->Doc()->Path()), other);
            EXPECT_EQ(wnd->Doc()->LayerByName("the change"), nullptr);
            EXPECT_EQ(wnd->Title(), "other.vlmr - Velmora Pro");
            continue;
        }
        EXPECT_EQ(wnd->Doc(), changed);
        EXPECT_TRUE(changed->IsDirty());
        EXPECT_EQ(changed->LayerByName("the change"), layer);
        if (c.typed.empty()) {
            EXPECT_TRUE(seen.empty());
        } else {
            std::string told;
            for (const Seen& alert : seen)
                told += "[" + (alert.texts.empty() ? std::string() : alert.texts[0]) + "] ";
            ASSERT_EQ(seen.size(), 1u) << "one alert, no save question: " << told;
            const std::vector<std::string>& said = seen[0].texts;
            EXPECT_TRUE(std::any_of(said.begin(), said.end(), [](const std::string& t) {
                return t.find("garbage.vlmr") != std::string::npos;
            })) << "the alert does not name the file";
        }
    }
}

// Save As and the geometry exports keep a typed extension only when it is the file's own type;
// any other name gets the type's extension added. Each row's file is the only one written, and
// Save As's reads back as a document.
TEST_F(QuroWndWxTest, SaveAsAndGeometryExportsAddTheirExtensionToAnyOtherTypedOne)
{
    namespace fs = std::filesystem;
    const fs::path ex = fFolder.File("ex");
    ASSERT_TRUE(fs::create_directory(ex));
    QuroWnd* wnd = OpenWindow();
    wnd->OnFileNew();
    wnd->Doc()->SetPath((ex / "g1.vlmr").string().c_str());
    wnd->OnFileSave();
    const struct {
        int code;
        const char* typed;
        const char* written;
    } rows[] = {
        {kFileSaveAsMsg, "walk.v2", "walk.v2.vlmr"}, {kFileSaveAsMsg, "shot.png", "shot.png.vlmr"},
        {kFileSaveAsMsg, "plain", "plain.vlmr"},     {kFileSaveAsMsg, "Kept.VLMR", "Kept.VLMR"},
        {kFileSaveAsMsg, "old.quro", "old.quro"},    {kExportObjMsg, "model.v2", "model.v2.obj"},
        {kExportObjMsg, "model.obj", "model.obj"},   {kExportPovMsg, "scene.obj", "scene.obj.pov"},
        {kExportPovMsg, "scene.pov", "scene.pov"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        std::set<std::string> before;
        for (const auto& entry : fs::directory_iterator(ex))
            before.insert(entry.path().filename().string());
        const fs::path written = ex / row.written;
        {
            FileDialogTyper typer((ex / row.typed).string(), 'a');
            wnd->SendMessage(row.code);
            EXPECT_TRUE(RunUntil([&] { return typer.Answered() && fs::exists(written); }, 15))
                << "nothing was written as " << written;
            EXPECT_FALSE(typer.Cancelled());
        }
        Settle(0.3);
        std::set<std::string> added;
        for (const auto& entry : fs::directory_iterator(ex)) {
            const std::string name = entry.path().filename().string();
            // An OBJ export writes its material file beside it.
            if (!before.count(name) && name.substr(name.size() - 4) != ".mtl")
                added.insert(name);
        }
        EXPECT_EQ(added, std::set<std::string>{row.written});
        if (row.code == kFileSaveAsMsg) {
            EXPECT_EQ(std::string(wnd->Doc()->Path()), written.string());
            RV_FileStream in;
            ASSERT_EQ(in.Open(written.c_str(), true), 0);
            QuroDoc doc(&in);
            EXPECT_FALSE(doc.IsCorrupt());
        }
    }
}

namespace {

// The blocks of the import picture, 400 x 300 on white, in file pixels (inclusive): red at the
// top left, blue at the top centre, green at the bottom right; in grey files 40, 110 and 180.
struct Block {
    int left, top, right, bottom;
    uint8_t r, g, b, grey;
};
constexpr Block kBlocks[] = {{20, 20, 99, 99, 255, 0, 0, 40},
                             {160, 20, 239, 99, 0, 0, 255, 110},
                             {300, 200, 379, 279, 0, 255, 0, 180}};
constexpr int kPictureWidth = 400;
constexpr int kPictureHeight = 300;

enum class PngKind { kRgb, kGrey16, kPalette };

// The blocks picture written by libpng itself as 8-bit RGB, 16-bit grey or an 8-bit palette.
bool WriteBlocksPng(const std::string& path, PngKind kind)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<uint8_t> row;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    const int type = kind == PngKind::kRgb      ? PNG_COLOR_TYPE_RGB
                     : kind == PngKind::kGrey16 ? PNG_COLOR_TYPE_GRAY
                                                : PNG_COLOR_TYPE_PALETTE;
    png_set_IHDR(png, info, kPictureWidth, kPictureHeight, kind == PngKind::kGrey16 ? 16 : 8, type,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[4] = {{255, 255, 255}, {255, 0, 0}, {0, 0, 255}, {0, 255, 0}};
    if (kind == PngKind::kPalette)
        png_set_PLTE(png, info, palette, 4);
    png_write_info(png, info);
    const int bytes = kind == PngKind::kRgb ? 3 : kind == PngKind::kGrey16 ? 2 : 1;
    row.resize(static_cast<size_t>(kPictureWidth * bytes));
    for (int y = 0; y < kPictureHeight; ++y) {
        for (int x = 0; x < kPictureWidth; ++x) {
            int index = 0;
            for (int i = 0; i < 3; ++i) {
                const Block& b = kBlocks[i];
                if (x >= b.left && x <= b.right && y >= b.top && y <= b.bottom)
                    index = i + 1;
            }
            uint8_t* p = row.data() + x * bytes;
            if (kind == PngKind::kPalette) {
                p[0] = static_cast<uint8_t>(index);
            } else if (kind == PngKind::kGrey16) {
                const uint8_t level = index ? kBlocks[index - 1].grey : 255;
                p[0] = level;  // big-endian, level x 257
                p[1] = level;
            } else {
                p[0] = index ? kBlocks[index - 1].r : 255;
                p[1] = index ? kBlocks[index - 1].g : 255;
                p[2] = index ? kBlocks[index - 1].b : 255;
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

class FileImportWxTest : public AppWindowPointerWxFixture {
protected:
    // The window on a document, a new one where it opened without.
    QuroWnd* OpenWindowOnADocument()
    {
        QuroWnd* wnd = OpenWindow();
        if (!wnd->Doc())
            wnd->OnFileNew();
        Settle(0.5);
        return wnd;
    }
    // Checks the picture as the editing view shows it on the screen: the white of the picture spans
    // a 4:3 box, and each block's pixels centre where the block lies in the file.
    void ExpectBlocksShown(PngKind kind)
    {
        QuroView* view = fWnd->GetMainLayer()->CurView();
        RV_BaseImage shot;
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(Screenshot(&shot));
        RV_Rect r = view->Bounds();
        view->ViewToWnd(r);
        const auto near = [](const uint8_t* p, int r, int g, int b) {
            return std::abs(p[1] - r) <= 8 && std::abs(p[2] - g) <= 8 && std::abs(p[3] - b) <= 8;
        };
        int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
        for (int y = r.top; y <= r.bottom; ++y) {
            for (int x = r.left; x <= r.right; ++x) {
                const uint8_t* p = shot.PixelPtr(x, y);
                if (p[1] >= 250 && p[2] >= 250 && p[3] >= 250) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        ASSERT_GE(right, 0) << "no white picture in the view";
        const double width = right - left + 1, height = bottom - top + 1;
        EXPECT_NEAR(width / height, 4.0 / 3.0, 0.04) << width << " x " << height;
        for (const Block& b : kBlocks) {
            const int cr = kind == PngKind::kGrey16 ? b.grey : b.r;
            const int cg = kind == PngKind::kGrey16 ? b.grey : b.g;
            const int cb = kind == PngKind::kGrey16 ? b.grey : b.b;
            double sx = 0, sy = 0;
            int n = 0;
            for (int y = top; y <= bottom; ++y) {
                for (int x = left; x <= right; ++x) {
                    if (near(shot.PixelPtr(x, y), cr, cg, cb)) {
                        sx += x;
                        sy += y;
                        ++n;
                    }
                }
            }
            SCOPED_TRACE(testing::Message() << "block " << cr << "," << cg << "," << cb);
            ASSERT_GT(n, 100) << "the block is not on the screen";
            const double fileX = (b.left + b.right + 1) / 2.0 / kPictureWidth;
            const double fileY = (b.top + b.bottom + 1) / 2.0 / kPictureHeight;
            EXPECT_NEAR((sx / n - left + 0.5) / width, fileX, 0.02);
            EXPECT_NEAR((sy / n - top + 0.5) / height, fileY, 0.02);
            // A block's area: a fifth of the picture's width and a quarter of its height squared.
            EXPECT_NEAR(n / (width * height), 80.0 * 80.0 / (kPictureWidth * kPictureHeight), 0.01);
        }
    }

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
    QuroDoc* doc = OpenWindowOnADocument()->Doc();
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

// With the Korvu Parameters palette moved over where File > Import opens, the sub-menu shows above
// the palette, each of its pixels on the screen as the window draws it, and a click on an item
// under the palette chooses that item.
TEST_F(FileImportWxTest, AnOpenSubMenuShowsAndTakesClicksAboveAFloatingPalette)
{
    WindowManager windowManager;
    if (!windowManager.Running())
        GTEST_SKIP() << "no window manager: openbox is not installed (tools/install-deps installs it)";
    QuroWnd* wnd = OpenWindowOnADocument();
    wnd->SendMessage(kKorvuPaletteMsg);
    RV_Wnd* palette = nullptr;
    ASSERT_TRUE(RunUntil(
        [&] {
            palette = wnd->KorvuWindow();
            return palette && palette->PlatformWindow() && palette->PlatformWindow()->IsVisible();
        },
        10));
    Settle(0.5);
    // Where the sub-menu opens, then the palette over most of it.
    OpenSubMenuFor(kImportEpsMsg);
    auto* sub = dynamic_cast<RV_Menu*>(wnd->LayerAt(wnd->CountLayers() - 1));
    ASSERT_NE(sub, nullptr);
    const RV_Rect menu = sub->Frame();  // window coordinates
    RV_Menu* file = sub->ParentMenu();
    ASSERT_NE(file, nullptr);
    fInput.Char(WXK_ESCAPE);  // the sub-menu, then the menu that opened it
    ASSERT_TRUE(RunUntil([&] { return !sub->IsShown(); }, 5));
    fInput.Char(WXK_ESCAPE);
    ASSERT_TRUE(RunUntil([&] { return !file->IsShown(); }, 5));
    const RV_Rect content = wnd->GlobalContent();
    // Moved as a user drags it, through the window manager.
    XWindows x;
    ASSERT_TRUE(x.Open());
    const RV_Rect before = palette->GlobalContent();
    x.RequestMove(x.Named("Korvu Parameters"), content.left + menu.left + 24, content.top + menu.top + 12);
    EXPECT_TRUE(RunUntil([&] { return palette->GlobalContent().left != before.left; }, 10));
    Settle(0.5);
    RV_Rect covered = palette->GlobalContent();
    covered.OffsetBy(-content.left, -content.top);
    RV_Rect under = menu;
    ASSERT_TRUE(covered.Clip(under)) << "the palette did not move over the sub-menu: palette " << covered.left
                                     << "," << covered.top << " - " << covered.right << "," << covered.bottom
                                     << ", menu " << menu.left << "," << menu.top << " - " << menu.right
                                     << "," << menu.bottom;
    ASSERT_GT(under.Width() * under.Height(), menu.Width() * menu.Height() / 2);

    const RV_Point item = OpenSubMenuFor(kImportEpsMsg);
    Settle(0.5);
    RV_BaseImage shot;
    ASSERT_TRUE(Screenshot(&shot));
    int differ = 0;
    {
        RVi_PlatformWindow* platform = wnd->PlatformWindow();
        auto lock = platform->LockSurface();
        const RV_BaseImage& drawn = platform->Surface();
        for (int y = under.top; y <= under.bottom; ++y) {
            for (int x = under.left; x <= under.right; ++x)
                differ += std::memcmp(shot.PixelPtr(x, y) + 1, drawn.PixelPtr(x, y) + 1, 3) != 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(differ, 0) << "pixels of the sub-menu the palette hides, of " << under.Width() * under.Height();
    ASSERT_TRUE(palette->GlobalContent().Contains(item)) << "the item is not under the palette";
    {
        FileDialogTyper cancel("", 0);
        ClickAt(item);
        EXPECT_TRUE(RunUntil([&] { return cancel.Answered(); }, 10)) << "the click chose nothing";
        EXPECT_EQ(cancel.Prompt(), "Import");
    }
    Settle(0.5);
}

// In File > Import's sub-menu each Escape closes one level: the sub-menu, then File; the view's zoom
// and place stay as they were, and only the Escape after that reaches the view.
TEST_F(FileImportWxTest, EscapeClosesOneMenuLevelAPressAndTheViewKeepsItsZoom)
{
    WindowManager windowManager;
    if (!windowManager.Running())
        GTEST_SKIP() << "no window manager: openbox is not installed (tools/install-deps installs it)";
    QuroWnd* wnd = OpenWindowOnADocument();
    QuroView* view = wnd->GetMainLayer()->CurView();
    ASSERT_NE(view, nullptr);
    view->SetViewZoom(view->ViewZoom() * 2.5f);
    Settle(0.3);
    const float zoom = view->ViewZoom();
    const RV_Vector2 offset = view->ViewOffset();
    OpenSubMenuFor(kImportEpsMsg);
    auto* sub = dynamic_cast<RV_Menu*>(wnd->LayerAt(wnd->CountLayers() - 1));
    ASSERT_NE(sub, nullptr);
    RV_Menu* file = sub->ParentMenu();
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->IsShown());
    const struct {
        const char* what;
        bool fileShown;
    } presses[] = {{"first Escape", true}, {"second Escape", false}};
    for (const auto& press : presses) {
        SCOPED_TRACE(press.what);
        fInput.Char(WXK_ESCAPE);
        Settle(0.5);
        EXPECT_FALSE(sub->IsShown());
        EXPECT_EQ(file->IsShown(), press.fileShown);
        EXPECT_EQ(view->ViewZoom(), zoom) << "the key reached the view";
        EXPECT_EQ(view->ViewOffset().x, offset.x);
        EXPECT_EQ(view->ViewOffset().y, offset.y);
    }
    EXPECT_EQ(wnd->LayerAt(wnd->CountLayers() - 1), wnd->GetMainLayer());
    // With no menu open the key is the view's again.
    const RV_Point inside = ScreenPoint(RV_Point(200, 300));
    fInput.MouseMove(inside.x, inside.y);
    Settle(0.2);
    fInput.Char(WXK_ESCAPE);
    EXPECT_TRUE(RunUntil([&] { return view->ViewZoom() != zoom; }, 5)) << "Escape over the view did nothing";
}

// With the document in a folder other than the working folder, and no file dialog used since the
// program started, each open and import dialog opens in the document's folder.
TEST_F(FileImportWxTest, OpenAndImportDialogsStartInTheDocumentsFolder)
{
    namespace fs = std::filesystem;
    const fs::path ex = fFolder.File("ex");
    const fs::path elsewhere = fFolder.File("elsewhere");
    ASSERT_TRUE(fs::create_directory(ex) && fs::create_directory(elsewhere));
    WorkingFolderScope working(elsewhere.string());
    ASSERT_TRUE(working.Entered());
    const std::string path = (ex / "walk.vlmr").string();
    QuroWnd* wnd = OpenWindowOnADocument();
    wnd->Doc()->SetPath(path.c_str());
    wnd->OnFileSave();
    wnd->OnFileClose();
    wnd->OnFileOpen(path.c_str());
    Settle(0.5);
    ASSERT_NE(wnd->Doc(), nullptr);
    ASSERT_EQ(std::string(wnd->Doc()->Path()), path);
    const struct {
        const char* what;
        int code;
        const char* prompt;
    } dialogs[] = {
        {"Import > Audio File", kImportSoundMsg, "Select Audio File"},
        {"Import > Image", kImportImageMsg, "Select Image"},
        {"Import > Movie", kImportMovieMsg, "Select Movie"},
        {"Import > Velmora document", kImportDocumentMsg, "Import"},
        {"Import > EPS File", kImportEpsMsg, "Import"},
        {"Import > OBJ or Korvu", kImportModelMsg, "Import"},
        {"Select Tracing Image", kSelectTracingImageFileMsg, "Select Tracing Image"},
    };
    for (const auto& dialog : dialogs) {
        SCOPED_TRACE(dialog.what);
        FileDialogTyper cancel("", 0);
        wnd->SendMessage(dialog.code);
        ASSERT_TRUE(RunUntil([&] { return cancel.Answered(); }, 15)) << "no dialog";
        EXPECT_EQ(cancel.Prompt(), dialog.prompt);
        std::error_code error;
        EXPECT_TRUE(fs::equivalent(cancel.Folder(), ex, error)) << "the dialog opened in " << cancel.Folder();
        Settle(0.3);
    }
    // The layers window's new image and sound layers.
    if (!wnd->LayerWindow())
        wnd->SendMessage(kLayersPaletteMsg);
    ASSERT_TRUE(RunUntil([&] { return wnd->LayerWindow() != nullptr; }, 10));
    for (int code : {kNewImageLayerMsg, kNewAudioLayerMsg}) {
        SCOPED_TRACE(code);
        FileDialogTyper cancel("", 0);
        wnd->LayerWindow()->SendMessage(code);
        ASSERT_TRUE(RunUntil([&] { return cancel.Answered(); }, 15)) << "no dialog";
        std::error_code error;
        EXPECT_TRUE(fs::equivalent(cancel.Folder(), ex, error)) << "the dialog opened in " << cancel.Folder();
        Settle(0.3);
    }
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// A document damaged at one line, opened from the window: the alert names the document's path, the
// line and what could not be read there, never the reading code's file; the window stays usable.
TEST_F(FileImportWxTest, ADamagedDocumentsAlertNamesItsPathAndLineNotTheCodeFile)
{
    std::string text = velmoratest::SceneText(64, 48, 1, 3);
    const std::string good = "\t\t\t\t\t0 2 0\n";
    const size_t at = text.find(good);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, good.size(), "\t\t\t\t\t0 x 0\n");
    const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
    const std::string path = fFolder.File("damaged.vlmr");
    std::ofstream(path, std::ios::binary) << text;
    QuroWnd* wnd = OpenWindowOnADocument();
    std::vector<std::string> said;
    DialogDriver<AlertLayer> ok(
        wnd->Serial(), {[&](AlertLayer* alert, RV_Wnd*, wxUIActionSimulator&) { said = AlertTexts(alert); },
                        [](AlertLayer* alert, RV_Wnd* box, wxUIActionSimulator& input) {
                            Click(box, alert, alert->Button(0), input);
                        }});
    wnd->OnFileOpen(path.c_str());
    ASSERT_TRUE(RunUntil([&] { return ok.Done(); }, 15)) << "no alert";
    const std::vector<std::string> expected = {
        "Could not open file.", path,
        "Line " + std::to_string(line) + " could not be read as part of a shape: \"0 x 0\"."};
    EXPECT_EQ(said, expected);
    for (const std::string& text : said)
        EXPECT_EQ(text.find("code file"), std::string::npos) << text;
    ASSERT_NE(wnd->Doc(), nullptr);
    EXPECT_NE(std::string(wnd->Doc()->Path()), path);
}

// File > Import > Audio File with a drawing inside a switch selected: the sound goes beside the
// switch's top-level layer, not among the shapes the switch shows, and the switch keyed from it by
// loudness names only its two drawings, also when a sound lies among its children.
TEST_F(FileImportWxTest, ASoundImportedInsideASwitchGoesBesideItAndTheSwitchKeysOnlyItsDrawings)
{
    // 1.6 s of a tone whose loudness takes eight levels, 0.2 s each, quiet to loud: every place in
    // the loudness order is keyed, however many children share it.
    const std::string wav = fFolder.File("speech.wav");
    {
        constexpr int kRate = 22050;
        const uint32_t frames = kRate * 16 / 10;
        std::ofstream out(wav, std::ios::binary);
        auto u32 = [&](uint32_t v) {
            out.put(char(v)).put(char(v >> 8)).put(char(v >> 16)).put(char(v >> 24));
        };
        auto u16 = [&](uint16_t v) { out.put(char(v)).put(char(v >> 8)); };
        out << "RIFF";
        u32(36 + frames * 2);
        out << "WAVEfmt ";
        u32(16), u16(1), u16(1), u32(kRate), u32(kRate * 2), u16(2), u16(16);
        out << "data";
        u32(frames * 2);
        for (uint32_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / kRate;
            constexpr double kLevels[] = {0.05, 0.9, 0.3, 0.6, 0.05, 0.45, 0.9, 0.15};
            const double loud = kLevels[std::min(static_cast<int>(t / 0.2), 7)];
            u16(static_cast<uint16_t>(
                static_cast<int16_t>(std::sin(t * 2 * 3.14159265 * 440.0) * loud * 32767)));
        }
        ASSERT_TRUE(out.good());
    }
    QuroWnd* wnd = OpenWindowOnADocument();
    QuroDoc* doc = wnd->Doc();
    ASSERT_NE(doc, nullptr);
    if (!wnd->LayerWindow())
        wnd->SendMessage(kLayersPaletteMsg);
    Settle(0.3);
    auto* mouth = new SwitchLayer();
    mouth->SetName("Mouth");
    doc->AddLayer(mouth, true);
    for (const char* name : {"open", "closed"}) {
        auto* shape = new MeshLayer();
        shape->SetName(name);
        mouth->AddLayer(shape, true);
    }
    doc->SetSelLayer(mouth->LayerByName("closed"));
    wnd->SendMessage(kSelectedLayerChangedMsg);
    Settle(0.3);
    const int layers = doc->CountLayers();

    const RV_Point item = OpenSubMenuFor(kImportSoundMsg);
    {
        FileDialogTyper typer(wav, 'l');
        ClickAt(item);
        ASSERT_TRUE(
            RunUntil([&] { return typer.Answered() && dynamic_cast<AudioLayer*>(doc->SelLayer()); }, 15))
            << "no sound was imported";
    }
    Settle(0.3);
    auto* sound = dynamic_cast<AudioLayer*>(doc->SelLayer());
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->Parent(), nullptr) << "the sound went into the switch";
    EXPECT_EQ(doc->CountLayers(), layers + 1);
    EXPECT_EQ(mouth->CountLayers(), 2);

    // Every key up to the sound's end names one of the drawings, and both are keyed.
    auto expectDrawingsOnly = [&](const char* when) {
        SCOPED_TRACE(when);
        AnimString* keys = mouth->SwitchValues();
        std::vector<std::string> named;
        for (int i = 0; i < keys->CountKeys(); ++i)
            named.emplace_back(keys->GetValue(keys->GetKeyWhen(i)));
        EXPECT_GE(named.size(), 4u);
        for (const std::string& name : named)
            EXPECT_TRUE(name == "open" || name == "closed") << name;
        EXPECT_NE(std::find(named.begin(), named.end(), "open"), named.end());
    };
    ASSERT_EQ(LayerDlog::SwitchKeysFromAudio(doc, mouth, sound), 0);
    expectDrawingsOnly("the sound beside the switch");

    auto* inside = new AudioLayer();
    inside->SetDoc(doc);
    ASSERT_EQ(inside->SetAudioFile(wav.c_str()), 0);
    inside->SetName("speech inside");
    mouth->AddLayer(inside, true);
    mouth->SwitchValues()->SetValue(0, "speech inside");
    ASSERT_EQ(LayerDlog::SwitchKeysFromAudio(doc, mouth, inside), 0);
    expectDrawingsOnly("a sound among the children");
}

// File > Import > Image with the pointer and the desktop's file dialog, under a window manager: the
// picture is drawn in its own proportions and upright at once, and the same after Save and reopen,
// whether the file holds 8-bit colour, 16-bit grey or palette indices.
TEST_F(FileImportWxTest, AnImportedPictureIsDrawnUprightInItsShapeAtOnceAndAfterReopening)
{
    WindowManager windowManager;
    if (!windowManager.Running())
        GTEST_SKIP() << "no window manager: openbox is not installed (tools/install-deps installs it)";
    QuroWnd* wnd = OpenWindow();
    wnd->SendMessage(kLayersPaletteMsg);
    const struct {
        const char* name;
        PngKind kind;
    } cases[] = {
        {"colour.png", PngKind::kRgb}, {"grey16.png", PngKind::kGrey16}, {"indexed.png", PngKind::kPalette}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string picture = fFolder.File(c.name);
        ASSERT_TRUE(WriteBlocksPng(picture, c.kind));
        wnd->OnFileNew();
        Settle(0.5);
        QuroDoc* doc = wnd->Doc();
        ASSERT_NE(doc, nullptr);
        const int layers = doc->CountLayers();
        const RV_Point item = OpenSubMenuFor(kImportImageMsg);
        {
            FileDialogTyper typer(picture, 'l');
            ClickAt(item);
            ASSERT_TRUE(RunUntil([&] { return typer.Answered() && doc->CountLayers() == layers + 1; }, 15));
            EXPECT_FALSE(typer.Cancelled());
        }
        Settle(0.5);
        ASSERT_NE(dynamic_cast<ImageLayer*>(doc->SelLayer()), nullptr);
        {
            SCOPED_TRACE("at once");
            ExpectBlocksShown(c.kind);
        }
        const std::string saved = fFolder.File((std::string(c.name) + ".vlmr").c_str());
        doc->SetPath(saved.c_str());
        wnd->OnFileSave();
        wnd->OnFileClose();
        ASSERT_EQ(wnd->Doc(), nullptr);
        wnd->OnFileOpen(saved.c_str());
        Settle(0.7);
        ASSERT_NE(wnd->Doc(), nullptr);
        SCOPED_TRACE("reopened");
        ExpectBlocksShown(c.kind);
        wnd->Doc()->SetDirty(false);
    }
}
