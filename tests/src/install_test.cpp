// cmake --install into a scratch prefix: the installed program renders with the installed
// resources, and the desktop files are what the freedesktop tools accept and resolve.
#include "tests/common/run_tool.h"
#include "tests/common/tree_paths.h"
#include "tests/src/layerscript_probes.h"
#include "tests/src/velmora_run.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using velmoratest::Result;
using velmoratest::Sandbox;

// The last line of a tool's output, without its line end.
std::string LastLine(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const size_t newline = text.rfind('\n');
    return newline == std::string::npos ? text : text.substr(newline + 1);
}

class InstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fBox.Made());
        fPrefix = fBox.File("prefix");
        const testtools::ToolResult install =
            testtools::RunTool({"cmake", "--install", treepaths::BuildDir(), "--prefix", fPrefix}, 300);
        ASSERT_EQ(install.status, 0) << install.out;
    }
    // A freedesktop tool that sees only the prefix's data and an empty home.
    testtools::ToolResult Desktop(const std::vector<std::string>& command)
    {
        std::vector<std::string> argv = {"env",
                                         "XDG_DATA_DIRS=" + fPrefix + "/share",
                                         "XDG_DATA_HOME=" + fBox.File("nohome/data"),
                                         "XDG_CONFIG_HOME=" + fBox.File("nohome/config"),
                                         "XDG_CONFIG_DIRS=" + fBox.File("nohome/etc"),
                                         "XDG_CURRENT_DESKTOP=",
                                         "DE=",
                                         "KDE_FULL_SESSION=",
                                         "GNOME_DESKTOP_SESSION_ID="};
        argv.insert(argv.end(), command.begin(), command.end());
        return testtools::RunTool(argv, 60);
    }

    Sandbox fBox;
    std::string fPrefix;
};

}  // namespace

TEST_F(InstallTest, TheInstalledProgramRendersFromAnotherFolderWithItsOwnResources)
{
    for (const char* file :
         {"bin/velmora", "lib/velmora/velmora-window.so", "share/velmora/Startup/StartupFile.vlmr",
          "share/applications/velmora.desktop", "share/mime/packages/velmora.xml"})
        EXPECT_TRUE(fs::is_regular_file(fPrefix + "/" + file)) << file;
    fs::copy_file(fs::path(treepaths::SourceDir()) / "examples/arm.vlmr", fBox.File("arm.vlmr"));
    const Result render =
        fBox.Run({"-r", "arm.vlmr", "-f", "png", "-o", "arm.png"}, nullptr, fPrefix + "/bin/velmora");
    EXPECT_EQ(render.status, 0) << render.err;
    EXPECT_FALSE(fBox.Files().empty());
    bool rendered = false;
    for (const std::string& name : fBox.Files())
        rendered = rendered ||
                   (name.rfind("arm", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".png");
    EXPECT_TRUE(rendered);
}

// The icon theme's sizes as the installed tree lists them: the application's icon and the
// document's (under its type's name) at the same pixel sizes, each of its size, and a scalable
// drawing of each that an SVG reader draws.
TEST_F(InstallTest, IconsComeInEverySizeTheDesktopLooksFor)
{
    if (!testtools::HaveTool("identify") || !testtools::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed (tools/install-deps)";
    const std::string hicolor = fPrefix + "/share/icons/hicolor/";
    const std::vector<std::pair<std::string, std::string>> icons = {
        {"apps", "velmora"}, {"mimetypes", "application-x-vnd.rv_qurodoc"}};
    std::vector<std::string> sizes[2];
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(hicolor, error)) {
        for (size_t i = 0; i < icons.size(); ++i) {
            const std::string size = entry.path().filename().string();
            const std::string extension = size == "scalable" ? ".svg" : ".png";
            if (fs::is_regular_file(entry.path() / icons[i].first / (icons[i].second + extension)))
                sizes[i].push_back(size);
        }
    }
    for (std::vector<std::string>& list : sizes)
        std::sort(list.begin(), list.end());
    const std::vector<std::string> expected = {"128x128", "16x16", "24x24", "256x256",
                                               "32x32",   "48x48", "64x64", "scalable"};
    EXPECT_EQ(sizes[0], expected);
    EXPECT_EQ(sizes[1], expected);
    for (const auto& [kind, name] : icons) {
        SCOPED_TRACE(name);
        for (const std::string& size : expected) {
            if (size == "scalable")
                continue;
            const std::string icon = hicolor + size + "/" + kind + "/" + name + ".png";
            const testtools::ToolResult identify = testtools::RunTool({"identify", "-format", "%wx%h", icon});
            EXPECT_EQ(identify.out, size) << icon;
        }
        // Drawn at 256 pixels, the scalable icon is square and covers its middle.
        const std::string svg = hicolor + "scalable/" + kind + "/" + name + ".svg";
        // ImageMagick's links to the drawing and its SVG reader's files stay in the test's folder.
        const std::string home = fBox.Mkdir("home");
        const testtools::ToolResult drawn = testtools::RunTool(
            {"env", "MAGICK_TEMPORARY_PATH=" + fBox.Mkdir("magick"), "TMPDIR=" + fBox.Path(), "HOME=" + home,
             "XDG_CONFIG_HOME=" + home + "/.config", "XDG_CACHE_HOME=" + home + "/.cache", "convert",
             "-background", "none", "-density", "384", svg, "-resize", "256x256", "-format",
             "%wx%h %[fx:p{w/2,h/2}.a]", "info:"},
            60);
        EXPECT_EQ(drawn.status, 0) << drawn.out;
        EXPECT_EQ(LastLine(drawn.out), "256x256 1") << svg;
    }
}

// The manual page stands installed, reads with man, and has every option the help lists.
TEST_F(InstallTest, TheManualPageHasEveryOptionOfTheHelp)
{
    if (!testtools::HaveTool("man"))
        GTEST_SKIP() << "man is not installed";
    const testtools::ToolResult page = testtools::RunTool(
        {"env", "MANWIDTH=200", "MANPAGER=cat", "man", "-l", fPrefix + "/share/man/man1/velmora.1"}, 60);
    ASSERT_EQ(page.status, 0) << page.out;
    const testtools::ToolResult help = testtools::RunTool({fPrefix + "/bin/velmora", "--help"});
    ASSERT_EQ(help.status, 0);
    std::istringstream lines(help.out);
    int options = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  -", 0) != 0)
            continue;
        const std::string option = line.substr(2, line.find("  ", 2) - 2);
        EXPECT_NE(page.out.find(option), std::string::npos) << option;
        ++options;
    }
    EXPECT_GT(options, 10);
    EXPECT_NE(page.out.find("velmora [document.vlmr]"), std::string::npos) << page.out;
}

// The page is dated by the release its metadata lists, and has the sections a packager's page has,
// in their order, naming the folders and variables the program reads; groff finds nothing to warn of.
TEST_F(InstallTest, TheManualPageIsDatedAndNamesItsFilesAndEnvironment)
{
    if (!testtools::HaveTool("man"))
        GTEST_SKIP() << "man is not installed";
    const std::string file = fPrefix + "/share/man/man1/velmora.1";
    const testtools::ToolResult page =
        testtools::RunTool({"env", "MANWIDTH=200", "MANPAGER=cat", "LC_ALL=C.UTF-8", "man", "-l", file}, 60);
    ASSERT_EQ(page.status, 0) << page.out;
    const std::string metainfo = fBox.Read("prefix/share/metainfo/org.orvane.velmora.metainfo.xml");
    const std::string release = "<release version=\"8.0.1\" date=\"";
    const size_t at = metainfo.find(release);
    ASSERT_NE(at, std::string::npos) << metainfo;
    const std::string date = metainfo.substr(at + release.size(), 10);
    EXPECT_NE(fBox.Read("prefix/share/man/man1/velmora.1").find(".TH VELMORA 1 \"" + date + "\""),
              std::string::npos);
    EXPECT_NE(LastLine(page.out).find(date), std::string::npos) << page.out;
    size_t last = 0;
    for (const char* section : {"\nNAME\n", "\nSYNOPSIS\n", "\nDESCRIPTION\n", "\nOPTIONS\n",
                                "\nEXIT STATUS\n", "\nFILES\n", "\nENVIRONMENT\n", "\nSEE ALSO\n"}) {
        const size_t found = page.out.find(section);
        EXPECT_NE(found, std::string::npos) << section << page.out;
        EXPECT_GT(found, last) << section;
        last = found == std::string::npos ? last : found;
    }
    const std::string files = page.out.substr(page.out.find("\nFILES\n"));
    for (const char* named :
         {"/share/velmora\n", "/lib/velmora/velmora-window.so\n",
          "$XDG_CONFIG_HOME/Orvane/Velmora Pro/8.0.1/", "$XDG_DATA_HOME/Orvane/Velmora Pro/8/",
          "\n       HOME ", "\n       XDG_CONFIG_HOME\n", "\n       XDG_DATA_HOME\n", "\n       TMPDIR ",
          "\n       DISPLAY\n", "fonts.conf(5)"})
        EXPECT_NE(files.find(named), std::string::npos) << named << "\n" << files;
    if (testtools::HaveTool("groff")) {
        const testtools::ToolResult warnings = testtools::RunTool({"groff", "-man", "-ww", "-z", file}, 60);
        EXPECT_EQ(warnings.status, 0);
        EXPECT_EQ(warnings.out, "");
    }
}

// The AppStream description is what appstreamcli accepts, and names the entry and the type.
TEST_F(InstallTest, TheAppStreamMetadataValidates)
{
    if (!testtools::HaveTool("appstreamcli"))
        GTEST_SKIP() << "appstreamcli is not installed (tools/install-deps installs it)";
    const std::string metainfo = fPrefix + "/share/metainfo/org.orvane.velmora.metainfo.xml";
    const testtools::ToolResult valid =
        testtools::RunTool({"appstreamcli", "validate", "--no-net", metainfo}, 60);
    EXPECT_EQ(valid.status, 0) << valid.out;
    const std::string text = fBox.Read("prefix/share/metainfo/org.orvane.velmora.metainfo.xml");
    EXPECT_NE(text.find("<launchable type=\"desktop-id\">velmora.desktop</launchable>"), std::string::npos);
    EXPECT_NE(text.find("<mediatype>application/x-vnd.rv_qurodoc</mediatype>"), std::string::npos);
}

TEST_F(InstallTest, TheDesktopEntryIsValidAndOwnsTheDocumentType)
{
    for (const char* tool : {"desktop-file-validate", "update-mime-database", "update-desktop-database",
                             "xdg-mime", "mimetype"}) {
        if (!testtools::HaveTool(tool))
            GTEST_SKIP() << tool << " is not installed (tools/install-deps installs it)";
    }
    const testtools::ToolResult valid =
        testtools::RunTool({"desktop-file-validate", fPrefix + "/share/applications/velmora.desktop"});
    EXPECT_EQ(valid.status, 0) << valid.out;
    EXPECT_EQ(valid.out, "");
    ASSERT_EQ(testtools::RunTool({"update-mime-database", fPrefix + "/share/mime"}, 60).status, 0);
    ASSERT_EQ(testtools::RunTool({"update-desktop-database", fPrefix + "/share/applications"}, 60).status, 0);

    // By name, and by the first line alone when the name says nothing.
    fBox.Write("x.vlmr", "");
    fBox.Write("old.quro", "");
    fs::copy_file(fs::path(treepaths::SourceDir()) / "examples/arm.vlmr", fBox.File("arm-document"));
    for (const char* name : {"x.vlmr", "old.quro", "arm-document"}) {
        const testtools::ToolResult type = Desktop({"xdg-mime", "query", "filetype", fBox.File(name)});
        EXPECT_EQ(LastLine(type.out), "application/x-vnd.rv_qurodoc") << name << ": " << type.out;
    }
    const testtools::ToolResult handler =
        Desktop({"xdg-mime", "query", "default", "application/x-vnd.rv_qurodoc"});
    EXPECT_EQ(LastLine(handler.out), "velmora.desktop") << handler.out;
    // A text file underneath (a text editor offers to open it), with its document icon.
    const std::string subclasses = fBox.Read("prefix/share/mime/subclasses");
    EXPECT_NE(subclasses.find("application/x-vnd.rv_qurodoc text/plain\n"), std::string::npos) << subclasses;
    const std::string icons = fBox.Read("prefix/share/mime/icons");
    EXPECT_NE(icons.find("application/x-vnd.rv_qurodoc:application-x-vnd.rv_qurodoc\n"), std::string::npos)
        << icons;
    // The window holds one document: the desktop starts one program for each file it hands over
    // (%f), and each later start gives its file to the running window.
    const std::string entry = fBox.Read("prefix/share/applications/velmora.desktop");
    EXPECT_NE(entry.find("\nExec=velmora %f\n"), std::string::npos) << entry;
    // A search for what it does finds it, not only one for its name.
    EXPECT_NE(entry.find("\nKeywords=animation;"), std::string::npos) << entry;
}

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A value of the build folder's configuration ("" when it has none).
std::string CacheValue(const std::string& cache, const std::string& name)
{
    std::istringstream lines(cache);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(name + ":", 0) != 0)
            continue;
        const size_t equals = line.find('=');
        return equals == std::string::npos ? std::string() : line.substr(equals + 1);
    }
    return std::string();
}

// A second build folder beside the tests' own (<build>-installdirs-XXXXXX), removed at the end. At
// the same depth below the clone, its compiles are the same as the build folder's, so the compiler
// cache serves them all but the one that holds the install folders.
class ScratchBuild {
public:
    ScratchBuild()
    {
        std::string pattern = std::string(treepaths::BuildDir()) + "-installdirs-XXXXXX";
        if (mkdtemp(pattern.data()))
            fPath = pattern;
    }
    ~ScratchBuild()
    {
        std::error_code ignored;
        if (!fPath.empty())
            fs::remove_all(fPath, ignored);
    }
    ScratchBuild(const ScratchBuild&) = delete;
    ScratchBuild& operator=(const ScratchBuild&) = delete;
    const std::string& Path() const { return fPath; }

private:
    std::string fPath;
};

}  // namespace

// A packager's install folders: configured apart from the defaults, staged with DESTDIR, the
// prefix then moved whole. The program finds its window module and its data there; the desktop's
// files and the manual page lie below share/ (DATAROOTDIR), where the desktop and man look.
TEST(InstallFolders, AnInstallIntoConfiguredFoldersRunsFromItsMovedPrefix)
{
    Sandbox box;
    ASSERT_TRUE(box.Made());
    const std::string cache = ReadText(std::string(treepaths::BuildDir()) + "/CMakeCache.txt");
    if (CacheValue(cache, "VELMORA_CCACHE") != "ON" || !testtools::HaveTool("ccache"))
        GTEST_SKIP() << "the build folder compiles without ccache: a second build of the program would "
                        "take minutes (tools/configure turns it on)";
    ScratchBuild build;
    ASSERT_FALSE(build.Path().empty()) << "cannot make a folder beside " << treepaths::BuildDir();
    // The build folder's own settings, so that every compile but one is the cache's.
    std::vector<std::string> configure = {"cmake",
                                          "-S",
                                          treepaths::SourceDir(),
                                          "-B",
                                          build.Path(),
                                          "-G",
                                          "Ninja",
                                          "-DBUILD_TESTING=OFF",
                                          "-DVELMORA_BENCH=OFF"};
    for (const char* name :
         {"CMAKE_BUILD_TYPE", "CMAKE_C_COMPILER", "CMAKE_CXX_COMPILER", "VELMORA_SANITIZE", "VELMORA_TSAN",
          "VELMORA_LINE_TABLES", "VELMORA_WERROR", "VELMORA_CCACHE", "VELMORA_LLD", "VELMORA_SPLIT_DWARF",
          "VELMORA_UNITY_LIBRARIES", "VELMORA_UNITY_LIBRARY_BATCH"}) {
        const std::string value = CacheValue(cache, name);
        if (!value.empty())
            configure.push_back(std::string("-D") + name + "=" + value);
    }
    const std::string prefix = "/opt/velmora";
    configure.push_back("-DCMAKE_INSTALL_PREFIX=" + prefix);
    for (const char* folder : {"-DCMAKE_INSTALL_BINDIR=games", "-DCMAKE_INSTALL_DATADIR=share/x",
                               "-DCMAKE_INSTALL_LIBDIR=lib/x86_64-linux-gnu"})
        configure.push_back(folder);
    const testtools::ToolResult configured = testtools::RunTool(configure, 300);
    ASSERT_EQ(configured.status, 0) << configured.out;
    // Compiled with the cache's settings as every tools/ command compiles (tools/ccache-env).
    const testtools::ToolResult built =
        testtools::RunTool({"bash", "-c", "root=$1; . \"$1/tools/ccache-env\"; shift; exec \"$@\"", "bash",
                            treepaths::SourceDir(), "cmake", "--build", build.Path(), "-j", "4"},
                           1200);
    ASSERT_EQ(built.status, 0) << built.out;
    const std::string stage = box.File("stage");
    const testtools::ToolResult installed = testtools::RunTool(
        {"env", "DESTDIR=" + stage, "cmake", "--install", build.Path(), "--prefix", prefix}, 300);
    ASSERT_EQ(installed.status, 0) << installed.out;
    const std::string moved = box.File("moved");
    fs::rename(stage + prefix, moved);

    for (const char* file :
         {"games/velmora", "lib/x86_64-linux-gnu/velmora/velmora-window.so",
          "share/x/velmora/Startup/StartupFile.vlmr", "share/applications/velmora.desktop",
          "share/mime/packages/velmora.xml", "share/metainfo/org.orvane.velmora.metainfo.xml",
          "share/icons/hicolor/scalable/apps/velmora.svg", "share/man/man1/velmora.1"})
        EXPECT_TRUE(fs::is_regular_file(moved + "/" + file)) << file;
    for (const char* folder : {"bin", "lib/velmora", "share/velmora", "share/x/applications"})
        EXPECT_FALSE(fs::exists(moved + "/" + folder)) << folder;
    // The manual page names the folders as installed, before the move.
    const std::string page = ReadText(moved + "/share/man/man1/velmora.1");
    EXPECT_NE(page.find(prefix + "/share/x/velmora\""), std::string::npos) << page;
    EXPECT_NE(page.find(prefix + "/lib/x86_64\\-linux\\-gnu/velmora/velmora\\-window.so"), std::string::npos)
        << page;

    // The window module is found: without a display the window says so, not that it cannot load.
    const std::string program = moved + "/games/velmora";
    const Result window = box.Run({}, ":4242", program);
    EXPECT_EQ(window.status, 1);
    EXPECT_NE(window.err.find("the editing window needs a display"), std::string::npos) << window.err;
    // The data folder is found: the render loads its utility scripts, one of them the test's own.
    box.Write("moved/share/x/velmora/scripts/utility/installdirs_probe.lua",
              "print(\"utility scripts from the configured data folder\")\n");
    box.Write("ls.lua", "function LayerScript(si) end\n");
    box.Write("doc.vlmr", velmoratest::ScriptedScene({box.File("ls.lua")}));
    const Result render =
        box.Run({"-r", "doc.vlmr", "-f", "png", "-end", "1", "-o", "frame.png"}, nullptr, program);
    EXPECT_EQ(render.status, 0) << render.err;
    EXPECT_NE(render.err.find("utility scripts from the configured data folder\n"), std::string::npos)
        << render.err;
    EXPECT_TRUE(fs::is_regular_file(box.File("frame00001.png")));
}
