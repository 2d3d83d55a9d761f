// Item operations with the library window's answers scripted: the buttons that apply, deleting,
// new folders, favourites, the refusal of paths outside the library, and saving the selected layer
// of an open document as an item of its own.
#include "lib_quro/grouplayer.h"
#include "lib_quro/imagelayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_filestream.h"
#include "rv_imageio/rv_imageio.h"
#include "tests/common/locked_folder.h"
#include "tests/src/ContentLibrary/commands_fixture.h"
#include "tests/src/app_window_fixture.h"

#include <cstring>
#include <functional>
#include <unistd.h>

namespace {

using Commands = VelmoraContentLibraryCommands;

// Reads a whole file as raw bytes. A file that cannot be opened gives "", the same as an empty
// one, so a test that must prove absence asks the file system instead. Opening follows links:
// Slurp on a link gives the bytes of its target.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives the text stored in the link itself, unresolved, so it can be compared with the exact path
// a link was made from. readlink writes no terminating zero, hence the string is built from the
// returned count. A path that is absent or no link makes readlink return -1 and gives "".
std::string LinkTarget(const std::string& path)
{
    char buffer[4096];
    const ssize_t n = readlink(path.c_str(), buffer, sizeof(buffer));
    return n > 0 ? std::string(buffer, size_t(n)) : "";
}

}  // namespace

// The XML answer is the same for every id, even for a file that does not exist; what differs is
// whether a sound is posted. canDelete=true is therefore no promise: the delete handler judges the
// path for itself, as PathsOutsideTheLibraryAreRefusedWithoutAsking shows.
TEST_F(CommandsTest, QueryItemOpsAnswersAlikeAndPlaysSoundsOfTheLibraryOnly)
{
    struct Case {
        std::string id;
        bool plays;
    };
    // Sounds outside the library: a file beside it, a link inside it to that file, a ".." path out.
    const std::string outside = fHome.File("Rain.wav");
    // The unnamed stream closes at the end of the statement, so the byte is on disk before a link
    // or a handler reaches the file.
    std::ofstream(outside, std::ios::binary) << "x";
    Put("Audio/Rain.wav");
    ASSERT_EQ(symlink(outside.c_str(), Lib("Audio/Link.wav").c_str()), 0);
    // Lib("Audio/Link.wav") and the ".." path both begin with the library's folder as text, so
    // comparing prefixes would let them play; the path has to be resolved first. The document,
    // picture and folder rows lie inside the library and stay silent because they are no sounds.
    const Case cases[] = {
        {Put("Props/Dance.vlmr"), false},
        {Put("Images/Sky.jpg"), false},
        {Lib("Props"), false},
        {Lib("Audio/Rain.wav"), true},
        {outside, false},
        {Lib("Audio/Link.wav"), false},
        {Lib("Audio/../../Rain.wav"), false},
        {"/nowhere/Missing.mp3", false},
    };
    for (const Case& c : cases) {
        // Posts pile up in the list from run to run. Without the clear, the post of Audio/Rain.wav
        // would still be there in the next round, where the outside file expects 0.
        fCommands->fPosted.clear();
        const ClXml xml(Run(&Commands::RestCmdHandler_queryItemOps, {{"id", c.id}, {"categoryId", "props"}}));
        EXPECT_EQ(ClAttributes(xml.Root()), "op=queryItemOps id=" + c.id +
                                                " canAdd=true canApply=false canDelete=true canFavorite=true "
                                                "extendedDetails=")
            << c.id;
        // Fatal on a mismatch, because the lines below index entry 0, which must not be read from
        // an empty list.
        ASSERT_EQ(fCommands->fPosted.size(), c.plays ? 1u : 0u) << c.id;
        if (c.plays) {
            EXPECT_EQ(fCommands->fPosted[0].what, 9305);
            EXPECT_EQ(fCommands->fPosted[0].path, c.id);
        }
        EXPECT_TRUE(fCommands->fHanded.empty());
    }
}

// Two runs on the same id differ only in the scripted answer: 1 yields OK with the operation and
// id echoed, 0 yields Cancel with no attributes.
TEST_F(CommandsTest, DelItemAsksAndAnswersTheChoice)
{
    const std::string dance = Put("Props/Dance.vlmr");
    // The answers are used up in order, one for each question a handler asks, so their order must
    // follow the order of the runs below.
    fCommands->fAnswers = {1, 0};
    const ClXml yes(Run(&Commands::RestCmdHandler_delItem, {{"id", dance}}));
    EXPECT_EQ(yes.RootName(), "OK");
    EXPECT_EQ(ClAttributes(yes.Root()), "op=delItem id=" + dance);
    const ClXml no(Run(&Commands::RestCmdHandler_delItem, {{"id", dance}}));
    EXPECT_EQ(no.RootName(), "Cancel");
    EXPECT_EQ(ClAttributes(no.Root()), "");
    // Two entries for two runs: the declined request was handed over as well. The Cancel above
    // thus comes from the scripted 0 and not from a refused path, which would leave this list
    // empty.
    ASSERT_EQ(fCommands->fHanded.size(), 2u);
    EXPECT_EQ(fCommands->fHanded[0].what, 9306);
    EXPECT_EQ(fCommands->fHanded[0].path, dance);
}

// Cancel alone would not tell a refusal from a declined question. The test separates them by
// scripting nothing but yes and by requiring that no request was handed over.
TEST_F(CommandsTest, PathsOutsideTheLibraryAreRefusedWithoutAsking)
{
    const std::string outside = fHome.Write("elsewhere/Dance.vlmr");
    // The first ".." undoes Props and the other four climb above the library, yet the text still
    // starts with the library's own path.
    const std::string escape = Lib("Props/../../../../../elsewhere/Dance.vlmr");
    std::filesystem::create_directories(Lib("Props"));
    const std::string link = Lib("Props/Out");
    ASSERT_EQ(symlink(fHome.File("elsewhere").c_str(), link.c_str()), 0);
    // More yes answers than the seven cases could use, if each asked once. Should a handler ask
    // after all, it would be told yes, so a Cancel cannot stem from a declined question.
    fCommands->fAnswers = {1, 1, 1, 1, 1, 1, 1, 1};
    struct Case {
        const char* name;
        // A pointer to member lets one table drive four different handlers through the same Run
        // call.
        void (Commands::*handler)(ContentLibraryConnection*);
        std::map<std::string, std::string> vars;
    };
    // The library folder itself is refused as a thing to delete, although folders in it are
    // accepted elsewhere as places to work in. saveItem answers a bare Item when it has nothing it
    // can save (see WithoutADocumentTheItemIsBare), so its Cancel here speaks about the folder and
    // not about a missing layer.
    const Case cases[] = {
        {"delete outside", &Commands::RestCmdHandler_delItem, {{"id", outside}}},
        {"delete climbing out", &Commands::RestCmdHandler_delItem, {{"id", escape}}},
        {"delete through a link", &Commands::RestCmdHandler_delItem, {{"id", link + "/Dance.vlmr"}}},
        {"delete the library", &Commands::RestCmdHandler_delItem, {{"id", fLibrary}}},
        {"new folder outside",
         &Commands::RestCmdHandler_addFolderClick,
         {{"folderId", fHome.File("elsewhere")}}},
        {"favourite into a link",
         &Commands::RestCmdHandler_addToFavorites,
         {{"folderId", link}, {"selectedItemId", outside}}},
        {"save outside", &Commands::RestCmdHandler_saveItem, {{"folderId", fHome.File("elsewhere")}}},
    };
    for (const Case& c : cases) {
        const ClXml xml(Run(c.handler, c.vars));
        EXPECT_EQ(xml.RootName(), "Cancel") << c.name;
    }
    EXPECT_TRUE(fCommands->fHanded.empty());
    // Looks at the disk as well as the answers. The folder "elsewhere" was given Dance.vlmr alone,
    // so a Dance.png in it could only have been written by one of the handlers, for instance
    // through the link.
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_FALSE(std::filesystem::exists(fHome.File("elsewhere/Dance.png")));
}

// The request names just the parent folder; the new folder's name is taken from the scripted
// window. The first run is accepted with 1, the second declined with 0.
TEST_F(CommandsTest, AddFolderClickAnswersTheNewFolder)
{
    std::filesystem::create_directories(Lib("Props"));
    fCommands->fAnswers = {1, 0};
    fCommands->fFolderName = "Trees";
    const ClXml made(Run(&Commands::RestCmdHandler_addFolderClick, {{"folderId", Lib("Props")}}));
    EXPECT_EQ(ClAttributes(made.Root()), "op=addFolderClick");
    const auto folders = made.Children();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0]->GetName(), "Folder");
    EXPECT_EQ(ClAttributes(folders[0]), "label=Trees id=" + Lib("Props/Trees"));
    // The answer nests: the root holds the new Folder, and that Folder holds its own listing, here
    // the single marker of an empty folder.
    const auto inside = made.Children(folders[0]);
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(ClAttributes(inside[0]), "label=<< empty >>");
    EXPECT_TRUE(std::filesystem::is_directory(Lib("Props/Trees")));
    ASSERT_EQ(fCommands->fHanded.size(), 1u);
    EXPECT_EQ(fCommands->fHanded[0].what, 9307);
    // What is handed over is the parent, Props, and not Props/Trees, since the new name is not
    // known until the question is answered.
    EXPECT_EQ(fCommands->fHanded[0].path, Lib("Props"));

    const ClXml declined(Run(&Commands::RestCmdHandler_addFolderClick, {{"folderId", Lib("Props")}}));
    // Declining a new folder answers OK without children, unlike delItem, where declining answers
    // Cancel. A caller must look for the Folder child, not at the root's name, to learn whether a
    // folder was made.
    EXPECT_EQ(declined.RootName(), "OK");
    EXPECT_TRUE(declined.Children().empty());
}

// A favourite is a symbolic link in Favorites to the original item, with the item's companion PNG
// placed next to the link. Three items in turn cover one with a picture, one that is a picture,
// and one whose place is taken.
TEST_F(CommandsTest, AddToFavoritesLinksWithItsPicture)
{
    const std::string dance = Put("Props/Dance.vlmr");
    Put("Props/Dance.png", "picture");
    const std::string sky = Put("Images/Sky.png", "sky");
    const std::string favourites = Lib("Favorites");

    // Both "*" and the empty folderId used further down mean the Favorites folder itself. Nothing
    // here creates that folder beforehand, so the handler has to.
    const ClXml added(
        Run(&Commands::RestCmdHandler_addToFavorites, {{"folderId", "*"}, {"selectedItemId", dance}}));
    EXPECT_EQ(ClAttributes(added.Root()), "");
    ASSERT_EQ(added.Children().size(), 1u);
    // The record carries two paths: id stays the original item, while trueId is the link inside
    // Favorites. For this item the thumbnail is the picture beside the link, not the one in Props.
    EXPECT_EQ(ClAttributes(added.Children()[0]), "label=Dance id=" + dance + " trueId=" + favourites +
                                                     "/Dance.vlmr thumbnail=" + favourites + "/Dance.png");
    EXPECT_EQ(LinkTarget(favourites + "/Dance.vlmr"), dance);
    EXPECT_EQ(Slurp(favourites + "/Dance.png"), "picture");

    // A picture stands for itself; nothing is copied.
    const ClXml picture(
        Run(&Commands::RestCmdHandler_addToFavorites, {{"folderId", ""}, {"selectedItemId", sky}}));
    ASSERT_EQ(picture.Children().size(), 1u);
    EXPECT_EQ(ClAttr(picture.Children()[0], "thumbnail"), sky);
    EXPECT_EQ(LinkTarget(favourites + "/Sky.png"), sky);

    // A file already at the link's place stays.
    const std::string lamp = Put("Props/Lamp.vlmr");
    Put("Favorites/Lamp.vlmr", "mine");
    const ClXml kept(
        Run(&Commands::RestCmdHandler_addToFavorites, {{"folderId", "*"}, {"selectedItemId", lamp}}));
    // The answer names Favorites/Lamp.vlmr even though that is the user's own file and no link to
    // Props/Lamp.vlmr. The next line proves that its bytes were left alone.
    EXPECT_EQ(ClAttr(kept.Children()[0], "trueId"), favourites + "/Lamp.vlmr");
    EXPECT_EQ(Slurp(favourites + "/Lamp.vlmr"), "mine");
    // Adding to an existing folder asks nothing; the question comes with makeNewFolder, as
    // AddToFavoritesInANewFolder shows.
    EXPECT_TRUE(fCommands->fHanded.empty());
}

// The picture's copy goes only beside this item's own link, where nothing stands: whatever is at
// its place already is read, never written, and the item's own picture stands in as thumbnail.
TEST_F(CommandsTest, AddToFavoritesWritesNoPictureThatIsThereAlready)
{
    const std::string favourites = Lib("Favorites");
    // Never created by the test. The dangling link of the last case points here, so the file would
    // appear if a copy were written through that link.
    const std::string planted = fHome.File("planted.png");
    // The installed assets stand in a scratch folder: root could write into the real ones.
    const std::string assets = fHome.File("share/Library");
    // Sun.png lies outside the library, where items are otherwise refused. Making the scratch
    // folder the resource library is what lets it be taken as a favourite.
    fCommands->fResourceLibrary = assets.c_str();
    const std::string sun = assets + "/Images/Sun.png";
    std::filesystem::create_directories(assets + "/Images");
    std::ofstream(sun, std::ios::binary) << "the installed image";
    struct Case {
        const char* name;
        std::string item;
        // Lays out the case before its item is added. The return type must be void, because a
        // fatal ASSERT inside it is a plain return; such a failure ends that function alone and
        // the loop goes on.
        std::function<void()> before;
        std::string watched;   // a file that must keep its bytes, or stay absent ("")
        std::string expected;  // its bytes; "" for absent
    };
    // The cases turn on shared stems. For Props/Sky.vlmr the copy would go to Favorites/Sky.png,
    // but the first case has already made that a link to Images/Sky.png. Writing there would
    // follow the link and replace the image item's bytes with "the item's picture".
    const Case cases[] = {
        {"a link to a library image", "Props/Sky.vlmr",
         [&] {
             Run(&Commands::RestCmdHandler_addToFavorites,
                 {{"folderId", "*"}, {"selectedItemId", Put("Images/Sky.png", "the image item")}});
             ASSERT_EQ(LinkTarget(favourites + "/Sky.png"), Lib("Images/Sky.png"));
         },
         Lib("Images/Sky.png"), "the image item"},
        {"a link to an installed image", "Props/Sun.vlmr",
         [&] {
             Run(&Commands::RestCmdHandler_addToFavorites, {{"folderId", "*"}, {"selectedItemId", sun}});
             ASSERT_EQ(LinkTarget(favourites + "/Sun.png"), sun);
         },
         sun, "the installed image"},
        {"the user's own item and picture", "Props/Lamp.vlmr",
         [&] {
             Put("Favorites/Lamp.vlmr", "mine");
             Put("Favorites/Lamp.png", "my picture");
         },
         favourites + "/Lamp.png", "my picture"},
        {"the user's own item without a picture", "Props/Tree.vlmr",
         [&] { Put("Favorites/Tree.vlmr", "mine"); }, favourites + "/Tree.png", ""},
        {"a dangling link where the copy goes", "Props/Moon.vlmr",
         [&] {
             // Earlier cases have made this folder by now; creating it again does no harm and
             // keeps the case from depending on its place in the table.
             std::filesystem::create_directories(favourites);
             ASSERT_EQ(symlink(planted.c_str(), (favourites + "/Moon.png").c_str()), 0);
         },
         planted, ""},
    };
    for (const Case& c : cases) {
        c.before();
        const std::string item = Put(c.item);
        // Cuts the five characters of ".vlmr" and adds ".png": Props/Sky.vlmr has 14 characters,
        // the first 9 are Props/Sky, and the result is Props/Sky.png. An item added to the table
        // needs an ending of that same length.
        const std::string picture = Put(c.item.substr(0, c.item.size() - 5) + ".png", "the item's picture");
        const ClXml added(
            Run(&Commands::RestCmdHandler_addToFavorites, {{"folderId", "*"}, {"selectedItemId", item}}));
        ASSERT_EQ(added.Children().size(), 1u) << c.name;
        EXPECT_EQ(ClAttr(added.Children()[0], "thumbnail"), picture) << c.name;
        // An empty expectation means absent, which Slurp cannot tell from an empty file.
        // symlink_status looks at the entry itself, so even a dangling link at the watched path
        // would count as present.
        if (c.expected.empty())
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(c.watched))) << c.name;
        else
            EXPECT_EQ(Slurp(c.watched), c.expected) << c.name;
    }
    // Holding back the picture does not hold back the favourite: Sky.png is still the older link,
    // and Sky.vlmr was linked beside it.
    EXPECT_EQ(LinkTarget(favourites + "/Sky.png"), Lib("Images/Sky.png"));
    EXPECT_EQ(LinkTarget(favourites + "/Sky.vlmr"), Lib("Props/Sky.vlmr"));

    // The same favourite again finds its own copy and keeps naming it.
    const std::string dance = Put("Props/Dance.vlmr");
    Put("Props/Dance.png", "dance");
    // On the second round both the link and its PNG are already there. Since the link leads to
    // this very item, the PNG is taken as its own and named again, unlike in the cases above,
    // where the picture in Props was named.
    for (int time = 0; time < 2; ++time) {
        const ClXml added(
            Run(&Commands::RestCmdHandler_addToFavorites, {{"folderId", "*"}, {"selectedItemId", dance}}));
        ASSERT_EQ(added.Children().size(), 1u) << time;
        EXPECT_EQ(ClAttr(added.Children()[0], "thumbnail"), favourites + "/Dance.png") << time;
    }
    EXPECT_EQ(Slurp(favourites + "/Dance.png"), "dance");
}

// With makeNewFolder the handler first asks for a folder name and then puts the link inside the
// new folder.
TEST_F(CommandsTest, AddToFavoritesInANewFolder)
{
    const std::string dance = Put("Props/Dance.vlmr");
    fCommands->fAnswers = {1, 0};
    fCommands->fFolderName = "Heroes";
    const std::map<std::string, std::string> vars = {
        {"folderId", "*"}, {"selectedItemId", dance}, {"makeNewFolder", "true"}};
    const ClXml made(Run(&Commands::RestCmdHandler_addToFavorites, vars));
    const auto folders = made.Children();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0]->GetName(), "Folder");
    EXPECT_EQ(ClAttributes(folders[0]), "label=Heroes id=" + Lib("Favorites/Heroes"));
    // The Folder record holds the record of the new favourite instead of the empty marker that
    // addFolderClick gives.
    ASSERT_EQ(made.Children(folders[0]).size(), 1u);
    EXPECT_EQ(ClAttr(made.Children(folders[0])[0], "trueId"), Lib("Favorites/Heroes/Dance.vlmr"));
    EXPECT_EQ(LinkTarget(Lib("Favorites/Heroes/Dance.vlmr")), dance);

    // The same request declined: OK with nothing in it, so no folder and no link are reported.
    const ClXml declined(Run(&Commands::RestCmdHandler_addToFavorites, vars));
    EXPECT_EQ(declined.RootName(), "OK");
    EXPECT_EQ(ClAttributes(declined.Root()), "");
    EXPECT_TRUE(declined.Children().empty());
    // Each run put its question once, the declined one included.
    EXPECT_EQ(fCommands->fHanded.size(), 2u);
}

// A favourite whose link the folder refuses is no favourite: the page is answered Error with the
// refused call's reason, which it shows, and not the record of a link that is not there.
TEST_F(CommandsTest, AFavouriteTheFolderRefusesIsAnsweredWithItsReason)
{
    const std::string dance = Put("Props/Dance.vlmr");
    Put("Props/Dance.png", "picture");
    const std::string favourites = Lib("Favorites");
    // The folder has to exist before it is locked, and the lock object has to live through the
    // handler's run, so that the refusal comes from making the link and not from making the
    // folder.
    std::filesystem::create_directories(favourites);
    testtools::LockedFolder lock(favourites);
    // Where the lock cannot be made, the handler would simply succeed, so the test is skipped with
    // the reason rather than failed.
    if (!lock.Made())
        GTEST_SKIP() << lock.Why();
    const ClXml refused(
        Run(&Commands::RestCmdHandler_addToFavorites, {{"folderId", "*"}, {"selectedItemId", dance}}));
    EXPECT_EQ(refused.RootName(), "Error");
    // The expected reason is built from the error the lock reports, so the text follows whichever
    // error this system gives.
    EXPECT_EQ(ClAttributes(refused.Root()),
              "op=addToFavorites feedback=This could not be added to the "
              "favourites: " +
                  favourites + "/Dance.vlmr (" + std::strerror(lock.Error()) + ")");
    EXPECT_TRUE(refused.Children().empty());
    // The picture must not be left behind on its own when the link fails, so the folder has to
    // stay wholly empty.
    EXPECT_TRUE(std::filesystem::is_empty(favourites));
}

// ---- Saving a layer: the main window on the headless backend ----

class SaveItemTest : public AppWindowTest {
protected:
    void SetUp() override
    {
        // The base comes first because it provides fApp, from which the library folder is read
        // below.
        AppWindowTest::SetUp();
        fCommands = std::make_unique<ScriptedCommands>();
        fLibrary = fApp->LibraryFolder().Buffer();
        std::filesystem::create_directories(fLibrary + "/Props");
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp. Tests point fMain at a window of the base
        // fixture, so the commands go before the base does.
        fCommands.reset();
        AppWindowTest::TearDown();
    }
    // Calls the handler directly on a connection held in memory and parses what it wrote, with no
    // server involved. Which layer gets saved is not in the request: it comes from the selection
    // in the document of fMain.
    ClXml Save(const std::string& folder)
    {
        MemoryConnection connection({{"folderId", folder}, {"categoryId", "props"}, {"itemId", ""}});
        fCommands->RestCmdHandler_saveItem(&connection);
        return ClXml(connection.fOut);
    }
    // A test with a document must set fMain to its window before calling Save; one that leaves it
    // alone gets the answer for no document.
    std::unique_ptr<ScriptedCommands> fCommands;
    std::string fLibrary;
};

// With no window given there is no layer to save, and the answer is an Item without label or id,
// neither Cancel nor Error.
TEST_F(SaveItemTest, WithoutADocumentTheItemIsBare)
{
    const ClXml xml = Save(fLibrary + "/Props");
    EXPECT_EQ(xml.RootName(), "Item");
    EXPECT_EQ(ClAttributes(xml.Root()), "");
}

TEST_F(SaveItemTest, SavesTheSelectedLayerAndLeavesTheDocumentAsItWas)
{
    TestQuroWnd* wnd = OpenWindow();
    QuroDoc* doc = wnd->Doc();
    ASSERT_NE(doc, nullptr);
    fCommands->fMain = wnd;
    // Settings given here are looked for again in the saved file, to show that it takes them from
    // the open document.
    doc->SetFps(12.0f);
    doc->SetShape(320, 200);
    auto* group = new GroupLayer();
    group->SetName("Garden");
    doc->AddLayer(group);
    // The first round selects a layer at the top of the document, the second one inside the group,
    // because the layer has to be found again in a different place each time.
    for (const bool nested : {false, true}) {
        auto* tree = new MeshLayer();
        tree->SetName("Tree 1");
        if (nested)
            group->AddLayer(tree, true);
        else
            doc->AddLayer(tree);
        doc->SetSelLayer(tree);
        // Counted after the layer was added, so the comparison below measures the save alone.
        const int layers = doc->CountLayers();
        const std::string file = fLibrary + "/Props/Tree 1.vlmr";
        // Both rounds use the name "Tree 1". Without the removal the second save would find the
        // name taken and become "Tree 1 2".
        std::filesystem::remove(file);

        const ClXml xml = Save(fLibrary + "/Props");
        EXPECT_EQ(ClAttributes(xml.Root()), "label=Tree 1 id=" + file + " thumbnail=" +
                                                fCommands->fResourceLibrary.Buffer() + "/DocumentIcon.png")
            << nested;
        // The file reads back as a document of the one layer, with the document's settings.
        RV_FileStream in;
        ASSERT_EQ(in.Open(file.c_str(), true), 0) << nested;
        QuroDoc saved(&in);
        // A damaged file still yields an object, so this is checked before the layers and settings
        // are trusted.
        EXPECT_FALSE(saved.IsCorrupt()) << nested;
        ASSERT_EQ(saved.CountLayers(), 1) << nested;
        EXPECT_STREQ(saved.Layer(0)->Name(), "Tree 1");
        EXPECT_EQ(saved.Width(), 320);
        EXPECT_FLOAT_EQ(saved.Fps(), 12.0f);
        // The open document still holds the layer where it was.
        EXPECT_EQ(doc->CountLayers(), layers) << nested;
        EXPECT_TRUE(doc->IsLayerValid(tree)) << nested;
        // A layer at the top has no parent, so null is expected in the first round and the group
        // in the second.
        EXPECT_EQ(tree->Parent(), nested ? static_cast<QuroLayer*>(group) : nullptr);
        EXPECT_EQ(doc->SelLayer(), tree);
        if (nested) {
            // The parent pointer and the group's own list are checked apart: the layer has to be
            // back in the list exactly once.
            ASSERT_EQ(group->CountLayers(), 1);
            EXPECT_EQ(group->Layer(0), tree);
        }
    }
}

// An item already in the folder under the layer's name (shipped content, an earlier item of the
// user's, even a link) keeps its bytes: the layer becomes an item of the next free name.
TEST_F(SaveItemTest, AnItemOfTheSameNameIsKeptAndTheLayerTakesTheNextName)
{
    TestQuroWnd* wnd = OpenWindow();
    QuroDoc* doc = wnd->Doc();
    ASSERT_NE(doc, nullptr);
    fCommands->fMain = wnd;
    auto* tree = new MeshLayer();
    tree->SetName("Tree 1");
    doc->AddLayer(tree);
    doc->SetSelLayer(tree);
    const std::string props = fLibrary + "/Props";
    std::ofstream(props + "/Tree 1.vlmr", std::ios::binary) << "shipped";
    // A link to nothing still takes its name. A test that follows links would call "Tree 1 2"
    // free, and the save would then write through it into nowhere.vlmr.
    ASSERT_EQ(symlink(fFolder.File("nowhere.vlmr").c_str(), (props + "/Tree 1 2.vlmr").c_str()), 0);

    // The number is added after the whole layer name, so "Tree 1" leads to "Tree 1 2" and not to
    // "Tree 2". The file holds the plain name and the link holds 2, so the first save gets 3; that
    // file then pushes the second save to 4.
    for (const char* expected : {"Tree 1 3", "Tree 1 4"}) {
        const std::string file = props + "/" + expected + ".vlmr";
        const ClXml xml = Save(props);
        EXPECT_EQ(ClAttributes(xml.Root()), std::string("label=") + expected + " id=" + file + " thumbnail=" +
                                                fCommands->fResourceLibrary.Buffer() + "/DocumentIcon.png");
        RV_FileStream in;
        ASSERT_EQ(in.Open(file.c_str(), true), 0) << expected;
        QuroDoc saved(&in);
        ASSERT_EQ(saved.CountLayers(), 1) << expected;
        // The number belongs to the item's file and label; the layer stored inside keeps its own
        // name.
        EXPECT_STREQ(saved.Layer(0)->Name(), "Tree 1");
    }
    EXPECT_EQ(Slurp(props + "/Tree 1.vlmr"), "shipped");
    EXPECT_FALSE(std::filesystem::exists(fFolder.File("nowhere.vlmr")));
    EXPECT_TRUE(doc->IsLayerValid(tree));
}

// The item takes copies of its layer's media, so that it travels with the library; the user's
// layer keeps naming its own files.
TEST_F(SaveItemTest, TheItemTakesItsMediaAndTheDocumentsLayerKeepsItsOwn)
{
    TestQuroWnd* wnd = OpenWindow();
    QuroDoc* doc = wnd->Doc();
    ASSERT_NE(doc, nullptr);
    fCommands->fMain = wnd;
    // The picture lies outside the folder being saved to, so the item cannot reach the library's
    // copy by chance.
    const std::string picture = fFolder.File("pic.png");
    {
        RV_BaseImage image;
        ASSERT_EQ(image.Initialize(4, 3, 32), 0);
        ASSERT_EQ(RV_ImageIo::SaveImage(picture.c_str(), &image, RV_ImageIo::Format_PNG, 100), 0);
    }
    auto* layer = new ImageLayer();
    layer->SetName("Photo");
    doc->AddLayer(layer);
    layer->SetSourceImage(picture.c_str());
    doc->SetSelLayer(layer);

    const ClXml xml = Save(fLibrary + "/Props");
    const std::string file = fLibrary + "/Props/Photo.vlmr";
    EXPECT_NE(ClAttributes(xml.Root()).find("id=" + file), std::string::npos);
    EXPECT_EQ(RV_Path(layer->SourceFile()), RV_Path(picture.c_str())) << "the document's layer was changed";
    // The item alone: its picture is the library's copy.
    std::filesystem::remove(picture);
    RV_FileStream in;
    ASSERT_EQ(in.Open(file.c_str(), true), 0);
    QuroDoc saved(&in);
    ASSERT_EQ(saved.CountLayers(), 1);
    auto* kept = dynamic_cast<ImageLayer*>(saved.Layer(0));
    ASSERT_NE(kept, nullptr);
    const std::string named = static_cast<const char*>(kept->SourceFile());
    // rfind with position 0 can match at the very start or not at all, which makes this a "begins
    // with" test: 0 when the path lies under Props, npos otherwise.
    EXPECT_EQ(named.rfind(fLibrary + "/Props/", 0), 0u) << named;
    EXPECT_TRUE(std::filesystem::is_regular_file(named)) << named;
}

TEST_F(SaveItemTest, NamesThatLeaveTheFolderSaveNothing)
{
    TestQuroWnd* wnd = OpenWindow();
    QuroDoc* doc = wnd->Doc();
    ASSERT_NE(doc, nullptr);
    fCommands->fMain = wnd;
    auto* layer = new MeshLayer();
    doc->AddLayer(layer);
    doc->SetSelLayer(layer);
    // "a/b" would need a subfolder, "." and ".." are folder names, and "" leaves only the
    // extension. Each is answered with the bare Item, the same as having no document.
    for (const char* name : {"a/b", ".", "..", ""}) {
        layer->SetName(name);
        const ClXml xml = Save(fLibrary + "/Props");
        EXPECT_EQ(xml.RootName(), "Item") << name;
        EXPECT_EQ(ClAttributes(xml.Root()), "") << name;
    }
    // One look after the loop covers all four names, since each save went to the same folder.
    EXPECT_TRUE(std::filesystem::is_empty(fLibrary + "/Props"));
    // With the extension added, the name ".." becomes "...vlmr"; this looks for that file one
    // level up, beside Props.
    EXPECT_FALSE(std::filesystem::exists(fLibrary + "/...vlmr"));
}

// An item the folder refuses is answered Error with the save's own message (the file and the
// refused call's reason), which the page shows, and not as an item without a name.
TEST_F(SaveItemTest, AnItemTheFolderRefusesIsAnsweredWithTheSavesReason)
{
    TestQuroWnd* wnd = OpenWindow();
    QuroDoc* doc = wnd->Doc();
    ASSERT_NE(doc, nullptr);
    fCommands->fMain = wnd;
    auto* layer = new MeshLayer();
    layer->SetName("Tree");
    doc->AddLayer(layer);
    doc->SetSelLayer(layer);
    const std::string props = fLibrary + "/Props";
    // Made after the document is ready and kept until the checks are done, so the write of the
    // item meets the locked folder.
    testtools::LockedFolder lock(props);
    if (!lock.Made())
        GTEST_SKIP() << lock.Why();
    const ClXml xml = Save(props);
    EXPECT_EQ(xml.RootName(), "Error");
    // The message names the target file first and ends with the step that failed, here the open in
    // the folder, whose path is given with a trailing slash.
    EXPECT_EQ(ClAttributes(xml.Root()), "op=saveItem feedback=The file could not be written: " + props +
                                            "/Tree.vlmr (" + std::strerror(lock.Error()) +
                                            "); it failed at open of " + props + "/");
    EXPECT_TRUE(std::filesystem::is_empty(props));
    // A failed save must leave the open document holding its layer, just as a successful one does.
    EXPECT_TRUE(doc->IsLayerValid(layer));
}

// The page only offers the library's own items and folders: a command naming another path (from
// any local program that got hold of the token) lists and links nothing.
TEST_F(CommandsTest, PathsOutsideTheLibraryAreRefused)
{
    const std::string outside = fHome.File("outside");
    std::filesystem::create_directories(outside);
    std::ofstream(outside + "/secret.vlmr") << "x";
    std::ofstream(outside + "/secret.png") << "x";
    Put("Props/Lamp.vlmr");
    const std::string favorites = Lib("Favorites");
    // Four ways out: a system folder, a folder beside the library, a path that starts inside and
    // climbs, and the library's parent reached by a single "..".
    for (const std::string& folder :
         {std::string("/etc"), outside, Lib("Props/../../../outside"), Lib("..")}) {
        const ClXml xml(Run(&Commands::RestCmdHandler_scanFolder, {{"id", folder}}));
        EXPECT_EQ(xml.RootName(), "Cancel") << folder;
        EXPECT_TRUE(xml.Children().empty()) << folder;
    }
    for (const std::string& item :
         {std::string("/etc/passwd"), outside + "/secret.vlmr", Lib("Props/../../../outside/secret.vlmr")}) {
        const ClXml xml(
            Run(&Commands::RestCmdHandler_addToFavorites, {{"folderId", "*"}, {"selectedItemId", item}}));
        EXPECT_EQ(xml.RootName(), "Cancel") << item;
    }
    std::error_code ec;
    // With an error_code a missing folder gives false instead of an exception, so this holds only
    // when Favorites exists and has nothing in it.
    EXPECT_TRUE(std::filesystem::is_empty(favorites, ec)) << favorites;
    // The library's own folders and items still pass.
    EXPECT_EQ(ClXml(Run(&Commands::RestCmdHandler_scanFolder, {{"id", Lib("Props")}})).RootName(), "OK");
    EXPECT_EQ(ClXml(Run(&Commands::RestCmdHandler_addToFavorites,
                        {{"folderId", "*"}, {"selectedItemId", Lib("Props/Lamp.vlmr")}}))
                  .RootName(),
              "OK");
}
