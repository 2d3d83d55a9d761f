// The video-sharing name and password in the Secret Service: saved at quit, back at the next start,
// never in a preference file; with no Secret Service they live for the run only.
#include "src/quro_credentials.h"

#include "lib_quro/quroglobals.h"
#include "rv_imageio/rv_imageio.h"
#include "src/quro.h"
#include "velmora_run.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using velmoratest::Sandbox;

const char* const kSessionFolder = "VELMORA_CREDENTIALS_SESSION";
const char* const kName = "animator-7";
const char* const kPassword = "pa55-w0rd!";

bool OnPath(const char* program)
{
    const char* path = getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

// Runs argv with the environment given, standard input from a file (or /dev/null) and both outputs
// to one file; returns the exit status, -1 when it did not exit.
int Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& input,
          const std::string& output)
{
    std::vector<std::string> argText = args, envText = env;
    std::vector<char*> argv, envp;
    for (std::string& a : argText)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    for (std::string& e : envText)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::vector<std::string> Environment(const std::vector<std::string>& replaced)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        bool keep = true;
        for (const std::string& r : replaced)
            keep = keep && entry.rfind(r.substr(0, r.find('=') + 1), 0) != 0;
        if (keep)
            env.push_back(entry);
    }
    env.insert(env.end(), replaced.begin(), replaced.end());
    return env;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class QuroCredentialsTest : public ::testing::Test {
protected:
    void SetUp() override { RV_ImageIo::InitImageLoader(); }
    void TearDown() override
    {
        Quro::SetDefaultSettings();
        RV_ImageIo::ExitImageLoader();
    }
};

// This test binary again, on a session bus of its own (dbus-run-session) with a keyring of its own
// under a private home, where the case below runs against the real Secret Service.
TEST_F(QuroCredentialsTest, AKeyringOnTheSessionBusKeepsThemAcrossQuitAndStart)
{
    if (!OnPath("dbus-run-session") || !OnPath("gnome-keyring-daemon"))
        GTEST_SKIP()
            << "dbus-run-session or gnome-keyring-daemon is not installed (tools/install-deps adds them)";
    Sandbox home;
    mkdir(home.File("run").c_str(), 0700);
    const std::vector<std::string> env = Environment({
        std::string(kSessionFolder) + "=" + home.Path(),
        "HOME=" + home.Path(),
        "XDG_DATA_HOME=" + home.File("keyring-data"),
        "XDG_RUNTIME_DIR=" + home.File("run"),
    });
    const std::string log = home.File("session.log");
    std::error_code error;
    const std::string self = fs::read_symlink("/proc/self/exe", error).string();
    ASSERT_FALSE(self.empty());
    const int status =
        Spawn({"dbus-run-session", "--", self, "--gtest_filter=QuroCredentialsInSession.*"}, env, "", log);
    const std::string output = ReadFile(log);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

TEST_F(QuroCredentialsTest, WithNoSessionBusNothingIsKeptAndTheTypedValuesStay)
{
    TempFolder runtime;
    const char* saved = getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string address = saved ? saved : "";
    const char* savedRuntime = getenv("XDG_RUNTIME_DIR");
    const std::string runtimeDir = savedRuntime ? savedRuntime : "";
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);

    EXPECT_FALSE(QuroCredentials::Write("username", kName));
    RV_String value = "unchanged";
    EXPECT_FALSE(QuroCredentials::Read("username", &value));
    EXPECT_EQ(value, "unchanged");
    QuroGlobals::YouTubeUsername = kName;
    QuroGlobals::YouTubePassword = kPassword;
    Quro::SaveCredentials();
    Quro::LoadCredentials();
    EXPECT_EQ(QuroGlobals::YouTubeUsername, kName);
    EXPECT_EQ(QuroGlobals::YouTubePassword, kPassword);

    if (saved)
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    if (savedRuntime)
        setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

// Runs only inside the session the first case starts (it skips otherwise).
class QuroCredentialsInSession : public QuroCredentialsTest {};

TEST_F(QuroCredentialsInSession, SavedAtQuitBackAtTheNextStartAndInNoPreferenceFile)
{
    const char* folder = getenv(kSessionFolder);
    if (!folder)
        GTEST_SKIP() << "runs inside the session QuroCredentialsTest starts";
    const std::string home = folder;
    {
        std::ofstream unlock(home + "/unlock");
        unlock << "keyring-test-password";
    }
    // --unlock makes and opens the login keyring with the password on standard input; the daemon
    // then serves the Secret Service on this session's bus until the bus ends.
    ASSERT_EQ(Spawn({"gnome-keyring-daemon", "--unlock", "--components=secrets"}, Environment({}),
                    home + "/unlock", home + "/keyring.log"),
              0)
        << ReadFile(home + "/keyring.log");

    {
        Quro app;
        QuroGlobals::YouTubeUsername = kName;
        QuroGlobals::YouTubePassword = kPassword;
        app.OnQuit();
    }
    RV_String value;
    ASSERT_TRUE(QuroCredentials::Read("username", &value)) << "the keyring did not take the name";
    EXPECT_EQ(value, kName);

    // The program starts and quits: it quits with what it loaded at the start, so the store still
    // holds both (a start that loaded nothing would have cleared them at its quit).
    Sandbox box;
    const velmoratest::Result run = box.Run({"-r", "missing.vlmr"});
    EXPECT_EQ(run.status, 1) << run.err;
    QuroGlobals::YouTubeUsername = "";
    QuroGlobals::YouTubePassword = "";
    Quro::LoadCredentials();
    EXPECT_EQ(QuroGlobals::YouTubeUsername, kName);
    EXPECT_EQ(QuroGlobals::YouTubePassword, kPassword);

    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(box.File("config"))) {
        if (!entry.is_regular_file())
            continue;
        ++files;
        const std::string text = ReadFile(entry.path().string());
        EXPECT_EQ(text.find(kName), std::string::npos) << entry.path();
        EXPECT_EQ(text.find(kPassword), std::string::npos) << entry.path();
    }
    EXPECT_GE(files, 1) << "the program wrote no preference file";

    // An empty name removes the stored one.
    EXPECT_TRUE(QuroCredentials::Write("username", ""));
    value = "";
    EXPECT_FALSE(QuroCredentials::Read("username", &value));
}

}  // namespace
