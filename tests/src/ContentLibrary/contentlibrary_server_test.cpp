// The content library's command server over real loopback requests (libcurl): the reply bytes of
// "poll", the configuration and the categories, bad requests, the token, the assets, the listener's
// address and ports, the unlimited print, the trust file, many requests at once and the fairness
// of the front listener to clients that hold connections idle.
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_lockfile.h"
#include "src/ContentLibrary/velmoracontentlibrarycommands.h"
#include "src/quro.h"
#include "tests/common/saved_environment.h"
#include "tests/common/temp_folder.h"
#include "tests/src/ContentLibrary/contentlibrary_client.h"
#include "tests/src/ContentLibrary/library_app_fixture.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <link.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>
#include <wx/sstream.h>
#include <wx/xml/xml.h>

namespace {

// The descriptor whose waits are watched, and how many of this program's polls over it came back
// with nothing ready, their time limit over (see AStopWakesTheServerAtOnce).
std::atomic<int> gWatchedDescriptor{-1};
std::atomic<int> gWaitsTimedOut{0};

}  // namespace

// The C library's poll, interposed for this test program (civetweb's calls reach it too): every
// call goes through; one over the watched descriptor that comes back with nothing ready is counted.
extern "C" int poll(pollfd* fds, nfds_t count, int timeout)
{
    using Poll = int (*)(pollfd*, nfds_t, int);
    static const Poll real = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "poll"));
    const int ready = real(fds, count, timeout);
    const int watched = gWatchedDescriptor.load();
    for (nfds_t i = 0; ready == 0 && watched >= 0 && i < count; ++i) {
        if (fds[i].fd == watched) {
            ++gWaitsTimedOut;
            break;
        }
    }
    return ready;
}

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A TCP socket on 127.0.0.1 at port, bound with address reuse as the server's probe does (a closed
// connection's TIME_WAIT does not count as taken); -1 when the bind fails.
int BoundSocket(int port)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// A socket listening on 127.0.0.1 at port while it lives (when the port was free).
// A connection to 127.0.0.1 at port, -1 when refused.
int Connected(int port)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(s);
        return -1;
    }
    return s;
}

class HeldPort {
public:
    explicit HeldPort(int port) : fSocket(BoundSocket(port))
    {
        if (fSocket >= 0)
            listen(fSocket, 4);
    }
    ~HeldPort()
    {
        if (fSocket >= 0)
            close(fSocket);
    }

private:
    int fSocket;
};

// The first port from start up that a bind on 127.0.0.1 accepts.
int FirstBindablePort(int start)
{
    for (int port = start; port <= 65535; ++port) {
        const int s = BoundSocket(port);
        if (s >= 0) {
            close(s);
            return port;
        }
    }
    return 0;
}

wxXmlDocument ParseXml(const std::string& body)
{
    wxXmlDocument document;
    wxStringInputStream in(wxString::FromUTF8(body.c_str()));
    document.Load(in);
    return document;
}

std::vector<wxXmlNode*> Children(const wxXmlDocument& document)
{
    std::vector<wxXmlNode*> nodes;
    if (document.GetRoot()) {
        for (wxXmlNode* n = document.GetRoot()->GetChildren(); n; n = n->GetNext()) {
            if (n->GetType() == wxXML_ELEMENT_NODE)
                nodes.push_back(n);
        }
    }
    return nodes;
}

int CountAttributes(const wxXmlNode* node)
{
    int n = 0;
    for (wxXmlAttribute* a = node->GetAttributes(); a; a = a->GetNext())
        ++n;
    return n;
}

std::string Attr(const wxXmlNode* node, const char* name)
{
    return node->GetAttribute(name, "<none>").ToStdString();
}

// The application object on private folders, and a running server.
class ServerTest : public LibraryAppTest {
protected:
    void SetUp() override
    {
        LibraryAppTest::SetUp();
        if (HasFatalFailure())
            return;
        fCommands = std::make_unique<VelmoraContentLibraryCommands>(nullptr);
        fCommands->Startup();
        ASSERT_TRUE(fCommands->IsRunning());
        fPort = fCommands->MainPort();
    }
    void TearDown() override
    {
        if (fCommands)
            fCommands->Shutdown();
        fCommands.reset();
        fApp.reset();
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(fPort); }
    std::string Command(const std::string& query) const
    {
        return Base() + "/apps/lms/api.py?" + query + "&token=" + fCommands->Token().c_str();
    }

    std::unique_ptr<VelmoraContentLibraryCommands> fCommands;
    int fPort = 0;
};

}  // namespace

TEST_F(ServerTest, PollAnswersTheEightCategoriesByteForByte)
{
    std::string expected = kClXmlHeader;
    expected += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<OK>\n";
    for (const char* id : {"chars", "props", "images", "audio", "video", "effects", "scenes", "3d"})
        expected += std::string(" <Category id=\"") + id + "\" canSave=\"true\"/>\n";
    expected += "</OK>\n";
    const ClReply reply = ClFetch(Command("op=poll"));
    EXPECT_EQ(reply.code, CURLE_OK);
    EXPECT_EQ(reply.Raw(), expected);
    // The same through a form body, the token in the address; a token in the body alone is refused.
    const std::string form = "op=poll";
    EXPECT_EQ(ClFetch(Base() + "/apps/lms/api.py?token=" + fCommands->Token().c_str(), &form).Raw(),
              expected);
    const std::string withToken = std::string("op=poll&token=") + fCommands->Token().c_str();
    EXPECT_EQ(ClFetch(Base() + "/apps/lms/api.py", &withToken).status, 403);
}

TEST_F(ServerTest, AppConfigHoldsTheHundredAndTwoParameters)
{
    const ClReply reply = ClFetch(Command("op=appConfig"));
    ASSERT_EQ(reply.code, CURLE_OK);
    const wxXmlDocument document = ParseXml(reply.body);
    ASSERT_TRUE(document.IsOk());
    EXPECT_EQ(document.GetRoot()->GetName(), "OK");
    EXPECT_EQ(Attr(document.GetRoot(), "op"), "appConfig");
    const auto params = Children(document);
    ASSERT_EQ(params.size(), 102u);
    std::map<std::string, std::string> values;
    for (wxXmlNode* p : params) {
        EXPECT_EQ(p->GetName(), "Param");
        EXPECT_EQ(CountAttributes(p), 2);
        values[Attr(p, "name")] = Attr(p, "value");
    }
    EXPECT_EQ(Attr(params.front(), "name"), "asyncXMLPort");
    EXPECT_EQ(values["asyncXMLPort"], "");
    EXPECT_EQ(values["idDelimiter"], "/");
    EXPECT_EQ(values["upButtonImage"], Base() + "/assets/upButtonImage.png");
    EXPECT_EQ(Attr(params.back(), "name"), "topTabTailBG");
    EXPECT_EQ(values["libraryTab"], "Library");
    EXPECT_EQ(values["emptyItemLabel"], "<< empty >>");
    EXPECT_EQ(values["showLibrarySelector"], "false");
    EXPECT_EQ(values["NMTickerSource"], "http:///cgi-bin/cscgi.pl?f=ticker&p=QXR&v=8.0.1&l=EN&o=M");
    char text[8];
    std::snprintf(text, sizeof(text), "#%02x%02x%02x", RV_ColorOps::Text.r, RV_ColorOps::Text.g,
                  RV_ColorOps::Text.b);
    EXPECT_EQ(values["color"], text);
}

TEST(VelmoraContentLibraryCommands, WebColoursAreLowerCaseHexWithoutAlpha)
{
    EXPECT_STREQ(VelmoraContentLibraryCommands::RgbToWebColor(rgb_color{255, 255, 255, 0}).c_str(),
                 "#ffffff");
    EXPECT_STREQ(VelmoraContentLibraryCommands::RgbToWebColor(rgb_color{0, 10, 171, 255}).c_str(), "#000aab");
}

TEST_F(ServerTest, CategoriesListTheTableWithTenAttributesEach)
{
    const ClReply reply = ClFetch(Command("op=categories"));
    const wxXmlDocument document = ParseXml(reply.body);
    ASSERT_TRUE(document.IsOk());
    EXPECT_EQ(document.GetRoot()->GetName(), "Categories");
    EXPECT_EQ(Attr(document.GetRoot(), "label"), "Categories");
    const auto categories = Children(document);
    ASSERT_EQ(categories.size(), 8u);
    for (wxXmlNode* c : categories)
        EXPECT_EQ(CountAttributes(c), 10);
    EXPECT_EQ(Attr(categories[0], "label"), "Characters");
    EXPECT_EQ(Attr(categories[0], "applyButtonTip"), "Apply Character");
    EXPECT_EQ(Attr(categories[0], "addFolderButtonTip"), "Create New Folder");
    EXPECT_EQ(Attr(categories[7], "id"), "3d");
    EXPECT_EQ(Attr(categories[7], "icon"), Base() + "/assets/catIcon3d.png");
    EXPECT_EQ(Attr(categories[7], "iconSel"), Base() + "/assets/catIcon3dSelected.png");
}

TEST_F(ServerTest, ItemCategoryIsTheFirstFolderBelowTheLibrary)
{
    const std::string library = fApp->LibraryFolder().Buffer();
    struct Case {
        std::string id;
        const char* category;
    };
    const Case cases[] = {
        {library + "/Props/Furniture/chair.vlmr", "props"},
        {library + "/Characters/bob.vlmr", "characters"},
        {library + "/3D/cube.obj", "3d"},
        {library, ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        char* escaped = curl_easy_escape(nullptr, c.id.c_str(), int(c.id.size()));
        const ClReply reply = ClFetch(Command(std::string("op=queryItemCategory&id=") + escaped));
        curl_free(escaped);
        const wxXmlDocument document = ParseXml(reply.body);
        ASSERT_TRUE(document.IsOk()) << c.id;
        EXPECT_EQ(Attr(document.GetRoot(), "op"), "queryItemCategory");
        EXPECT_EQ(Attr(document.GetRoot(), "categoryId"), c.category) << c.id;
    }
}

TEST_F(ServerTest, BadRequestsAreAnsweredWithAnErrorOrForbidden)
{
    // A missing or unknown command is answered, saying which, not left as a closed connection.
    const struct {
        const char* query;
        const char* op;
        const char* feedback;
    } unknown[] = {
        {"op=Poll", "Poll", "Unknown command: Poll"},
        {"x=1", "<none>", "The request names no command."},
        {"op=noSuchCommand", "noSuchCommand", "Unknown command: noSuchCommand"},
        {"op=", "<none>", "The request names no command."},
    };
    for (const auto& c : unknown) {
        const ClReply reply = ClFetch(Command(c.query));
        EXPECT_EQ(reply.code, CURLE_OK) << c.query;
        EXPECT_EQ(reply.status, 200) << c.query;
        const wxXmlDocument document = ParseXml(reply.body);
        ASSERT_TRUE(document.IsOk()) << c.query << ": " << reply.body;
        EXPECT_EQ(document.GetRoot()->GetName(), "Error") << c.query;
        EXPECT_EQ(Attr(document.GetRoot(), "op"), c.op) << c.query;
        EXPECT_EQ(Attr(document.GetRoot(), "feedback"), c.feedback) << c.query;
    }
    for (const std::string& url : {Base() + "/apps/lms/api.py?op=poll",
                                   Base() + "/apps/lms/api.py?op=poll&token=0123456789abcdef0123456789abcdef",
                                   Command("op=poll").substr(0, Command("op=poll").size() - 1)}) {
        const ClReply reply = ClFetch(url);
        EXPECT_EQ(reply.status, 403) << url;
        EXPECT_EQ(reply.body, "") << url;
        EXPECT_NE(reply.headers.find("Content-Length: 0\r\n"), std::string::npos) << url;
    }
    EXPECT_EQ(fCommands->Token().Length(), 32u);
    // A body over the limit: refused unread without the token, as too large with it.
    const std::string big(VelmoraContentLibraryCommands::kMaxBody + 1, 'a');
    EXPECT_EQ(ClFetch(Base() + "/apps/lms/api.py", &big).status, 403);
    EXPECT_EQ(ClFetch(Base() + "/apps/lms/api.py?token=" + fCommands->Token().c_str(), &big).status, 413);
}

namespace {

// The bytes the server has not read yet of the loopback connection s made to port: its own end's
// receive queue in /proc/net/tcp; -1 when that end is not listed.
long UnreadByTheServer(int s, int port)
{
    sockaddr_in mine{};
    socklen_t length = sizeof mine;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&mine), &length) != 0)
        return -1;
    char local[32], remote[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", unsigned(port));
    std::snprintf(remote, sizeof remote, "0100007F:%04X", unsigned(ntohs(mine.sin_port)));
    std::ifstream table("/proc/net/tcp");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, from, to, state, queues;
        if (fields >> slot >> from >> to >> state >> queues && from == local && to == remote)
            return std::strtol(queues.substr(queues.find(':') + 1).c_str(), nullptr, 16);
    }
    return -1;
}

// The whole answer to request bytes sent on a fresh connection, as far as it comes within 20 s (a
// hang guard); the bytes from split on follow in a send of their own once the server has read
// every byte before them, so that it meets the request in two parts, however loaded the machine.
// "(first part never read)" when the server had not read them within the guard.
std::string RawAnswer(int port, const std::string& request, size_t split = std::string::npos)
{
    const int s = Connected(port);
    if (s < 0)
        return "(no connection)";
    split = std::min(split, request.size());
    send(s, request.data(), split, MSG_NOSIGNAL);
    if (split < request.size()) {
        const auto start = std::chrono::steady_clock::now();
        while (UnreadByTheServer(s, port) != 0) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) {
                close(s);
                return "(first part never read)";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        send(s, request.data() + split, request.size() - split, MSG_NOSIGNAL);
    }
    timeval wait{20, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string answer;
    char bytes[4096];
    for (ssize_t n; (n = recv(s, bytes, sizeof bytes, 0)) > 0;)
        answer.append(bytes, size_t(n));
    close(s);
    return answer;
}

// An idle connection to the listener, which closes it at its head time limit: while it is still
// open, no time-out of the server can have passed since it was made.
class TimeOutWitness {
public:
    explicit TimeOutWitness(int port) : fSocket(Connected(port)) {}
    ~TimeOutWitness()
    {
        if (fSocket >= 0)
            close(fSocket);
    }
    TimeOutWitness(const TimeOutWitness&) = delete;
    TimeOutWitness& operator=(const TimeOutWitness&) = delete;
    bool Expired() const
    {
        pollfd entry{fSocket, POLLIN, 0};
        return fSocket < 0 || poll(&entry, 1, 0) != 0;
    }

private:
    int fSocket;
};

}  // namespace

// A body length that is not a plain count, two lengths that differ, or a chunk size that no body
// length can hold is answered 400 at once (before any time-out), and nothing runs: such requests
// were closed without a reply, answered 200 with the first length, or refused only once the
// server had waited out its time limit for the data announced.
TEST_F(ServerTest, MalformedBodyLengthsAreAnswered400)
{
    const std::string head =
        std::string("POST /apps/lms/api.py?token=") + fCommands->Token().c_str() +
        " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    const std::string body = "op=poll";
    const std::string chunked = head + "Transfer-Encoding: chunked\r\n\r\n";
    const struct {
        const char* name;
        std::string request;
        size_t split = std::string::npos;  // where the request's second send begins
    } cases[] = {
        {"a length of 1e3", head + "Content-Length: 1e3\r\n\r\n" + body},
        {"a negative length", head + "Content-Length: -7\r\n\r\n" + body},
        {"a length past 2^64", head + "Content-Length: 99999999999999999999999\r\n\r\n" + body},
        {"a chunk size past 2^64",
         head + "Transfer-Encoding: chunked\r\n\r\n1ffffffffffffffff7\r\n" + body + "\r\n0\r\n\r\n"},
        {"a chunk size that is not a number",
         head + "Transfer-Encoding: chunked\r\n\r\nzz\r\n" + body + "\r\n0\r\n\r\n"},
        {"two lengths that differ", head + "Content-Length: 7\r\nContent-Length: 9\r\n\r\n" + body},
        {"two lengths that differ, the longer first",
         head + "Content-Length: 9\r\nContent-Length: 7\r\n\r\n" + body + "xx"},
        {"a chunk size of 2^63", chunked + "8000000000000000\r\n" + body + "\r\n0\r\n\r\n"},
        {"a second chunk size of 2^63", chunked + "3\r\nop=\r\n8000000000000000\r\npoll\r\n0\r\n\r\n"},
        {"chunk sizes past 2^63 together", chunked + "3\r\nop=\r\n7ffffffffffffffe\r\npoll\r\n0\r\n\r\n"},
        {"a chunk size of 2^63 after the first chunk went on",
         chunked + "3\r\nop=\r\n8000000000000000\r\npoll\r\n0\r\n\r\n", chunked.size() + 8},
        {"chunk data longer than its size", chunked + "3\r\nop=poll\r\n0\r\n\r\n", chunked.size() + 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TimeOutWitness witness(fPort);
        const std::string answer = RawAnswer(fPort, c.request, c.split);
        EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 400") << answer;
        EXPECT_EQ(answer.find("<poll"), std::string::npos) << answer;
        EXPECT_FALSE(witness.Expired()) << "answered only after a time-out";
    }
    // The same requests well formed are answered: one chunk, two chunks and a trailer sent in two
    // pieces, one length, the same length twice.
    for (const auto& [request, split] : std::vector<std::pair<std::string, size_t>>{
             {chunked + "7\r\n" + body + "\r\n0\r\n\r\n", std::string::npos},
             {chunked + "3\r\nop=\r\n4\r\npoll\r\n0\r\nX-Sum: 1\r\n\r\n", chunked.size() + 5},
             {head + "Content-Length: 7\r\n\r\n" + body, std::string::npos},
             {head + "Content-Length: 7\r\ncontent-length: 7\r\n\r\n" + body, std::string::npos}}) {
        const TimeOutWitness witness(fPort);
        const std::string answer = RawAnswer(fPort, request, split);
        EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 200") << request;
        EXPECT_NE(answer.find("<Category id=\"chars\""), std::string::npos) << request;
        EXPECT_FALSE(witness.Expired()) << request;
    }
}

// The commands that only a library window could carry out are answered with an error when the
// server runs without one, instead of a connection closed without a reply.
TEST_F(ServerTest, WindowCommandsWithoutAWindowAreAnsweredWithAnError)
{
    for (const char* op :
         {"librariesChoices", "removeLibrary", "addLibraryClick", "moveItemsToFolder", "applyItem",
          "windowDragStart", "windowDragMove", "windowDragEnd", "libraryWindowStateChanged", "keyEvent"}) {
        const ClReply reply = ClFetch(Command(std::string("op=") + op));
        EXPECT_EQ(reply.status, 409) << op;
        EXPECT_NE(reply.body.find("no content library window"), std::string::npos)
            << op << ": " << reply.body;
    }
}

TEST_F(ServerTest, LongVariablesAndRepliesPassWhole)
{
    // filterSearchParams echoes lines that are not the software label: 30,000 bytes through a form
    // body and the reply.
    std::string params;
    while (params.size() < 30000)
        params += std::string(99, 'q') + "\n";
    const std::string form = "op=filterSearchParams&params=" + params;
    const ClReply reply = ClFetch(Base() + "/apps/lms/api.py?token=" + fCommands->Token().c_str(), &form);
    EXPECT_EQ(reply.headers, kClXmlHeader);
    EXPECT_EQ(reply.body, params);
    // The request line and headers keep civetweb's limit.
    EXPECT_EQ(ClFetch(Command("op=filterSearchParams&params=" + std::string(30000, 'q'))).status, 400);
}

TEST_F(ServerTest, AssetsAreServedByNameWithTheMissingImageForTheRest)
{
    const std::string folder = fCommands->fResourceLibrary.Buffer();
    const std::string missing = ReadFile(folder + "/missing_img.png");
    ASSERT_GT(missing.size(), 8u);
    struct Case {
        const char* uri;
        const char* file;
    };
    const Case cases[] = {
        {"/assets/upButtonImage.png", "upButtonImage.png"},
        {"/assets/catIconcharsSelected.png", "catIconcharsSelected.png"},
        {"/assets/catIconchars.png", "catIconchars.png"},
        {"/assets/catIcon3d", "catIcon3d.png"},
        {"/assets/Upbuttonimage.png", "missing_img.png"},
        {"/assets/a.b.png", "missing_img.png"},
    };
    for (const Case& c : cases) {
        const ClReply reply = ClFetch(Base() + c.uri);
        const std::string file = ReadFile(folder + "/" + c.file);
        EXPECT_EQ(reply.status, 200) << c.uri;
        EXPECT_EQ(reply.body, file) << c.uri;
        EXPECT_NE(reply.headers.find("Content-Type: image/png\r\n"), std::string::npos) << c.uri;
        EXPECT_NE(reply.headers.find("Content-Length: " + std::to_string(file.size()) + "\r\n"),
                  std::string::npos);
    }
    // Civetweb removes dot segments: this reaches the command handler, which wants the token.
    EXPECT_EQ(ClFetch(Base() + "/assets/../apps/lms/api.py?op=poll").status, 403);
}

TEST_F(ServerTest, TheListenerIsOnLoopbackOnly)
{
    char port[8];
    std::snprintf(port, sizeof(port), ":%04X", fPort);
    const std::string table = ReadFile("/proc/net/tcp");
    bool loopback = false;
    bool any = false;
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (local == std::string("0100007F") + port && state == "0A")
            loopback = true;
        if (local == std::string("00000000") + port)
            any = true;
    }
    EXPECT_TRUE(loopback);
    EXPECT_FALSE(any);
}

TEST_F(ServerTest, ManyPollsAtOnceAllCompleteAlike)
{
    const std::string url = Command("op=poll");
    const std::string first = ClFetch(url).Raw();
    ASSERT_FALSE(first.empty());
    std::vector<std::thread> threads;
    std::vector<int> same(8, 0);
    const auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 250; ++i)
                same[size_t(t)] += ClFetch(url).Raw() == first;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(same[size_t(t)], 250);
    EXPECT_LT(seconds, 60.0);  // a guard against a stall; the polls take well under a second
    fCommands->Shutdown();
    EXPECT_FALSE(fCommands->IsRunning());
}

// The server's threads have stacks of a fixed size, out of which the C library takes the thread-local
// block of every library the program loaded at its start. The speech libraries, loaded on first use,
// and the BLAS they bring (OpenBLAS's block is 60 KB) must not be among those.
TEST(ServerStartup, TheProgramStartsWithoutTheSpeechLibrariesOrBlas)
{
    std::vector<std::string> loaded;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* names) {
            if (info->dlpi_name && *info->dlpi_name)
                static_cast<std::vector<std::string>*>(names)->push_back(info->dlpi_name);
            return 0;
        },
        &loaded);
    ASSERT_FALSE(loaded.empty());
    for (const std::string& path : loaded) {
        const std::string name = std::filesystem::path(path).filename().string();
        for (const char* lazy :
             {"libsphinxbase.", "libpocketsphinx.", "libblas.", "libopenblas", "liblapack."})
            EXPECT_NE(name.rfind(lazy, 0), 0u) << path << " is loaded at start";
    }
}

TEST_F(ServerTest, OpenUrlOpensOnlyWebAddressesAndRepliesEither)
{
    for (const char* url : {"https://example.invalid/page", "file:///etc/passwd", "javascript:alert(1)"}) {
        char* escaped = curl_easy_escape(nullptr, url, 0);
        const ClReply reply = ClFetch(Command(std::string("op=openUrl&id=") + escaped));
        curl_free(escaped);
        const wxXmlDocument document = ParseXml(reply.body);
        ASSERT_TRUE(document.IsOk()) << url;
        EXPECT_EQ(Attr(document.GetRoot(), "op"), "openUrl");
    }
    // Only the web address reached the redirect page.
    const std::string page = ReadFile(std::string(fApp->PrefsDir().Buffer()) + "/.temp.html");
    EXPECT_NE(page.find("https://example.invalid/page"), std::string::npos);
    EXPECT_EQ(page.find("passwd"), std::string::npos);
    EXPECT_EQ(page.find("javascript"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Ports
// ---------------------------------------------------------------------------------------------

class PortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("XDG_CONFIG_HOME", fHome.File("config").c_str(), 1);
        setenv("XDG_DATA_HOME", fHome.File("data").c_str(), 1);
    }
    SavedEnvironment fEnvironment{"XDG_CONFIG_HOME", "XDG_DATA_HOME"};
    TempFolder fHome;
};

TEST_F(PortTest, TakenPortsMoveToTheDynamicRange)
{
    HeldPort main(11730);
    VelmoraContentLibraryCommands commands(nullptr);
    commands.InitPorts();
    EXPECT_GE(commands.MainPort(), 49152);
    {
        HeldPort async(11830);
        commands.InitPorts();
        const int mainPort = commands.MainPort();
        EXPECT_GE(mainPort, 49152);
        EXPECT_EQ(commands.AsyncPort(), FirstBindablePort(mainPort + 1));
    }
    EXPECT_EQ(VelmoraContentLibraryCommands::FindOpenPort(1000) >= 49152, true);
    EXPECT_FALSE(VelmoraContentLibraryCommands::IsOpenPort(11730));
}

TEST_F(PortTest, WithoutAPortNoServerRuns)
{
    class NoPort : public VelmoraContentLibraryCommands {
    public:
        NoPort() : VelmoraContentLibraryCommands(nullptr) {}
        void InitPorts() override { fMainPort = 0; }
    };
    NoPort commands;
    commands.Startup();
    EXPECT_FALSE(commands.IsRunning());
    commands.Shutdown();
}

// The page runs in the toolkit's own web view, not in a Flash player: starting the library writes
// no player trust file.
TEST_F(PortTest, StartingTheLibraryWritesNoFlashPlayerFile)
{
    VelmoraContentLibraryCommands commands(nullptr);
    commands.Startup();
    EXPECT_TRUE(commands.IsRunning());
    commands.Shutdown();
    EXPECT_FALSE(std::filesystem::exists(fHome.File("config") + "/Macromedia"));
}

TEST(ContentLibraryCommands, LongTextsArePrintedInPiecesOfTenThousand)
{
    struct Case {
        size_t length;
        std::vector<size_t> pieces;
    };
    const Case cases[] = {
        {0, {}}, {1, {1}}, {10000, {10000}}, {10001, {10000, 1}}, {25000, {10000, 10000, 5000}}};
    for (const Case& c : cases) {
        const std::string text(c.length, 'x');
        std::vector<size_t> pieces;
        const int written = ContentLibraryCommands::MgPrintNoLimit(
            [&](const char*, size_t n) {
                pieces.push_back(n);
                return int(n);
            },
            BString(text.c_str()));
        EXPECT_EQ(pieces, c.pieces) << c.length;
        EXPECT_EQ(written, int(c.length));
    }
}

// ---------------------------------------------------------------------------------------------
// Trust file
// ---------------------------------------------------------------------------------------------

TEST_F(PortTest, TheTrustFileListsTheFrontEndFolder)
{
    VelmoraContentLibraryCommands commands(nullptr);
    const std::string folder = fHome.File("config") + "/Macromedia/Flash Player/#Security/FlashPlayerTrust";
    const std::string file = folder + "/VelmoraTrust.cfg";
    const std::string entry = commands.FlashTrustedDir().c_str();
    std::string upper = entry;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char* what;
        bool exists;
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"no file", false, "", bom + entry + "\r\n"},
        {"no mark", true, "/some/folder\r\n/other\r\n", bom + entry + "\r\n"},
        {"listed in another case", true, bom + "/a\r\n" + upper + "\r\n", bom + "/a\r\n" + upper + "\r\n"},
        {"other folders", true, bom + "/a\r\n/b\r\n", bom + "/a\r\n/b\r\n" + entry + "\r\n"},
        {"empty", true, "", bom + entry + "\r\n"},
        {"line feed only", true, bom + entry + "\n", bom + entry + "\n"},
    };
    for (const Case& c : cases) {
        std::remove(file.c_str());
        if (c.exists) {
            std::error_code made;
            std::filesystem::create_directories(folder, made);
            std::ofstream(file, std::ios::binary) << c.before;
        }
        commands.GuaranteeFlashPlayerTrust();
        EXPECT_EQ(ReadFile(file), c.after) << c.what;
    }
}

// Any local program can open connections and send nothing, or announce a huge body: neither holds
// up our page's requests, and a body without the token is never read. The held connections are the
// clock: the listener closes them at its head time limit, so both answers coming while every one of
// them is still open shows that neither waited for a time-out. The client's own limit (20 s, ten
// times that time-out) only ends a hang.
TEST_F(ServerTest, HeldConnectionsAndUntokenedBodiesDoNotStallThePage)
{
    std::vector<int> held;
    for (int i = 0; i < 16; i++) {
        const int s = Connected(fPort);
        ASSERT_GE(s, 0);
        held.push_back(s);
    }
    const auto stillOpen = [&held] {
        int open = 0;
        for (int h : held) {
            pollfd entry{h, POLLIN, 0};
            open += poll(&entry, 1, 0) == 0;
        }
        return open;
    };
    const ClReply reply = ClFetch(Command("op=poll"));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(stillOpen(), 16) << "the poll was answered only once held connections timed out";

    // Headers announcing 8 MB without the token: answered 403 with no byte of the body sent.
    const int s = Connected(fPort);
    ASSERT_GE(s, 0);
    const std::string head =
        "POST /apps/lms/api.py HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 8000000\r\n\r\n";
    ASSERT_EQ(send(s, head.data(), head.size(), 0), ssize_t(head.size()));
    timeval wait{20, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char answer[64] = {};
    const ssize_t n = recv(s, answer, sizeof answer - 1, 0);
    EXPECT_GT(n, 0);
    EXPECT_EQ(std::string(answer).substr(0, 12), "HTTP/1.1 403") << answer;
    EXPECT_EQ(stillOpen(), 16) << "the refusal came only once held connections timed out";
    close(s);
    for (int h : held)
        close(h);
}

namespace {

// The listening socket of the server behind the front (bound at its private socket path), -1 when
// none is open.
int BackendListener(const std::string& path)
{
    DIR* folder = opendir("/proc/self/fd");
    if (!folder)
        return -1;
    int found = -1;
    while (dirent* entry = readdir(folder)) {
        const int fd = std::atoi(entry->d_name);
        sockaddr_un address{};
        socklen_t length = sizeof address;
        int listening = 0;
        socklen_t size = sizeof listening;
        if (entry->d_name[0] != '.' && fd != dirfd(folder) &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
            address.sun_family == AF_UNIX && path == address.sun_path &&
            getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening) {
            found = fd;
            break;
        }
    }
    closedir(folder);
    return found;
}

}  // namespace

// A stop right after a request, when civetweb's accept thread has just begun a new wait on its
// listener, wakes that thread instead of waiting out the request time limit (up to 2 s a stop: the
// library palette's close and the quit waited for it): no wait over the listener comes to its time
// limit while the server stops. Three stops take a few milliseconds; the bound is a hang guard,
// ten times what they take on a loaded machine.
TEST_F(ServerTest, AStopWakesTheServerAtOnce)
{
    double stopping = 0;
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(ClFetch(Command("op=poll")).status, 200) << "round " << round;
        const int listener = BackendListener(fCommands->BackendPath());
        ASSERT_GE(listener, 0) << "round " << round;
        gWaitsTimedOut = 0;
        gWatchedDescriptor = listener;
        const auto start = std::chrono::steady_clock::now();
        fCommands->Shutdown();
        stopping += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        gWatchedDescriptor = -1;
        EXPECT_EQ(gWaitsTimedOut.load(), 0) << "round " << round << ": the stop waited out a poll";
        EXPECT_FALSE(fCommands->IsRunning());
        fCommands->Startup();
        ASSERT_TRUE(fCommands->IsRunning());
        fPort = fCommands->MainPort();
    }
    RecordProperty("stopSeconds", std::to_string(stopping));
    EXPECT_LT(stopping, 1.0);
}

namespace {

// A connection from source address 127.0.0.2 (another local client than libcurl's 127.0.0.1) to
// 127.0.0.1 at port, -1 when refused.
int ConnectedFromOtherClient(int port)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s, reinterpret_cast<sockaddr*>(&from), sizeof(from)) != 0 ||
        connect(s, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// Whether the server closed s within milliseconds (a read sees the end or a reset).
bool ClosedWithin(int s, int milliseconds)
{
    pollfd entry{s, POLLIN, 0};
    if (poll(&entry, 1, milliseconds) <= 0)
        return false;
    char byte;
    return recv(s, &byte, 1, MSG_DONTWAIT) <= 0;
}

// Seconds a token request takes, its status in *status.
double TimedPoll(const std::string& url, long* status)
{
    const auto start = std::chrono::steady_clock::now();
    *status = ClFetch(url).status;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The connections of a test that still wait for their head: the listener closes them at its head
// time-out, so while all of them are open no request can have waited that time-out out.
int StillOpen(const std::vector<int>& connections)
{
    int open = 0;
    for (int s : connections)
        open += !ClosedWithin(s, 0);
    return open;
}

// A request that no held worker can delay: a hang guard, ten times the head time-out.
constexpr double kHangSeconds = 10 * ContentLibraryFront::kHeadTimeoutMs / 1000.0;

}  // namespace

// One local client holding many connections without a token, some with half a head, holds no
// worker: another client's token request is answered at once, and the idle ones are closed when
// their head is overdue.
TEST_F(ServerTest, IdleConnectionsOfOneClientDoNotDelayAnother)
{
    std::vector<int> held;
    for (int i = 0; i < 128; i++) {
        const int s = ConnectedFromOtherClient(fPort);
        ASSERT_GE(s, 0);
        if (i % 2) {
            const std::string part = "GET /apps/lms/api.py?op=poll HTTP/1.1\r\nHost: 127.0.0.1\r\n";
            ASSERT_EQ(send(s, part.data(), part.size(), 0), ssize_t(part.size()));
        }
        held.push_back(s);
    }
    for (int round = 0; round < 3; ++round) {
        long status = 0;
        const double seconds = TimedPoll(Command("op=poll"), &status);
        EXPECT_EQ(status, 200);
        EXPECT_LT(seconds, kHangSeconds) << "round " << round;
        EXPECT_EQ(StillOpen(held), 128) << "round " << round << " was answered only after a time-out";
        RecordProperty("seconds" + std::to_string(round), std::to_string(seconds));
    }
    // Past the head's time limit every idle connection is closed.
    const int limit = ContentLibraryFront::kHeadTimeoutMs;
    int closed = 0;
    for (int s : held)
        closed += ClosedWithin(s, limit + 1000);
    EXPECT_EQ(closed, 128);
    for (int s : held)
        close(s);
}

// More idle connections than the listener keeps: the oldest are closed to make room, the newest
// stay, and a token request still gets through at once.
TEST_F(ServerTest, AFloodOfIdleConnectionsClosesTheOldestFirst)
{
    const int extra = 40;
    std::vector<int> held;
    for (int i = 0; i < ContentLibraryFront::kMaxConnections + extra; i++) {
        const int s = ConnectedFromOtherClient(fPort);
        ASSERT_GE(s, 0);
        held.push_back(s);
    }
    long status = 0;
    const double seconds = TimedPoll(Command("op=poll"), &status);
    EXPECT_EQ(status, 200);
    EXPECT_LT(seconds, kHangSeconds);
    // The newest kept connections show that no time-out passed before the answer.
    const std::vector<int> newest(held.end() - 100, held.end());
    EXPECT_EQ(StillOpen(newest), 100) << "answered only after a time-out";
    // The request itself took one more place: the oldest extra + 1 went.
    int oldestClosed = 0;
    for (int i = 0; i <= extra; i++)
        oldestClosed += ClosedWithin(held[size_t(i)], 1000);
    EXPECT_EQ(oldestClosed, extra + 1);
    EXPECT_EQ(StillOpen(newest), 100);
    for (int s : held)
        close(s);
}

// Uploads that trickle in (a byte a second after a head announcing a large body) and heads whose
// body never comes, from another local client: a token request is still answered, however many
// there are. A server that let them hold its workers never answers (the client gives up after
// 20 s): the clock bound only catches that hang.
TEST_F(ServerTest, SlowUploadsDoNotKeepATokenRequestWaiting)
{
    struct Case {
        const char* name;
        int connections;
        const char* length;  // the Content-Length each head announces
        bool trickle;        // a body byte a second follows
    };
    const Case cases[] = {
        {"32 trickling uploads", 32, "1000000", true},
        {"300 trickling uploads", 300, "1000000", true},
        {"64 heads of large bodies that never come", 64, "1000000", false},
        {"64 heads of small bodies that never come", 64, "100", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string head = std::string(
                                     "POST /apps/lms/api.py HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                     "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: ") +
                                 c.length + "\r\n\r\n";
        std::vector<int> held;
        for (int i = 0; i < c.connections; i++) {
            const int s = ConnectedFromOtherClient(fPort);
            ASSERT_GE(s, 0);
            send(s, head.data(), head.size(), MSG_NOSIGNAL);
            held.push_back(s);
        }
        std::atomic<bool> stop{false};
        std::thread trickler([&] {
            while (!stop) {
                for (int s : held)
                    if (c.trickle)
                        send(s, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                for (int step = 0; step < 20 && !stop; ++step)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        for (int round = 0; round < 3; ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            long status = 0;
            const double seconds = TimedPoll(Command("op=poll"), &status);
            EXPECT_EQ(status, 200) << "round " << round;
            EXPECT_LT(seconds, kHangSeconds) << "round " << round;
        }
        stop = true;
        trickler.join();
        for (int s : held)
            close(s);
    }
}

// civetweb listens on a Unix socket in a folder only this user can enter, removed at shutdown.
TEST_F(ServerTest, TheServerBehindTheListenerIsPrivate)
{
    const std::string path = fCommands->BackendPath();
    ASSERT_FALSE(path.empty());
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, getuid());
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // Requests reach it through the listener.
    EXPECT_EQ(ClFetch(Command("op=poll")).status, 200);
    fCommands->Shutdown();
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_TRUE(fCommands->BackendPath().empty());
}

namespace {

// A Unix socket file at path with nobody listening, as a process that was killed leaves it.
bool LeaveSocketFile(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path))
        return false;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    if (fd >= 0)
        close(fd);
    return bound;
}

// The lock file at path as a process killed by a signal leaves it: a child takes its lock and is
// killed while it holds it. False when the child could not be made or did not take the lock.
bool LeaveLockOfAKilledHolder(const std::string& path)
{
    int ready[2];
    if (pipe(ready) != 0)
        return false;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        close(ready[0]);
        close(ready[1]);
        return false;
    }
    if (child == 0) {
        // Only system calls between the fork and the end: the parent has threads.
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        const char held = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        if (write(ready[1], &held, 1) != 1)
            _exit(1);
        for (;;)
            pause();
    }
    close(ready[1]);
    char held = 'n';
    const bool told = read(ready[0], &held, 1) == 1;
    close(ready[0]);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    return told && held == 'y' && WIFSIGNALED(status);
}

}  // namespace

// A start removes the private folders of servers whose process was killed (their lock, which the
// kernel let go, is free), and nothing else: not a running server's, not one that has no socket yet
// or no lock (another program's), not a name of another form, not a link, and not the other files
// a folder holds.
TEST_F(ServerTest, AStartRemovesTheFoldersKilledServersLeftAndOnlyThose)
{
    TempFolder tmp("library-tmp");
    ASSERT_TRUE(tmp.Made());
    SavedEnvironment saved({"TMPDIR"});
    setenv("TMPDIR", tmp.Path().c_str(), 1);
    const auto folder = [&](const std::string& name, bool socket, bool lock) {
        const std::string path = tmp.Mkdir(name);
        chmod(path.c_str(), 0700);
        EXPECT_TRUE(!socket || LeaveSocketFile(path + "/server")) << name;
        EXPECT_TRUE(!lock || LeaveLockOfAKilledHolder(path + "/owner.lock")) << name;
        return path;
    };
    const std::string killed = folder("velmora-library-Kil1ed", true, true);
    const std::string killedWithMore = folder("velmora-library-M0reXY", true, true);
    tmp.Write("velmora-library-M0reXY/notes.txt", "kept");
    const std::string running = folder("velmora-library-Runn1n", true, false);
    const RV_ScopedLockFile held(running + "/owner.lock", 0);
    ASSERT_TRUE(held.Held());
    const std::string unlocked = folder("velmora-library-NoLock", true, false);
    const std::string starting = folder("velmora-library-Start1", false, true);
    const std::string otherName = folder("velmora-library-longer7", true, true);
    const std::string target = folder("elsewhere", true, true);
    std::filesystem::create_directory_symlink(target, tmp.File("velmora-library-L1nked"));

    fCommands->Shutdown();
    fCommands->Startup();
    ASSERT_TRUE(fCommands->IsRunning());
    namespace fs = std::filesystem;
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_EQ(TempFolder::Read(killedWithMore + "/notes.txt"), "kept");
    EXPECT_FALSE(fs::exists(killedWithMore + "/server"));
    for (const std::string& kept : {running, unlocked, otherName, target})
        EXPECT_TRUE(fs::exists(kept + "/server")) << kept;
    EXPECT_TRUE(fs::exists(starting + "/owner.lock"));
    EXPECT_TRUE(fs::exists(target + "/owner.lock"));
    EXPECT_TRUE(fs::is_symlink(tmp.File("velmora-library-L1nked")));
    // The new server's own folder is there, under the same TMPDIR, until it stops.
    const std::string own = fs::path(fCommands->BackendPath()).parent_path().string();
    EXPECT_EQ(fs::path(own).parent_path().string(), tmp.Path());
    EXPECT_TRUE(fs::exists(own + "/owner.lock"));
    fCommands->Shutdown();
    EXPECT_FALSE(fs::exists(own));
}
