// The video-sharing name and password in the Secret Service: saved at quit, back at the next start,
// never in a preference file; with no Secret Service they live for the run only.
#include "src/quro_credentials.h"

#include "lib_quro/quroglobals.h"
#include "rv_base/rv_process.h"
#include "rv_imageio/rv_imageio.h"
#include "src/quro.h"
#include "velmora_run.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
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

// Runs argv (looked up in PATH) with the environment given, standard input from a file (or
// /dev/null) and both outputs to one file; returns the exit status, -1 when it did not exit within
// seconds. With startsADaemon, what it leaves running in its group keeps running.
int Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& input,
          const std::string& output, double seconds, bool startsADaemon = false)
{
    RV_ProcessOptions options;
    options.endLeftovers = !startsADaemon;
    options.searchPath = true;
    options.environment = env;
    options.input = input;
    options.output = RV_ProcessOutput::File(output);
    options.errors.kind = RV_ProcessOutput::kAsOutput;
    const RV_ProcessResult run = RV_Process::Run(args, seconds, options);
    return run.outcome == RV_ProcessResult::kExited ? run.status : -1;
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
    const int status = Spawn({"dbus-run-session", "--", self, "--gtest_filter=QuroCredentialsInSession.*"},
                             env, "", log, 600);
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
                    home + "/unlock", home + "/keyring.log", 60, true),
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
    // A start that hands its document over (a render writes no preferences, nor does a refused
    // start).
    const velmoratest::Result run = box.RunHandingOver("a.vlmr");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.handedOver, 1);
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
