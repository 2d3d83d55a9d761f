// cmake --install into a scratch prefix: the installed program renders with the installed
// resources, and the desktop files are what the freedesktop tools accept and resolve.
#include "tests/common/run_tool.h"
#include "tests/common/tree_paths.h"
#include "tests/src/velmora_run.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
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

// The icon theme's sizes of the application's icon, and the document's icon under its type's name.
TEST_F(InstallTest, IconsComeInEverySizeTheDesktopLooksFor)
{
    if (!testtools::HaveTool("identify"))
        GTEST_SKIP() << "ImageMagick is not installed (tools/install-deps)";
    const std::string hicolor = fPrefix + "/share/icons/hicolor/";
    std::vector<std::pair<std::string, std::string>> icons;
    for (const char* size : {"16x16", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256"})
        icons.push_back({hicolor + size + "/apps/velmora.png", size});
    icons.push_back({hicolor + "128x128/mimetypes/application-x-vnd.rv_qurodoc.png", "128x128"});
    for (const auto& [icon, size] : icons) {
        const testtools::ToolResult identify = testtools::RunTool({"identify", "-format", "%wx%h", icon});
        EXPECT_EQ(identify.out, size) << icon;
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
    EXPECT_NE(page.out.find("EXIT STATUS"), std::string::npos) << page.out;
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
}
