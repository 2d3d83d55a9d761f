// The item commands with the real library window on the headless backend: the command's server
// thread waits while the window asks, and the user's answer decides what the reply says and what
// stays on disk.
#include "tests/src/ContentLibrary/commands_fixture.h"
#include "tests/src/ContentLibrary/librarywnd_fixture.h"

namespace {

using Commands = VelmoraContentLibraryCommands;

class CommandsWithWindowTest : public LibraryWndTest {
protected:
    // Runs handler on a thread of its own, as the server does; answer() plays the user once the
    // window has the question.
    std::string Ask(LibraryWnd* wnd, void (Commands::*handler)(ContentLibraryConnection*),
                    std::map<std::string, std::string> vars, const std::function<void()>& answer)
    {
        fBackend.RunPending();
        MemoryConnection connection(std::move(vars));
        std::thread server([&] { (CommandsOf(wnd)->*handler)(&connection); });
        EXPECT_TRUE(WaitUntil([this] { return fBackend.PendingTasks() > 0; }));
        answer();
        fBackend.RunPending();
        server.join();
        return connection.fOut;
    }
};

}  // namespace

TEST_F(CommandsWithWindowTest, DelItemDeletesOnlyWhenConfirmed)
{
    LibraryWnd* wnd = OpenLibrary();
    ASSERT_NE(CommandsOf(wnd), nullptr);
    const std::string folder = std::string(fApp->LibraryFolder().Buffer()) + "/Props";
    fs::create_directories(folder);
    const std::string dance = folder + "/Dance.vlmr";
    std::ofstream(dance) << "item";
    std::ofstream(folder + "/Dance.png") << "picture";

    const ClXml declined(
        Ask(wnd, &Commands::RestCmdHandler_delItem, {{"id", dance}}, [&] { AnswerNextAlert('n'); }));
    EXPECT_EQ(declined.RootName(), "Cancel");
    EXPECT_TRUE(fs::exists(dance));
    EXPECT_TRUE(fs::exists(folder + "/Dance.png"));

    const ClXml confirmed(
        Ask(wnd, &Commands::RestCmdHandler_delItem, {{"id", dance}}, [&] { AnswerNextAlert('y'); }));
    EXPECT_EQ(ClAttributes(confirmed.Root()), "op=delItem id=" + dance);
    EXPECT_FALSE(fs::exists(dance));
    EXPECT_FALSE(fs::exists(folder + "/Dance.png"));
    EXPECT_EQ(fAlerts.size(), 2u);
}

TEST_F(CommandsWithWindowTest, AddFolderClickMakesTheTypedFolder)
{
    LibraryWnd* wnd = OpenLibrary();
    const std::string folder = std::string(fApp->LibraryFolder().Buffer()) + "/Props";
    fs::create_directories(folder);
    const ClXml made(Ask(wnd, &Commands::RestCmdHandler_addFolderClick, {{"folderId", folder}},
                         [&] { TypeIntoNextPrompt("Trees", kReturn); }));
    ASSERT_EQ(made.Children().size(), 1u);
    EXPECT_EQ(ClAttributes(made.Children()[0]), "label=Trees id=" + folder + "/Trees");
    EXPECT_TRUE(fs::is_directory(folder + "/Trees"));
}
