#include "rv_platform/rv_app.h"
#include "rv_platform/rv_docchannel_linux.h"
#include "rv_platform/rv_wnd.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/rv_platform/rv_headless_fixture.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// The paths the channel received, waited for across its thread.
class Inbox {
public:
    RVi_DocumentChannel::Receiver Receiver()
    {
        return [this](std::vector<std::string> paths) {
            std::lock_guard<std::mutex> guard(fMutex);
            fMessages.push_back(std::move(paths));
            fChanged.notify_all();
        };
    }
    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(fMutex);
        return fChanged.wait_for(lock, 5s, [&] { return fMessages.size() >= count; });
    }
    std::vector<std::vector<std::string>> Messages()
    {
        std::lock_guard<std::mutex> guard(fMutex);
        return fMessages;
    }

private:
    std::mutex fMutex;
    std::condition_variable fChanged;
    std::vector<std::vector<std::string>> fMessages;
};

// XDG_RUNTIME_DIR and TMPDIR in a scratch folder for one test.
class DocumentChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fTemp.Made());
        for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
            const char* value = getenv(name);
            fSaved.emplace_back(name, value ? std::string(value) : std::string(), value != nullptr);
        }
        fs::create_directories(fTemp.Path() + "/run");
        setenv("XDG_RUNTIME_DIR", (fTemp.Path() + "/run").c_str(), 1);
    }
    void TearDown() override
    {
        for (const auto& [name, value, present] : fSaved) {
            if (present)
                setenv(name.c_str(), value.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    // Sends raw bytes to the socket and returns what came back before it closed.
    static std::string Exchange(const std::string& socketPath, const std::string& bytes)
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socketPath.c_str());
        std::string answer;
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
            (void)!write(fd, bytes.data(), bytes.size());
            shutdown(fd, SHUT_WR);
            char buffer[16];
            ssize_t n;
            while ((n = read(fd, buffer, sizeof(buffer))) > 0)
                answer.append(buffer, size_t(n));
        }
        close(fd);
        return answer;
    }

    TempFolder fTemp{"docchannel"};
    std::vector<std::tuple<std::string, std::string, bool>> fSaved;
};

// The socket file an instance that died leaves: bound once, nobody accepting.
bool LeaveDeadSocket(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    const bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    if (fd >= 0)
        close(fd);
    return bound;
}

}  // namespace

TEST_F(DocumentChannelTest, SocketLiesInAPrivateFolderOfTheRuntimeDirectoryPerDisplay)
{
    std::string error;
    const std::string path = RVi_DocumentChannel::SocketPath(":0", &error);
    EXPECT_EQ(path, fTemp.Path() + "/run/velmora/display-:0.sock") << error;
    struct stat info;
    ASSERT_EQ(lstat((fTemp.Path() + "/run/velmora").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A remote display's name keeps to one file name.
    EXPECT_EQ(RVi_DocumentChannel::SocketPath("host/x:10.0", nullptr),
              fTemp.Path() + "/run/velmora/display-host_x:10.0.sock");
    // A folder left open to others is closed again.
    chmod((fTemp.Path() + "/run/velmora").c_str(), 0755);
    EXPECT_FALSE(RVi_DocumentChannel::SocketPath(":0", nullptr).empty());
    ASSERT_EQ(lstat((fTemp.Path() + "/run/velmora").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A socket path longer than the system's 107 bytes cannot be bound: the channel says so instead of
// binding a cut name. The runtime folder is made that long on purpose.
TEST_F(DocumentChannelTest, ASocketPathTooLongForTheSystemIsRefused)
{
    const std::string runtime = fTemp.Path() + "/run/" + std::string(100, 'r');
    fs::create_directories(runtime);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    std::string error;
    EXPECT_EQ(RVi_DocumentChannel::SocketPath(":0", &error), "");
    EXPECT_EQ(error, runtime + "/velmora/display-:0.sock: too long for a socket");
    const std::string socket = runtime + "/velmora/display-:0.sock";
    Inbox inbox;
    RVi_DocumentChannel channel;
    EXPECT_FALSE(channel.Listen(socket, inbox.Receiver()));
    EXPECT_FALSE(channel.Listening());
    EXPECT_FALSE(fs::exists(socket));
    EXPECT_FALSE(RVi_DocumentChannel::HandOver(socket, {"/d/a.vlmr"}));
}

TEST_F(DocumentChannelTest, WithoutARuntimeDirectoryTheTemporaryFolderHoldsTheUsersOwnFolder)
{
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", fTemp.Path().c_str(), 1);
    const std::string folder = fTemp.Path() + "/velmora-" + std::to_string(geteuid());
    EXPECT_EQ(RVi_DocumentChannel::SocketPath(":1", nullptr), folder + "/display-:1.sock");
}

TEST_F(DocumentChannelTest, AFolderThatIsALinkIsRefused)
{
    fs::create_directories(fTemp.Path() + "/elsewhere");
    fs::create_directory_symlink(fTemp.Path() + "/elsewhere", fTemp.Path() + "/run/velmora");
    std::string error;
    EXPECT_EQ(RVi_DocumentChannel::SocketPath(":0", &error), "");
    EXPECT_NE(error.find("not a folder of this user's own"), std::string::npos) << error;
}

TEST(DocumentChannelMessage, OnlyOpenWithAbsolutePathsIsAccepted)
{
    using Paths = std::vector<std::string>;
    const std::string nul(1, '\0');
    struct Case {
        std::string bytes;
        Paths paths;
    };
    const Case cases[] = {
        {"open" + nul + "/a/x.vlmr" + nul, {"/a/x.vlmr"}},
        {"open" + nul + "/a/x.vlmr" + nul + "/b/y z.vlmr" + nul, {"/a/x.vlmr", "/b/y z.vlmr"}},
        {"open" + nul, {}},                      // no document
        {"open" + nul + "/a/x.vlmr", {}},        // not ended
        {"open" + nul + "x.vlmr" + nul, {}},     // relative
        {"open" + nul + "/a" + nul + nul, {}},   // an empty path
        {"quit" + nul + "/a/x.vlmr" + nul, {}},  // another word
        {"opener" + nul + "/a/x.vlmr" + nul, {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RVi_DocumentChannel::ParseMessage(c.bytes), c.paths) << c.bytes.size();
}

TEST_F(DocumentChannelTest, HandOverReachesTheListeningInstanceWithAbsolutePaths)
{
    const std::string socket = RVi_DocumentChannel::SocketPath(":0", nullptr);
    ASSERT_FALSE(socket.empty()) << "no room for the socket under " << fTemp.Path();
    Inbox inbox;
    RVi_DocumentChannel channel;
    EXPECT_FALSE(RVi_DocumentChannel::HandOver(socket, {"/d/a.vlmr"}));  // nobody listens yet
    ASSERT_TRUE(channel.Listen(socket, inbox.Receiver()));
    EXPECT_TRUE(channel.Listening());

    const std::string cwd = fs::current_path().string();
    fs::current_path(fTemp.Path());
    std::ofstream(fTemp.Path() + "/here.vlmr") << "x";
    const bool handed = RVi_DocumentChannel::HandOver(socket, {"/d/a.vlmr", "here.vlmr", "missing.vlmr"});
    fs::current_path(cwd);
    EXPECT_TRUE(handed);
    ASSERT_TRUE(inbox.WaitFor(1));
    const std::vector<std::string> expected = {"/d/a.vlmr", fTemp.Path() + "/here.vlmr",
                                               fTemp.Path() + "/missing.vlmr"};
    EXPECT_EQ(inbox.Messages()[0], expected);

    // A second instance cannot take the display while this one listens.
    RVi_DocumentChannel rival;
    EXPECT_FALSE(rival.Listen(socket, inbox.Receiver()));
    EXPECT_TRUE(RVi_DocumentChannel::HandOver(socket, {"/d/b.vlmr"}));
    ASSERT_TRUE(inbox.WaitFor(2));
    EXPECT_EQ(inbox.Messages()[1], std::vector<std::string>{"/d/b.vlmr"});

    channel.Stop();
    EXPECT_FALSE(fs::exists(socket));
    EXPECT_FALSE(RVi_DocumentChannel::HandOver(socket, {"/d/c.vlmr"}));
}

TEST_F(DocumentChannelTest, MalformedMessagesGetNoAnswerAndTheChannelGoesOn)
{
    const std::string socket = RVi_DocumentChannel::SocketPath(":0", nullptr);
    ASSERT_FALSE(socket.empty()) << "no room for the socket under " << fTemp.Path();
    Inbox inbox;
    RVi_DocumentChannel channel;
    ASSERT_TRUE(channel.Listen(socket, inbox.Receiver()));
    EXPECT_EQ(Exchange(socket, std::string("run\0/bin/sh\0", 12)), "");
    EXPECT_EQ(Exchange(socket, std::string("open\0relative\0", 14)), "");
    EXPECT_EQ(Exchange(socket, std::string("open\0/ok.vlmr\0", 14)), "ok");
    ASSERT_TRUE(inbox.WaitFor(1));
    EXPECT_EQ(inbox.Messages().size(), 1u);
}

TEST_F(DocumentChannelTest, ASocketLeftByAGoneInstanceIsReplaced)
{
    const std::string socket = RVi_DocumentChannel::SocketPath(":0", nullptr);
    ASSERT_FALSE(socket.empty()) << "no room for the socket under " << fTemp.Path();
    // An instance that died: its socket file stays, nobody accepts.
    ASSERT_TRUE(LeaveDeadSocket(socket));
    ASSERT_TRUE(fs::exists(socket));
    EXPECT_FALSE(RVi_DocumentChannel::HandOver(socket, {"/d/a.vlmr"}));

    Inbox inbox;
    RVi_DocumentChannel channel;
    ASSERT_TRUE(channel.Listen(socket, inbox.Receiver()));
    EXPECT_TRUE(RVi_DocumentChannel::HandOver(socket, {"/d/a.vlmr"}));
    EXPECT_TRUE(inbox.WaitFor(1));

    // A regular file of that name is not a socket to replace.
    channel.Stop();
    std::ofstream(socket) << "not a socket";
    RVi_DocumentChannel other;
    EXPECT_FALSE(other.Listen(socket, inbox.Receiver()));
    EXPECT_TRUE(fs::is_regular_file(socket));
}

TEST_F(DocumentChannelTest, AStoppedInstanceLeavesNeitherSocketNorLockFile)
{
    const std::string socket = RVi_DocumentChannel::SocketPath(":0", nullptr);
    ASSERT_FALSE(socket.empty()) << "no room for the socket under " << fTemp.Path();
    const fs::path folder = fs::path(socket).parent_path();
    // An instance killed while it started: its socket and its lock file stay, neither held.
    ASSERT_TRUE(LeaveDeadSocket(socket));
    std::ofstream(socket + ".lock");

    Inbox inbox;
    RVi_DocumentChannel channel;
    ASSERT_TRUE(channel.Listen(socket, inbox.Receiver()));
    EXPECT_TRUE(RVi_DocumentChannel::HandOver(socket, {"/d/a.vlmr"}));
    EXPECT_TRUE(inbox.WaitFor(1));
    // A second start finds the instance and leaves its socket.
    RVi_DocumentChannel second;
    EXPECT_FALSE(second.Listen(socket, inbox.Receiver()));
    EXPECT_TRUE(fs::exists(socket));
    channel.Stop();
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder))
        left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();
}

namespace {

// A socket at path that listens and never accepts, its queue filled by connections nobody serves:
// an instance that is alive but stuck.
class StuckListener {
public:
    explicit StuckListener(const std::string& path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
        fListener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (bind(fListener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(fListener, 0) != 0)
            return;
        for (int i = 0; i < 64; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
                close(fd);
                fFull = errno == EAGAIN;
                return;
            }
            fQueued.push_back(fd);
        }
    }
    ~StuckListener()
    {
        for (int fd : fQueued)
            close(fd);
        close(fListener);
    }
    bool Full() const { return fFull; }

private:
    int fListener = -1;
    bool fFull = false;
    std::vector<int> fQueued;
};

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST_F(DocumentChannelTest, AStuckInstanceBoundsTheHandOverAndKeepsItsSocket)
{
    const std::string socket = RVi_DocumentChannel::SocketPath(":0", nullptr);
    ASSERT_FALSE(socket.empty()) << "no room for the socket under " << fTemp.Path();
    StuckListener stuck(socket);
    ASSERT_TRUE(stuck.Full());

    // The bounds are ten times the 300 ms given and the channel's own half-second probe: a hand-over
    // or a start that waited on the stuck instance would never end.
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(RVi_DocumentChannel::HandOver(socket, {"/d/a.vlmr"}, 300));
    EXPECT_LT(SecondsSince(start), 3.0);

    // Busy is not gone: the new start neither takes the socket nor waits on it for long.
    Inbox inbox;
    RVi_DocumentChannel channel;
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(channel.Listen(socket, inbox.Receiver()));
    EXPECT_LT(SecondsSince(start), 5.0);
    struct stat info;
    ASSERT_EQ(lstat(socket.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
}

// A peer that sends nothing, or sends slowly without end, is dropped after the read time-out; the
// hand-over queued behind it still arrives. The peer keeps at it until the hand-over has ended, so
// a listener that waited for it would let the hand-over's own 10 s (thirty read time-outs) pass.
TEST_F(DocumentChannelTest, ASlowPeerHoldsTheListenerOnlyForTheReadTimeOut)
{
    const std::string socket = RVi_DocumentChannel::SocketPath(":0", nullptr);
    ASSERT_FALSE(socket.empty()) << "no room for the socket under " << fTemp.Path();
    Inbox inbox;
    RVi_DocumentChannel channel;
    ASSERT_TRUE(channel.Listen(socket, inbox.Receiver(), 300));
    for (const bool trickle : {false, true}) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socket.c_str());
        const int peer = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        std::atomic<bool> done{false};
        std::thread sender([&] {
            // "open", its NUL, then a path that never ends, one byte every 50 ms for up to a minute.
            const std::string head("open\0/", 6);
            for (int i = 0; trickle && !done && i < 1200; ++i) {
                const char byte = i < int(head.size()) ? head[size_t(i)] : 'x';
                if (send(peer, &byte, 1, MSG_NOSIGNAL) != 1)
                    break;
                std::this_thread::sleep_for(50ms);
            }
        });
        std::this_thread::sleep_for(100ms);  // the slow peer is the one being served
        const auto start = std::chrono::steady_clock::now();
        const bool handed = RVi_DocumentChannel::HandOver(socket, {"/d/b.vlmr"}, 10000);
        const double seconds = SecondsSince(start);
        done = true;
        sender.join();
        char answer[4];
        EXPECT_LE(recv(peer, answer, sizeof(answer), MSG_DONTWAIT), 0) << trickle;  // dropped unanswered
        close(peer);
        EXPECT_TRUE(handed) << trickle << ", after " << seconds << " s";
    }
    ASSERT_TRUE(inbox.WaitFor(2));
    EXPECT_EQ(inbox.Messages(), (std::vector<std::vector<std::string>>{{"/d/b.vlmr"}, {"/d/b.vlmr"}}));
}

// Two starts at once over a socket left behind: exactly one becomes the instance, and it is the one
// the socket on disk reaches.
TEST_F(DocumentChannelTest, TwoStartsAtOnceLeaveOneInstance)
{
    const std::string socket = RVi_DocumentChannel::SocketPath(":0", nullptr);
    ASSERT_FALSE(socket.empty()) << "no room for the socket under " << fTemp.Path();
    for (int round = 0; round < 100; ++round) {
        {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socket.c_str());
            ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
            close(fd);
        }
        Inbox inboxes[2];
        RVi_DocumentChannel channels[2];
        bool listening[2] = {false, false};
        std::atomic<int> ready{0};
        std::vector<std::thread> starts;
        for (int i = 0; i < 2; ++i) {
            starts.emplace_back([&, i] {
                ++ready;
                while (ready < 2) {}
                listening[i] = channels[i].Listen(socket, inboxes[i].Receiver());
            });
        }
        for (std::thread& t : starts)
            t.join();
        ASSERT_EQ(int(listening[0]) + int(listening[1]), 1) << "round " << round;
        EXPECT_TRUE(RVi_DocumentChannel::HandOver(socket, {"/d/a.vlmr"})) << "round " << round;
        const int winner = listening[0] ? 0 : 1;
        ASSERT_TRUE(inboxes[winner].WaitFor(1)) << "round " << round;
        channels[winner].Stop();
        ASSERT_FALSE(fs::exists(socket));
    }
}

// The peer check: another user's connection to a socket it can reach is closed unanswered.
TEST_F(DocumentChannelTest, AnotherUsersConnectionIsRefused)
{
    if (geteuid() != 0 || !testtools::HaveTool("setpriv") || !std::filesystem::exists("/usr/bin/python3"))
        GTEST_SKIP() << "needs root, setpriv and /usr/bin/python3 to connect as the user nobody";
    const std::string open = fTemp.Path() + "/open";
    fs::create_directories(open);
    fs::permissions(fTemp.Path(), fs::perms::all);
    fs::permissions(open, fs::perms::all);
    // A TMPDIR under a folder closed to others (root's home) keeps nobody out before the peer
    // check is reached: try the way in as nobody.
    const testtools::ToolResult reach = testtools::RunTool(
        {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/test", "-x", open});
    if (reach.status != 0)
        GTEST_SKIP()
            << "the user nobody cannot enter " << open
            << " (a folder on the way is closed to others; set TMPDIR to one that is open, e.g. /tmp)";
    const std::string socket = open + "/display-:0.sock";
    Inbox inbox;
    RVi_DocumentChannel channel;
    ASSERT_TRUE(channel.Listen(socket, inbox.Receiver()));
    fs::permissions(socket, fs::perms::all);
    const std::string client =
        "import socket,sys\n"
        "s=socket.socket(socket.AF_UNIX)\n"
        "s.connect(sys.argv[1])\n"
        "try:\n"
        "    s.sendall(b'open\\0/etc/hostname\\0')\n"
        "except ConnectionError:\n"
        "    pass\n"
        "try:\n"
        "    s.shutdown(socket.SHUT_WR)\n"
        "    answer = s.recv(8).decode()\n"
        "except ConnectionError:\n"
        "    answer = ''\n"  // closed unread: the peer gets a reset
        "print('answer:' + answer)\n";
    const testtools::ToolResult result =
        testtools::RunTool({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/python3",
                            "-c", client, socket});
    EXPECT_NE(result.out.find("answer:\n"), std::string::npos)
        << "[" << result.out << "]";  // connected, no "ok"
    EXPECT_EQ(result.out.find("answer:ok"), std::string::npos);
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(inbox.Messages().empty());
    // The user's own connection still works.
    EXPECT_TRUE(RVi_DocumentChannel::HandOver(socket, {"/d/a.vlmr"}));
}

// ---- The open-documents event in the running application ----------------------------------------

namespace {

// A window that records the documents it is asked to open.
class DocumentWindow : public RV_Wnd {
public:
    DocumentWindow() : RV_Wnd("doc", RV_Rect(10, 10, 200, 200), true, 0, nullptr) {}
    void HandleMessage(RV_Message* message) override
    {
        if (message->what != 3111)
            return RV_Wnd::HandleMessage(message);
        RV_String path;
        message->Get("path", &path);
        opened.emplace_back(static_cast<const char*>(path));
    }
    std::vector<std::string> opened;
};

class OpenDocHandlerTest : public WindowTest {
protected:
    DocumentWindow* NewDocumentWindow()
    {
        auto* wnd = new DocumentWindow;
        fWindows.push_back(wnd->Serial());
        return wnd;
    }
    void Activate(RV_Wnd* wnd)
    {
        RVi_WindowEvent event(RVi_WindowEvent::kActivated);
        fBackend.SendEvent(wnd, &event);
    }
    void TearDown() override
    {
        gStartupFilePath = "";
        WindowTest::TearDown();
    }
};

}  // namespace

TEST_F(OpenDocHandlerTest, EveryPathGoesToTheFrontWindowInOrder)
{
    DocumentWindow* main = NewDocumentWindow();
    DocumentWindow* palette = NewDocumentWindow();
    // Before any activation the oldest window is in front.
    RVi_OpenDocHandler({"/d/a.vlmr", "/d/b.vlmr"});
    EXPECT_EQ(main->opened, (std::vector<std::string>{"/d/a.vlmr", "/d/b.vlmr"}));
    EXPECT_EQ(std::string(static_cast<const char*>(gStartupFilePath)), "/d/b.vlmr");
    Activate(palette);
    RVi_OpenDocHandler({"/d/c.vlmr"});
    EXPECT_EQ(palette->opened, std::vector<std::string>{"/d/c.vlmr"});
    // The window activated last closed: the oldest again.
    delete palette;
    RVi_OpenDocHandler({"/d/e.vlmr"});
    EXPECT_EQ(main->opened, (std::vector<std::string>{"/d/a.vlmr", "/d/b.vlmr", "/d/e.vlmr"}));
}

// Documents handed over while a dialog runs, or before any window exists, wait and then open in
// the order they came, once the dialog has ended.
TEST_F(OpenDocHandlerTest, PathsWaitWhileAModalLoopRunsOrWithoutWindowsThenOpenInOrder)
{
    RVi_OpenDocHandler({"/d/a.vlmr"});  // no window yet
    EXPECT_EQ(std::string(static_cast<const char*>(gStartupFilePath)), "/d/a.vlmr");

    DocumentWindow* main = NewDocumentWindow();
    RV_Wnd* dialog = NewWindow(RV_Rect(0, 0, 99, 99), 2, main);
    main->Lock(-1);
    fBackend.Post([&] {
        RVi_OpenDocHandler({"/d/b.vlmr", "/d/c.vlmr"});
        fBackend.Post([&] {
            fBackend.AdvanceClock(1.0);
            fBackend.Post([&] {
                RVi_OpenDocHandler({"/d/d.vlmr"});
                dialog->EndModal(1, false);
            });
        });
    });
    dialog->DoModal(false);
    main->Unlock();
    EXPECT_TRUE(main->opened.empty()) << "opened under the dialog";
    // The loop's end says so: they open at the next turn of the event loop, with no time passing.
    fBackend.RunPending();
    EXPECT_EQ(main->opened, (std::vector<std::string>{"/d/a.vlmr", "/d/b.vlmr", "/d/c.vlmr", "/d/d.vlmr"}));
    RVi_OpenDocHandler({"/d/e.vlmr"});
    EXPECT_EQ(main->opened.back(), "/d/e.vlmr");
    EXPECT_EQ(main->opened.size(), 5u);
}

// Documents handed over before any window exists open once one is made, at the next turn of the
// event loop, with no time passing.
TEST_F(OpenDocHandlerTest, AWindowMadeOpensTheWaitingDocuments)
{
    RVi_OpenDocHandler({"/d/a.vlmr", "/d/b.vlmr"});
    DocumentWindow* main = NewDocumentWindow();
    EXPECT_TRUE(main->opened.empty()) << "opened inside the window's constructor";
    fBackend.RunPending();
    EXPECT_EQ(main->opened, (std::vector<std::string>{"/d/a.vlmr", "/d/b.vlmr"}));
}

namespace {

// A backend whose toolkit dialog is up while the test says so.
class DialogBackend : public RVi_HeadlessBackend {
public:
    void OpenDialog() { fDialog = std::make_unique<NativeDialogScope>(this); }
    void CloseDialog() { fDialog.reset(); }

private:
    std::unique_ptr<NativeDialogScope> fDialog;
};

}  // namespace

// While a toolkit dialog is up the documents wait; its end opens them.
TEST_F(OpenDocHandlerTest, AToolkitDialogsEndOpensTheWaitingDocuments)
{
    DialogBackend backend;
    backend.UseManualClock();
    RVi_SetBackend(&backend);
    {
        DocumentWindow main;
        backend.OpenDialog();
        RVi_OpenDocHandler({"/d/a.vlmr"});
        backend.RunPending();
        EXPECT_TRUE(main.opened.empty()) << "opened under the dialog";
        backend.CloseDialog();
        backend.RunPending();
        EXPECT_EQ(main.opened, std::vector<std::string>{"/d/a.vlmr"});
    }
    RVi_SetBackend(&fBackend);
}
