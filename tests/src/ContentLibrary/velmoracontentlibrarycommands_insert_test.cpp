// Insertion: the add button, the double click and the drag out of the library window post the
// item's path to the main window as a file drop (1010); a drop back on the library does nothing.
// Only the messages matter here: the window notes each drop without opening it (what a drop opens,
// and the alert for a file of no kind it takes, are the main layer's tests').
#include "tests/src/ContentLibrary/commands_fixture.h"
#include "tests/src/app_window_fixture.h"

#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using Commands = VelmoraContentLibraryCommands;

class InsertTest : public AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        fCommands = std::make_unique<ScriptedCommands>();
        fWnd = OpenWindow();
        fWnd->fOnlyNoted = {1010};
        fCommands->fMain = fWnd;
        fCommands->fHasWindow = true;
        fCommands->fContent = RV_Rect(0, 0, 399, 479);
    }
    void TearDown() override
    {
        fCommands.reset();
        AppWindowTest::TearDown();
    }
    // An item file made in the library folder; its path.
    std::string Item(const std::string& name) const
    {
        const std::string path = std::string(fApp->LibraryFolder().Buffer()) + "/Props/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "x";
        return path;
    }
    std::string Run(void (Commands::*handler)(ContentLibraryConnection*),
                    std::map<std::string, std::string> vars)
    {
        MemoryConnection connection(std::move(vars));
        (fCommands.get()->*handler)(&connection);
        return connection.fOut;
    }
    // The paths of the 1010 messages the window has handled since the last call.
    std::vector<std::string> Inserted()
    {
        fBackend.RunPending();
        std::vector<std::string> paths;
        for (const auto& seen : fWnd->fSeen) {
            if (seen.first == 1010)
                paths.push_back(seen.second);
        }
        fWnd->fSeen.clear();
        return paths;
    }
    std::unique_ptr<ScriptedCommands> fCommands;
    TestQuroWnd* fWnd = nullptr;
};

}  // namespace

TEST_F(InsertTest, AddAndDoubleClickPostTheItemInOrder)
{
    Inserted();
    const std::string one = Item("One.item"), two = Item("Two.item"), three = Item("Three.item");
    const ClXml add(Run(&Commands::RestCmdHandler_addItem, {{"id", one}}));
    EXPECT_EQ(ClAttributes(add.Root()), "op=addItem id=" + one);
    const ClXml twice(Run(&Commands::RestCmdHandler_addItem, {{"id", two}}));
    const ClXml click(Run(&Commands::RestCmdHandler_doubleClickItem, {{"id", three}}));
    EXPECT_EQ(ClAttributes(click.Root()), "op=doubleClickItem id=" + three);
    EXPECT_EQ(Inserted(), (std::vector<std::string>{one, two, three}));
    // A path outside the library (from any local program that got hold of the token) inserts nothing.
    for (const std::string& outside : {std::string("/etc/passwd"), fFolder.File("elsewhere.item")}) {
        std::ofstream(fFolder.File("elsewhere.item")) << "x";
        EXPECT_EQ(ClXml(Run(&Commands::RestCmdHandler_addItem, {{"id", outside}})).RootName(), "Cancel");
        EXPECT_EQ(ClXml(Run(&Commands::RestCmdHandler_doubleClickItem, {{"id", outside}})).RootName(),
                  "Cancel");
        EXPECT_EQ(ClXml(Run(&Commands::RestCmdHandler_itemDragStart, {{"id", outside}})).RootName(),
                  "Cancel");
        Run(&Commands::RestCmdHandler_itemDragEnd, {{"x", "-5"}, {"y", "0"}});
        EXPECT_EQ(Inserted(), std::vector<std::string>{}) << outside;
    }
}

TEST_F(InsertTest, DragEndInsertsOnlyOutsideTheLibraryWindow)
{
    const std::string dance = Item("Dance.item");
    const ClXml start(Run(&Commands::RestCmdHandler_itemDragStart, {{"id", dance}}));
    EXPECT_EQ(start.RootName(), "OK");
    EXPECT_EQ(ClAttributes(start.Root()), "");
    for (auto handler :
         {&Commands::RestCmdHandler_itemDragMove, &Commands::RestCmdHandler_itemDragMoveNative}) {
        const ClXml move(Run(handler, {{"x", "5"}, {"y", "7"}}));
        EXPECT_EQ(ClAttributes(move.Root()), "feedback=Add to scene.");
    }
    Inserted();
    struct Case {
        const char* name;
        std::map<std::string, std::string> vars;
        bool inserts;
    };
    const Case cases[] = {
        {"inside", {{"x", "10"}, {"y", "10"}}, false},
        {"no point", {}, false},
        {"last pixel", {{"x", "399"}, {"y", "479"}}, false},
        {"not a number", {{"x", "left"}, {"y", "top"}}, false},
        {"right of it", {{"x", "400"}, {"y", "5"}}, true},
        {"left of it", {{"x", "-1"}, {"y", "5"}}, true},
        {"below it", {{"x", "5"}, {"y", "480"}}, true},
    };
    for (const Case& c : cases) {
        const ClXml end(Run(&Commands::RestCmdHandler_itemDragEnd, c.vars));
        EXPECT_EQ(end.RootName(), c.inserts ? "OK" : "Cancel") << c.name;
        EXPECT_EQ(ClAttributes(end.Root()), "") << c.name;
        EXPECT_EQ(Inserted(), c.inserts ? std::vector<std::string>{dance} : std::vector<std::string>{})
            << c.name;
    }
}

TEST_F(InsertTest, OverlappingDragsReadAWholePath)
{
    // Two drags' requests on server threads: the end posts one of the started paths, never a mix.
    const std::string a = Item(std::string(200, 'a'));
    const std::string b = Item(std::string(200, 'b'));
    std::thread starts([&] {
        for (int i = 0; i < 200; ++i)
            Run(&Commands::RestCmdHandler_itemDragStart, {{"id", i % 2 ? a : b}});
    });
    std::vector<std::string> ends;
    for (int i = 0; i < 50; ++i)
        Run(&Commands::RestCmdHandler_itemDragEnd, {{"x", "-5"}, {"y", "0"}});
    starts.join();
    for (const std::string& path : Inserted())
        EXPECT_TRUE(path == a || path == b || path.empty()) << path.size();
}
