// cmake --install into a scratch prefix: the installed program renders with the installed
// resources, and the desktop files are what the freedesktop tools accept and resolve.
#include "tests/common/run_tool.h"
#include "tests/common/tree_paths.h"
#include "tests/src/velmora_run.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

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
          "share/applications/velmora.desktop", "share/mime/packages/velmora.xml",
          "share/icons/hicolor/48x48/apps/velmora.png", "share/icons/hicolor/256x256/apps/velmora.png"})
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
    if (testtools::HaveTool("identify")) {
        for (const char* size : {"48x48", "256x256"}) {
            const std::string icon = fPrefix + "/share/icons/hicolor/" + size + "/apps/velmora.png";
            const testtools::ToolResult identify = testtools::RunTool({"identify", "-format", "%wx%h", icon});
            EXPECT_EQ(identify.out, size);
        }
    }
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
}
