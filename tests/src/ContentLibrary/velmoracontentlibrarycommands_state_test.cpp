// The stored XML documents: the state round trip, the side files of an interrupted save, a save
// whose calls fail, text that is not XML, a file that may not be written, and names that would
// leave the preferences folder.
#include "rv_platform/rv_app.h"
#include "tests/common/failing_calls.h"
#include "tests/src/ContentLibrary/commands_fixture.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Commands = VelmoraContentLibraryCommands;
using Handler = void (Commands::*)(ContentLibraryConnection*);

std::string StoredText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class StateTest : public CommandsTest {
protected:
    void SetUp() override
    {
        CommandsTest::SetUp();
        fPrefs = RV_App::gApp->PrefsDir().Buffer();
        fState = fPrefs + "/LibraryState.xml";
    }
    // The reply's one child written out again, or "" without one.
    static std::string Child(const ClXml& xml)
    {
        const auto children = xml.Children();
        if (children.size() != 1)
            return children.empty() ? "" : "<several>";
        wxXmlDocument copy;
        copy.SetRoot(new wxXmlNode(*children[0]));
        wxStringOutputStream out;
        copy.Save(out, -1);
        const std::string text = out.GetString().utf8_string();
        std::string child = text.substr(text.find("?>") + 3);
        while (!child.empty() && child.back() == '\n')
            child.pop_back();
        return child;
    }
    // The names in the preferences folder, sorted and joined by "|".
    std::string PrefsNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(fPrefs))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        std::string joined;
        for (const std::string& name : names)
            joined += (joined.empty() ? "" : "|") + name;
        return joined;
    }
    std::string fPrefs;
    std::string fState;
};

}  // namespace

TEST_F(StateTest, GetStateBeforeAnySaveIsBare)
{
    const ClXml xml(Run(&Commands::RestCmdHandler_getState));
    EXPECT_EQ(xml.RootName(), "OK");
    EXPECT_EQ(ClAttributes(xml.Root()), "op=getState");
    EXPECT_TRUE(xml.Children().empty());
}

TEST_F(StateTest, SavedStateComesBackWhole)
{
    const std::string state = "<State tab=\"search\"><Open id=\"/a b/ü\"/>\n  <Text>x &amp; y</Text></State>";
    const ClXml saved(Run(&Commands::RestCmdHandler_saveState, {{"xml", state}}));
    EXPECT_EQ(ClAttributes(saved.Root()), "op=saveState");
    EXPECT_TRUE(saved.Children().empty());
    // The stored text is the parsed document written again, indented by one space.
    EXPECT_EQ(StoredText(fState),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<State tab=\"search\">\n <Open id=\"/a "
              "b/\xC3\xBC\"/>\n <Text>x &amp; y</Text>\n</State>\n");
    EXPECT_FALSE(std::filesystem::exists(fState + ".writing"));
    EXPECT_FALSE(std::filesystem::exists(fState + ".new"));
    const ClXml read(Run(&Commands::RestCmdHandler_getState));
    EXPECT_EQ(ClAttributes(read.Root()), "op=getState");
    EXPECT_EQ(Child(read),
              "<State tab=\"search\"><Open id=\"/a b/\xC3\xBC\"/><Text>x &amp; y</Text></State>");
}

TEST_F(StateTest, SideFilesOfAnInterruptedSave)
{
    Run(&Commands::RestCmdHandler_saveState, {{"xml", "<Old/>"}});
    // Interrupted while writing: the read ignores the side file, the next save replaces it.
    std::ofstream(fState + ".writing") << "<Half";
    EXPECT_EQ(Child(ClXml(Run(&Commands::RestCmdHandler_getState))), "<Old/>");
    EXPECT_EQ(StoredText(fState + ".writing"), "<Half");
    Run(&Commands::RestCmdHandler_saveState, {{"xml", "<Mid/>"}});
    EXPECT_FALSE(std::filesystem::exists(fState + ".writing"));
    // Interrupted after the write: the complete ".new" file moves into place at the next read.
    std::ofstream(fState + ".new") << "<?xml version=\"1.0\"?><New a=\"1\"/>";
    EXPECT_EQ(Child(ClXml(Run(&Commands::RestCmdHandler_getState))), "<New a=\"1\"/>");
    EXPECT_FALSE(std::filesystem::exists(fState + ".new"));
    EXPECT_EQ(StoredText(fState), "<?xml version=\"1.0\"?><New a=\"1\"/>");
}

// A rename that fails at any of a save's renames keeps the stored document whole and leaves no other
// file (the old save's fallback deleted the document before copying its side file over it, so a
// copy that failed too left none), and the reply is an Error whose feedback, the palette's text,
// names the document and the cause; the next save stores the new text.
TEST_F(StateTest, ASaveWhoseRenameFailsKeepsTheStoredDocument)
{
    struct Case {
        const char* name;
        Handler read;
        Handler write;
        const char* op;                           // the write's
        std::map<std::string, std::string> vars;  // besides "xml"
        std::string path;
    };
    const Case cases[] = {
        {"the state",
         &Commands::RestCmdHandler_getState,
         &Commands::RestCmdHandler_saveState,
         "op=saveState",
         {},
         fState},
        {"a named document",
         &Commands::RestCmdHandler_readXMLDocument,
         &Commands::RestCmdHandler_writeXMLDocument,
         "op=writeXMLDocument",
         {{"file", "Mine.xml"}},
         fPrefs + "/Mine.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto with = [&c](const char* xml) {
            auto vars = c.vars;
            vars["xml"] = xml;
            return vars;
        };
        Run(c.write, with("<Old a=\"1\"/>"));
        const std::string before = StoredText(c.path);
        const std::string names = PrefsNames();
        for (int n = 1; n <= 2; n++) {
            testtools::ArmFailingCall(testtools::FailingCall::kRename, n, EIO);
            const ClXml reply(Run(c.write, with("<New/>")));
            const int renames = testtools::CountedCalls(testtools::FailingCall::kRename);
            testtools::DisarmFailingCalls();
            if (n == 1) {
                ASSERT_GE(renames, 1) << "the save renamed nothing";
            }
            if (n > renames)
                break;  // the save had no such rename
            EXPECT_EQ(reply.RootName(), "Error") << "rename " << n;
            EXPECT_EQ(ClAttributes(reply.Root()),
                      c.op + std::string(" feedback=This could not be saved, and the older copy is kept: ") +
                          c.path + " (Input/output error); it failed at rename of " + c.path)
                << "rename " << n;
            EXPECT_EQ(StoredText(c.path), before) << "rename " << n;
            EXPECT_EQ(PrefsNames(), names) << "rename " << n;
            EXPECT_EQ(Child(ClXml(Run(c.read, c.vars))), "<Old a=\"1\"/>") << "rename " << n;
        }
        EXPECT_EQ(ClXml(Run(c.write, with("<New/>"))).RootName(), "OK");
        EXPECT_EQ(Child(ClXml(Run(c.read, c.vars))), "<New/>");
        EXPECT_EQ(PrefsNames(), names);
    }
}

// A state file whose name is a loop of links is not written: the reply says why, naming it, and
// the links stay as they were.
TEST_F(StateTest, AStateNamedByALoopOfLinksIsRefused)
{
    const std::string other = fPrefs + "/other.xml";
    std::filesystem::create_symlink(other, fState);
    std::filesystem::create_symlink(fState, other);
    const std::string names = PrefsNames();
    const ClXml reply(Run(&Commands::RestCmdHandler_saveState, {{"xml", "<New/>"}}));
    EXPECT_EQ(reply.RootName(), "Error");
    EXPECT_EQ(ClAttributes(reply.Root()),
              "op=saveState feedback=This could not be saved, and the older copy is kept: " + fState +
                  " (Too many levels of symbolic links); it failed at readlink of " + fState);
    EXPECT_EQ(PrefsNames(), names);
    EXPECT_EQ(std::filesystem::read_symlink(fState), other);
    EXPECT_EQ(std::filesystem::read_symlink(other), fState);
}

// A state that does not parse or is empty is not stored: the reply is an Error the palette shows,
// saying why, and the older state stays.
TEST_F(StateTest, TextThatIsNotXmlIsAnsweredWithAnErrorAndKeepsTheOldState)
{
    Run(&Commands::RestCmdHandler_saveState, {{"xml", "<Kept/>"}});
    const std::string before = StoredText(fState);
    const std::string notXml = "op=saveState feedback=This could not be saved: it is not well-formed XML.";
    const std::string empty = "op=saveState feedback=This could not be saved: there was nothing to store.";
    const struct {
        const char* text;
        const std::string& says;
    } cases[] = {{"not xml", notXml}, {"<Open>", notXml}, {"", empty}, {"<a></b>", notXml}};
    for (const auto& c : cases) {
        const ClXml xml(Run(&Commands::RestCmdHandler_saveState, {{"xml", c.text}}));
        EXPECT_EQ(xml.RootName(), "Error") << c.text;
        EXPECT_EQ(ClAttributes(xml.Root()), c.says) << c.text;
        EXPECT_EQ(StoredText(fState), before) << c.text;
    }
    const ClXml none(Run(&Commands::RestCmdHandler_saveState));
    EXPECT_EQ(ClAttributes(none.Root()), empty);
    EXPECT_EQ(StoredText(fState), before);
    // A damaged stored document reads as a missing one.
    std::ofstream(fState) << "<Broken";
    EXPECT_TRUE(ClXml(Run(&Commands::RestCmdHandler_getState)).Children().empty());
}

// Each call of a state's save that fails is told with its own reason and call, never another
// call's; the older state stays, and a folder that fails its sync after the rename is told as a
// save that stands but could not be flushed.
TEST_F(StateTest, EachFailedCallOfASaveIsToldWithItsOwnReason)
{
    struct Case {
        const char* name;
        std::function<void()> arm;
        std::string says;  // after "op=saveState feedback="
        bool stored;
    };
    const std::string kept = "This could not be saved, and the older copy is kept: " + fState;
    const Case cases[] = {
        {"the write", [this] { testtools::ArmFailingWrite(fPrefs.c_str(), 1, EIO); },
         kept + " (Input/output error); it failed at write of " + fState, false},
        {"the file's sync", [] { testtools::ArmFailingCall(testtools::FailingCall::kFsync, 1, EIO); },
         kept + " (Input/output error); it failed at fsync of " + fState, false},
        {"the rename", [] { testtools::ArmFailingCall(testtools::FailingCall::kRename, 1, EROFS); },
         kept + " (Read-only file system); it failed at rename of " + fState, false},
        {"the folder's sync", [] { testtools::ArmFailingCall(testtools::FailingCall::kFsync, 2, EIO); },
         "Saved, but the folder could not be flushed: " + fPrefs + "/ (Input/output error)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ClXml(Run(&Commands::RestCmdHandler_saveState, {{"xml", "<Old/>"}})).RootName(), "OK");
        const std::string before = StoredText(fState);
        const std::string names = PrefsNames();
        c.arm();
        const ClXml reply(Run(&Commands::RestCmdHandler_saveState, {{"xml", "<New/>"}}));
        testtools::DisarmFailingCalls();
        EXPECT_EQ(reply.RootName(), "Error");
        EXPECT_EQ(ClAttributes(reply.Root()), "op=saveState feedback=" + c.says);
        EXPECT_EQ(Child(ClXml(Run(&Commands::RestCmdHandler_getState))), c.stored ? "<New/>" : "<Old/>");
        if (!c.stored) {
            EXPECT_EQ(StoredText(fState), before);
        }
        EXPECT_EQ(PrefsNames(), names);
    }
}

// A state whose older file's owner cannot be given to the new one (a failed fchown, as root) is
// saved with the notice every writer gives, in the answer's feedback: it was answered OK alone.
TEST_F(StateTest, AnOwnerThatCannotBeKeptIsToldWithTheAnswer)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "skipped: only root can give the older state another user's owner";
    ASSERT_EQ(ClXml(Run(&Commands::RestCmdHandler_saveState, {{"xml", "<Old/>"}})).RootName(), "OK");
    ASSERT_EQ(chown(fState.c_str(), 12347, static_cast<gid_t>(-1)), 0);
    testtools::ArmFailingCall(testtools::FailingCall::kFchown, 1, EPERM);
    const ClXml reply(Run(&Commands::RestCmdHandler_saveState, {{"xml", "<New/>"}}));
    testtools::DisarmFailingCalls();
    EXPECT_EQ(reply.RootName(), "OK");
    EXPECT_EQ(ClAttributes(reply.Root()),
              "op=saveState feedback=Saved as this user's file: the older file's owner (12347) could not be "
              "kept: " +
                  fState);
    EXPECT_EQ(Child(ClXml(Run(&Commands::RestCmdHandler_getState))), "<New/>");
}

// A state file the palette's user may not write (its owner's write permission taken away, or
// immutable) is refused, named, and stays as it was.
TEST_F(StateTest, AStateFileThatMayNotBeWrittenIsRefused)
{
    ASSERT_EQ(ClXml(Run(&Commands::RestCmdHandler_saveState, {{"xml", "<Old/>"}})).RootName(), "OK");
    const std::string before = StoredText(fState);
    chmod(fState.c_str(), 0444);
    const ClXml reply(Run(&Commands::RestCmdHandler_saveState, {{"xml", "<New/>"}}));
    chmod(fState.c_str(), 0644);
    EXPECT_EQ(ClAttributes(reply.Root()),
              "op=saveState feedback=This could not be saved, and the older copy is kept: " + fState +
                  " (Permission denied); it failed at access of " + fState);
    EXPECT_EQ(StoredText(fState), before);
}

TEST_F(StateTest, NamedDocumentsStayInThePreferencesFolder)
{
    const ClXml written(
        Run(&Commands::RestCmdHandler_writeXMLDocument, {{"file", "Mine.xml"}, {"xml", "<M/>"}}));
    EXPECT_EQ(ClAttributes(written.Root()), "op=writeXMLDocument");
    const ClXml read(Run(&Commands::RestCmdHandler_readXMLDocument, {{"file", "Mine.xml"}}));
    EXPECT_EQ(ClAttributes(read.Root()), "op=readXMLDocument");
    EXPECT_EQ(Child(read), "<M/>");

    // Names that are not plain file names touch nothing, wherever they would lead.
    std::filesystem::create_directories(fPrefs + "/a");
    std::ofstream(fPrefs + "/a/b") << "<Inside/>";
    std::ofstream(fPrefs + "/../Outside.xml") << "<Outside/>";
    const std::string parentBefore = StoredText(fPrefs + "/../Outside.xml");
    for (const char* name : {"..", ".", "a/b", "", "../Outside.xml", "/etc/hostname"}) {
        const ClXml w(Run(&Commands::RestCmdHandler_writeXMLDocument, {{"file", name}, {"xml", "<Evil/>"}}));
        EXPECT_EQ(ClAttributes(w.Root()),
                  "op=writeXMLDocument feedback=This could not be saved: the name is not a plain file name.")
            << name;
        const ClXml r(Run(&Commands::RestCmdHandler_readXMLDocument, {{"file", name}}));
        EXPECT_EQ(ClAttributes(r.Root()), "op=readXMLDocument") << name;
        EXPECT_TRUE(r.Children().empty()) << name;
    }
    EXPECT_EQ(StoredText(fPrefs + "/a/b"), "<Inside/>");
    EXPECT_EQ(StoredText(fPrefs + "/../Outside.xml"), parentBefore);
    EXPECT_FALSE(std::filesystem::exists(fPrefs + "/...writing"));
}
