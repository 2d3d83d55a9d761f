// The folder and category listings: the entry kinds, hidden and companion PNGs, link labels, the
// empty marker, the category folders, and the pictures "/thumbnail" serves.
#include "tests/src/ContentLibrary/commands_fixture.h"
#include "tests/src/ContentLibrary/contentlibrary_client.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Commands = VelmoraContentLibraryCommands;

// Records by id: "Folder|Item attributes in order".
std::map<std::string, std::string> ById(const ClXml& xml)
{
    // Keyed by id and therefore sorted, so a comparison does not depend on the order in which the
    // folder was read. Two records with one id would collapse into the later one. The values are
    // copied as text, which lets callers pass a temporary ClXml.
    std::map<std::string, std::string> records;
    for (wxXmlNode* n : xml.Children())
        records[ClAttr(n, "id")] = n->GetName().ToStdString() + " " + ClAttributes(n);
    return records;
}

// Percent-encodes every byte but letters, digits and "/-._~".
std::string Escaped(const std::string& text)
{
    std::string out;
    // The bytes must be unsigned: isalnum is undefined for negative values, and a signed byte C3
    // would be widened and printed as FFFFFFC3 rather than C3.
    for (unsigned char c : text) {
        if (std::isalnum(c) || std::strchr("/-._~", c)) {
            out += char(c);
        } else {
            // Exactly enough for a percent sign, two digits and the terminating zero. A space, for
            // example, becomes %20.
            char hex[4];
            std::snprintf(hex, sizeof(hex), "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

}  // namespace

TEST_F(CommandsTest, EmptyAndMissingFoldersAnswerTheEmptyMarker)
{
    // "Nothing" exists and is empty while "Missing" is never created; the answer must not tell
    // them apart, and neither counts as an error.
    std::filesystem::create_directories(Lib("Props/Nothing"));
    for (const std::string& folder : {Lib("Props/Nothing"), Lib("Props/Missing")}) {
        const ClXml xml(Run(&Commands::RestCmdHandler_scanFolder, {{"id", folder}}));
        EXPECT_EQ(xml.RootName(), "OK") << folder;
        EXPECT_EQ(ClAttributes(xml.Root()), "op=scanFolder id=" + folder);
        const auto items = xml.Children();
        ASSERT_EQ(items.size(), 1u) << folder;
        EXPECT_EQ(items[0]->GetName(), "Item");
        EXPECT_EQ(ClAttributes(items[0]), "label=<< empty >>");
    }
}

// Fourteen entries go in and nine records come out. Left out are Dance.png and Sky.png, which
// serve as thumbnails of their neighbours, .DS_Store, notes.txt and the folder v1.2.
TEST_F(CommandsTest, ScanFolderClassifiesEveryEntry)
{
    const std::string f = Lib("Props/Mixed");
    for (const char* name : {"Dance.vlmr", "Dance.png", "Rain.wav", "Rain.png", "Sky.jpg", "Sky.png",
                             "Clip.mp4", "Clip.png", ".DS_Store", "notes.txt", "Readme"})
        Put(std::string("Props/Mixed/") + name);
    std::filesystem::create_directories(f + "/Trees");
    // A folder whose name looks as if it had an extension. It is missing from the expected
    // records, while the plain file Readme is expected as a Folder: the name decides the kind, not
    // what the entry is on disk.
    std::filesystem::create_directories(f + "/v1.2");
    const std::string knight = Put("Elsewhere/Knight.vlmr");
    // The link is listed under its own path but labelled Knight after its target. Neither name has
    // a PNG beside it, so the stock document icon is expected.
    ASSERT_EQ(symlink(knight.c_str(), (f + "/Hero.vlmr").c_str()), 0);
    const std::string doc = fCommands->fResourceLibrary.Buffer() + std::string("/DocumentIcon.png");
    const std::string audio = fCommands->fResourceLibrary.Buffer() + std::string("/AudioIcon.png");

    auto item = [](const std::string& id, const char* label, const std::string& thumbnail) {
        return "Item id=" + id + " label=" + label + " segmentId= thumbnail=" + thumbnail + " details=";
    };
    // A sound differs from a document here: Rain.png is the thumbnail of Rain.wav and is listed as
    // an item too, whereas Dance.png is only a thumbnail.
    const std::map<std::string, std::string> expected = {
        {f + "/Dance.vlmr", item(f + "/Dance.vlmr", "Dance", f + "/Dance.png")},
        {f + "/Rain.wav", item(f + "/Rain.wav", "Rain", f + "/Rain.png")},
        {f + "/Rain.png", item(f + "/Rain.png", "Rain", f + "/Rain.png")},
        {f + "/Sky.jpg", item(f + "/Sky.jpg", "Sky", f + "/Sky.png")},
        // A movie other than .mov and .avi keeps its PNG as an item of its own.
        {f + "/Clip.mp4", item(f + "/Clip.mp4", "Clip", f + "/Clip.png")},
        {f + "/Clip.png", item(f + "/Clip.png", "Clip", f + "/Clip.png")},
        {f + "/Hero.vlmr", item(f + "/Hero.vlmr", "Knight", doc)},
        {f + "/Readme", "Folder id=" + f + "/Readme label=Readme segmentId= thumbnail="},
        {f + "/Trees", "Folder id=" + f + "/Trees label=Trees segmentId= thumbnail="},
    };
    const ClXml xml(Run(&Commands::RestCmdHandler_scanFolder, {{"id", f}}));
    // Comparing whole maps catches an entry too many as well as one missing or wrong.
    EXPECT_EQ(ById(xml), expected);
    (void)audio;

    // A companion-less sound gets the stock icon.
    std::filesystem::remove(f + "/Rain.png");
    const auto after = ById(ClXml(Run(&Commands::RestCmdHandler_scanFolder, {{"id", f}})));
    EXPECT_EQ(after.at(f + "/Rain.wav"), item(f + "/Rain.wav", "Rain", audio));
}

// XML cannot carry most control characters at all: such an entry is left out, and the rest of the
// folder still reads.
TEST_F(CommandsTest, NamesXmlCannotCarryAreLeftOutOfListings)
{
    const std::string f = Lib("Props/Odd");
    // A hex escape in C++ swallows every hex digit after it, so each one here is followed by a
    // character that is none, such as a dot or the S of "Sep". The tab is the control character
    // among them that XML does allow.
    for (const char* name : {"Bell\x07.png", "Esc\x1b.vlmr", "Tab\t.png", "Good.png"})
        Put(std::string("Props/Odd/") + name);
    std::filesystem::create_directories(f + "/Unit\x1fSep");
    std::filesystem::create_directories(f + "/Trees");
    // Placed directly in the library folder, because the category scan below uses an unknown id,
    // which lists that folder.
    std::filesystem::create_directories(Lib("Start\x02Of\x03Text"));

    const ClXml xml(Run(&Commands::RestCmdHandler_scanFolder, {{"id", f}}));
    ASSERT_EQ(xml.RootName(), "OK") << xml.body;
    std::vector<std::string> ids;
    for (const auto& record : ById(xml))
        ids.push_back(record.first);
    // In sorted order, as the map gives it. A parser turns a bare tab in an attribute into a
    // space, so finding the tab here also shows that it was sent as a character reference.
    EXPECT_EQ(ids, (std::vector<std::string>{f + "/Good.png", f + "/Tab\t.png", f + "/Trees"}));

    const ClXml category(Run(&Commands::RestCmdHandler_scanCategory, {{"id", "Unknown"}}));
    ASSERT_EQ(category.RootName(), "OK") << category.body;
    for (wxXmlNode* n : category.Children())
        EXPECT_EQ(ClAttr(n, "id").find('\x02'), std::string::npos) << ClAttr(n, "id");
    // Keeps the loop above from passing merely because nothing was listed.
    EXPECT_FALSE(category.Children().empty());
}

// The empty marker stands for a folder with nothing on disk. This one has files, but none of a
// listed kind, so the answer has neither items nor marker.
TEST_F(CommandsTest, FolderOfUnlistedKindsAnswersNoChild)
{
    Put("Props/Hidden/.DS_Store");
    Put("Props/Hidden/notes.txt");
    const ClXml xml(Run(&Commands::RestCmdHandler_scanFolder, {{"id", Lib("Props/Hidden")}}));
    EXPECT_EQ(xml.RootName(), "OK");
    EXPECT_TRUE(xml.Children().empty()) << xml.body;
}

// The two answers are compared as raw text, and the refreshed one still calls itself scanFolder in
// its op attribute.
TEST_F(CommandsTest, RefreshItemAnswersWhatScanFolderAnswers)
{
    Put("Props/A/Dance.vlmr");
    Put("Props/A/Dance.png");
    const std::map<std::string, std::string> vars = {{"id", Lib("Props/A")}};
    const std::string scan = Run(&Commands::RestCmdHandler_scanFolder, vars);
    EXPECT_EQ(Run(&Commands::RestCmdHandler_refreshItem, vars), scan);
    EXPECT_NE(scan.find("op=\"scanFolder\""), std::string::npos);
}

TEST_F(CommandsTest, ScanCategoryListsTheCategoryFolders)
{
    // Collections: the favourites folder is made and listed.
    ASSERT_FALSE(std::filesystem::exists(Lib("Favorites")));
    ClXml favourites(Run(&Commands::RestCmdHandler_scanCategory, {{"id", "Collections"}}));
    EXPECT_EQ(ClAttributes(favourites.Root()), "op=scanFavorites");
    EXPECT_TRUE(favourites.Children().empty());
    EXPECT_TRUE(std::filesystem::is_directory(Lib("Favorites")));

    std::filesystem::create_directories(Lib("Props/Trees"));
    std::filesystem::create_directories(Lib("Props/Houses"));
    // A file directly in the category folder; the expected records leave it out, as a category
    // lists folders.
    Put("Props/Loose.vlmr");
    const ClXml props(Run(&Commands::RestCmdHandler_scanCategory, {{"id", "props"}}));
    // The id echoed is the category's name and not its path. The records are shorter than those of
    // scanFolder too, with just id and label.
    EXPECT_EQ(ClAttributes(props.Root()), "op=scanFolder id=props");
    std::vector<std::string> records;
    for (wxXmlNode* n : props.Children())
        records.push_back(n->GetName().ToStdString() + " " + ClAttributes(n));
    // A directory is read in no particular order, so the records are sorted before the comparison.
    std::sort(records.begin(), records.end());
    EXPECT_EQ(records, (std::vector<std::string>{"Folder id=" + Lib("Props/Houses") + " label=Houses",
                                                 "Folder id=" + Lib("Props/Trees") + " label=Trees"}));

    // An id outside the table lists the library folder itself; a category folder is not made.
    const auto others = ById(ClXml(Run(&Commands::RestCmdHandler_scanCategory, {{"id", "nope"}})));
    EXPECT_EQ(others.count(Lib("Props")), 1u);
    // Favorites is found here because the Collections scan above created it; moving that scan
    // would change this result.
    EXPECT_EQ(others.count(Lib("Favorites")), 1u);
    Run(&Commands::RestCmdHandler_scanCategory, {{"id", "chars"}});
    EXPECT_FALSE(std::filesystem::exists(Lib("Characters")));
}

// "/thumbnail" over the real server: pictures inside the library only, and only with the token.
TEST_F(CommandsTest, ThumbnailRouteServesLibraryPicturesOnly)
{
    // A server of its own rather than the scripted one, since the token check and the HTTP status
    // can be seen only through a real request. The port is asked for after Startup.
    VelmoraContentLibraryCommands server(nullptr);
    server.Startup();
    ASSERT_TRUE(server.IsRunning());
    const std::string base = "http://127.0.0.1:" + std::to_string(server.MainPort()) + "/thumbnail?token=";
    const std::string token = server.Token().c_str();
    // The PNG signature followed by "red" is no picture that could be decoded, yet it is served:
    // the bytes are passed on as they are.
    const std::string inside = Put("Images/Red.png", std::string("\x89PNG\r\n\x1a\n", 8) + "red");
    const std::string outside = fHome.Write("outside/Secret.png", "secret");
    const std::string link = Lib("Images/Link.png");
    ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
    Put("Images/Notes.txt", "text");

    const ClReply ok = ClFetch(base + token + "&path=" + Escaped(inside));
    // The transfer result comes first: if the connection failed, the HTTP status below would mean
    // nothing.
    EXPECT_EQ(ok.code, CURLE_OK) << curl_easy_strerror(ok.code);
    EXPECT_EQ(ok.status, 200) << ok.headers;
    EXPECT_EQ(ok.body, std::string("\x89PNG\r\n\x1a\n", 8) + "red");
    struct Case {
        const char* name;
        std::string url;
        long status;
    };
    // The first five rows carry the right token and get 404, so an outside file looks the same as
    // a missing one. The last names a picture that would be served, so its 403 can only be due to
    // the token.
    const Case refused[] = {
        {"outside the library", base + token + "&path=" + Escaped(outside), 404},
        {"a link out of the library", base + token + "&path=" + Escaped(link), 404},
        {"not a picture", base + token + "&path=" + Escaped(Lib("Images/Notes.txt")), 404},
        {"missing", base + token + "&path=" + Escaped(Lib("Images/None.png")), 404},
        {"climbing out",
         base + token + "&path=" + Escaped(Lib("Images/../../../../../../outside/Secret.png")), 404},
        {"wrong token", base + "0&path=" + Escaped(inside), 403},
    };
    for (const Case& c : refused) {
        const ClReply reply = ClFetch(c.url);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_TRUE(reply.body.empty()) << c.name;
    }
    server.Shutdown();
}

// Only regular files are served: a FIFO named like a picture would block the worker thread in
// open until some writer came, a folder gives no picture.
TEST_F(CommandsTest, ThumbnailOfAFifoOrFolderIsRefusedWithoutWaiting)
{
    const std::string fifo = Lib("Images/Pipe.png");
    // Also creates Images, the parent folder mkfifo needs, so it has to come first.
    std::filesystem::create_directories(Lib("Images/Folder.png"));
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, Lib("Images/Folder.png")}) {
        SCOPED_TRACE(path);
        MemoryConnection connection;
        // launch::async forces a real thread; a deferred call would never report ready. The
        // connection and path are captured by reference, which holds because the result is
        // collected within the same round.
        std::future<bool> served = std::async(
            std::launch::async, [&] { return fCommands->ServeThumbnail(&connection, path.c_str()); });
        // Ten seconds bound the wait, but reporting the failure is not enough: get() below would
        // wait for the blocked thread forever. Opening the FIFO for writing releases it, and
        // O_NONBLOCK keeps that open from blocking in its turn.
        if (served.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "blocked opening the file";
            // A writer's open lets the blocked one return.
            close(open(path.c_str(), O_WRONLY | O_NONBLOCK));
        }
        EXPECT_FALSE(served.get());
        // The refusal is the returned false alone; nothing has been written to the connection at
        // that point.
        EXPECT_TRUE(connection.fOut.empty());
    }
}
