// The search: one folder per request, breadth first, words matched in lower case, matching folders
// not entered, links to folders not followed, cancelling, and the rewrite of the search options.
#include "tests/src/ContentLibrary/commands_fixture.h"

#include <unistd.h>

namespace {

using Commands = VelmoraContentLibraryCommands;

// The ids of a search reply's records, in order, and its "more".
struct Page {
    // Each entry is the element name, a colon and the id attribute, so a comparison tells an Item
    // from a Folder as well as checking the path and the order.
    std::vector<std::string> ids;
    std::string more;
};

// Serves the first reply and the continued ones alike, because continueSearch also answers with op
// "search". The op check does not stop the test, so the page is still filled when it fails.
Page Read(const std::string& reply)
{
    const ClXml xml(reply);
    Page page;
    EXPECT_EQ(ClAttr(xml.Root(), "op"), "search");
    page.more = ClAttr(xml.Root(), "more");
    for (wxXmlNode* n : xml.Children())
        page.ids.push_back(n->GetName().ToStdString() + ":" + ClAttr(n, "id"));
    return page;
}

}  // namespace

// One matching word is enough: "tree house" finds Tree Hero and TreeTop, which lack "house", but
// neither Lamp nor Knight. The first request reads Props and queues Deeper behind Characters, so
// "more" stays "true" until the third request has read Deeper.
TEST_F(CommandsTest, SearchGoesFolderByFolderInCategoryOrder)
{
    Put("Props/Treehouse.vlmr");
    Put("Props/Lamp.vlmr");
    Put("Props/Deeper/TreeTop.vlmr");
    Put("Characters/Tree Hero.vlmr");
    Put("Characters/Knight.vlmr");

    // Treehouse holds both words and is listed once; "props" is searched first.
    Page page =
        Read(Run(&Commands::RestCmdHandler_search, {{"key", "tree house"}, {"categoryIds", "props,chars"}}));
    EXPECT_EQ(page.ids, std::vector<std::string>{"Item:" + Lib("Props/Treehouse.vlmr")});
    EXPECT_EQ(page.more, "true");
    page = Read(Run(&Commands::RestCmdHandler_continueSearch));
    EXPECT_EQ(page.ids, std::vector<std::string>{"Item:" + Lib("Characters/Tree Hero.vlmr")});
    EXPECT_EQ(page.more, "true");
    // The sub-folder that did not match was queued behind the categories.
    page = Read(Run(&Commands::RestCmdHandler_continueSearch));
    EXPECT_EQ(page.ids, std::vector<std::string>{"Item:" + Lib("Props/Deeper/TreeTop.vlmr")});
    EXPECT_EQ(page.more, "false");
    // Continuing after the end is allowed and gives another empty page, not an error.
    page = Read(Run(&Commands::RestCmdHandler_continueSearch));
    EXPECT_TRUE(page.ids.empty());
    EXPECT_EQ(page.more, "false");
}

TEST_F(CommandsTest, SearchEndsAtOnceWithoutKnownCategories)
{
    Put("Props/Tree.vlmr");
    // Category ids are compared with their case, so "Props,CHARS" names none. In ",props" the
    // empty first entry keeps even the known id after it from being searched.
    for (const char* ids : {"", "nope", "Props,CHARS", ",props"}) {
        const Page page =
            Read(Run(&Commands::RestCmdHandler_search, {{"key", "tree"}, {"categoryIds", ids}}));
        EXPECT_TRUE(page.ids.empty()) << ids;
        EXPECT_EQ(page.more, "false") << ids;
    }
}

TEST_F(CommandsTest, MatchingFolderIsAnsweredAndNotEntered)
{
    Put("Props/Trees/Oak.vlmr");
    Put("Props/Trees/Tree Stump.vlmr");
    // Tree Stump.vlmr would match too, but its folder is answered in its place. As Trees is not
    // queued either, "more" is "false" on the first reply.
    Page page = Read(Run(&Commands::RestCmdHandler_search, {{"key", "TREE"}, {"categoryIds", "props"}}));
    EXPECT_EQ(page.ids, std::vector<std::string>{"Folder:" + Lib("Props/Trees")});
    EXPECT_EQ(page.more, "false");
    const ClXml xml(Run(&Commands::RestCmdHandler_search, {{"key", "trees"}, {"categoryIds", "props"}}));
    // Stops the test here if the count is wrong, since the next line reads the first child.
    ASSERT_EQ(xml.Children().size(), 1u);
    EXPECT_EQ(ClAttributes(xml.Children()[0]), "id=" + Lib("Props/Trees") + " label=Trees");
}

TEST_F(CommandsTest, SearchPictureIsItsOwnThumbnail)
{
    Put("Images/Sky.jpg");
    Put("Images/Sky.png");
    Put("Images/Sky Tune.wav");
    Put("Images/Sky Tune.png");
    const ClXml xml(Run(&Commands::RestCmdHandler_search, {{"key", "sky"}, {"categoryIds", "images"}}));
    // Keyed by id, so the test does not depend on the order of the records.
    std::map<std::string, std::string> thumbnails;
    for (wxXmlNode* n : xml.Children())
        thumbnails[ClAttr(n, "id")] = ClAttr(n, "thumbnail");
    // Sky.png hides behind Sky.jpg as in a scan; Sky Tune.png stands as an item of its own.
    EXPECT_EQ(thumbnails, (std::map<std::string, std::string>{
                              {Lib("Images/Sky.jpg"), Lib("Images/Sky.jpg")},
                              {Lib("Images/Sky Tune.wav"), Lib("Images/Sky Tune.png")},
                              {Lib("Images/Sky Tune.png"), Lib("Images/Sky Tune.png")},
                          }));
}

TEST_F(CommandsTest, EmptyKeyWalksEveryFolderAndMatchesNothing)
{
    Put("Props/A/B/Tree.vlmr");
    Put("Props/C/Tree.vlmr");
    // A leading space has the same effect as an empty key: the "tree" after it does not match the
    // Tree.vlmr files.
    for (const char* key : {"", " tree"}) {
        Page page = Read(Run(&Commands::RestCmdHandler_search, {{"key", key}, {"categoryIds", "props"}}));
        int requests = 1;
        // The limit of 20 ends the test with a failure if a search never reports its end.
        while (page.more == "true" && requests < 20) {
            EXPECT_TRUE(page.ids.empty()) << key;
            page = Read(Run(&Commands::RestCmdHandler_continueSearch));
            ++requests;
        }
        // The loop checks a page only before asking for the next, so the last one is checked here.
        EXPECT_TRUE(page.ids.empty()) << key;
        EXPECT_EQ(requests, 4) << key;  // Props, A, C, B
    }
}

TEST_F(CommandsTest, LinkToAParentFolderIsNotFollowed)
{
    Put("Props/Inner/Lamp.vlmr");
    // Without the link the count below would be 2 anyway and prove nothing, so a failed symlink
    // ends the test.
    ASSERT_EQ(symlink(Lib("Props").c_str(), Lib("Props/Inner/Loop").c_str()), 0);
    // The key must not match Inner, because a matching folder is not entered and the link would
    // never be met.
    Page page = Read(Run(&Commands::RestCmdHandler_search, {{"key", "zzz"}, {"categoryIds", "props"}}));
    int requests = 1;
    while (page.more == "true" && requests < 20) {
        page = Read(Run(&Commands::RestCmdHandler_continueSearch));
        ++requests;
    }
    // One request for Props and one for Inner. Following Loop would lead back to Props and raise
    // the count.
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(page.more, "false");
}

TEST_F(CommandsTest, CancelAndNewSearchDropTheRunningOne)
{
    Put("Props/Deep/Tree.vlmr");
    Put("Characters/Tree Man.vlmr");
    Put("Characters/Lamp Man.vlmr");
    Page page =
        Read(Run(&Commands::RestCmdHandler_search, {{"key", "tree"}, {"categoryIds", "props,chars"}}));
    // Characters and Deep are still waiting, so the cancel has something to drop: without it the
    // next request would find Tree Man.
    EXPECT_EQ(page.more, "true");
    const ClXml cancelled(Run(&Commands::RestCmdHandler_cancelSearch));
    EXPECT_EQ(ClAttributes(cancelled.Root()), "op=cancelSearch");
    page = Read(Run(&Commands::RestCmdHandler_continueSearch));
    EXPECT_TRUE(page.ids.empty());
    EXPECT_EQ(page.more, "false");

    // A second search while one runs starts afresh: only the new words and folders.
    Read(Run(&Commands::RestCmdHandler_search, {{"key", "tree"}, {"categoryIds", "props,chars"}}));
    page = Read(Run(&Commands::RestCmdHandler_search, {{"key", "lamp"}, {"categoryIds", "chars"}}));
    EXPECT_EQ(page.ids, std::vector<std::string>{"Item:" + Lib("Characters/Lamp Man.vlmr")});
    // Deep, queued by the replaced search, would make this "true" if it had survived.
    EXPECT_EQ(page.more, "false");
}

TEST_F(CommandsTest, FilterSearchParamsOffersOurSoftware)
{
    const std::string values = "<values>Velmora~Velmora|Wavefront OBJ~Wavefront OBJ</values>\n";
    struct Case {
        const char* name;
        std::string params;
        std::string expected;
    };
    // The label is matched without regard to case or trailing spaces, and our values line takes
    // the place of the line after it. With the label last there is no such line and ours is added.
    // Each line written ends in a line feed, even where the input had none.
    const Case cases[] = {
        {"four lines", "<group>\n   <Label>SoftWare</Label>  \n<values>Theirs~Theirs</values>\n</group>",
         "<group>\n   <Label>SoftWare</Label>  \n" + values + "</group>\n"},
        {"carriage returns read as two line ends", "a\r\nb\r\n", "a\n\nb\n\n"},
        {"label last", "<label>software</label>", "<label>software</label>\n" + values},
        {"other labels", "<label>soft</label>\nx", "<label>soft</label>\nx\n"},
        {"empty", "", ""},
        // A line longer than the buffer ends the output there.
        {"overlong line", "first\n" + std::string(9000, 'x') + "\nlast", "first\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(&Commands::RestCmdHandler_filterSearchParams, {{"params", c.params}}),
                  kClXmlHeader + c.expected)
            << c.name;
}
