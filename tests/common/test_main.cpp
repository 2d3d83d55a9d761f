// The test programs' main. GoogleTest, given a folder for its reports (GTEST_OUTPUT=xml:FOLDER/),
// picks a file name at start and writes it at exit: processes of one program side by side chose
// one name, and the last to end kept its report alone. Here each process reserves a file of its own,
// named after the tests it runs, and the programs its tests start do not inherit the variable.
// A process runs several suites (cmake/VelmoraSuiteTests.cmake): a suite that leaves the process's
// environment, working folder, file mode mask, locale or signal handlers other than it found them
// fails, where a suite of this process runs after it.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <locale>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// The value of --name=VALUE among the arguments, or null.
const char* Argument(int argc, char** argv, const char* name)
{
    const size_t length = std::strlen(name);
    for (int i = 1; i < argc; i++) {
        if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=')
            return argv[i] + length + 1;
    }
    return nullptr;
}

// "FORMAT:FOLDER/" becomes "FORMAT:FOLDER/NAME.FORMAT" for a NAME no other process has taken (the
// file is made empty at once; a process that dies before its end leaves it so). Anything else (a
// file name, or no folder) stays as it is.
std::string OwnReport(const std::string& output, const std::string& program, const char* filter)
{
    const size_t colon = output.find(':');
    if (colon == std::string::npos || output.empty() || output.back() != '/')
        return output;
    const std::string format = output.substr(0, colon);
    std::string name = program;
    if (filter && *filter) {
        std::string tests = filter;
        if (tests.size() > 2 && tests.compare(tests.size() - 2, 2, ".*") == 0)
            tests.resize(tests.size() - 2);
        name += '.' + tests.substr(0, 160);  // a file name has at most 255 bytes
    }
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
            c = '_';
    }
    const std::string stem = output.substr(colon + 1) + name;
    for (int n = 1; n < 10000; n++) {
        const std::string path = stem + (n > 1 ? "-" + std::to_string(n) : "") + "." + format;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            close(fd);
            return format + ":" + path;
        }
        if (errno != EEXIST)
            break;  // no such folder, or not ours to write: GoogleTest says so itself
    }
    return output;
}

// What one suite may change for every suite after it in the process, as lines of text.
std::vector<std::string> ProcessState()
{
    std::vector<std::string> state;
    for (char** e = environ; *e != nullptr; ++e)
        state.push_back(std::string("environment ") + *e);
    std::sort(state.begin(), state.end());
    std::vector<char> folder(4096);
    state.push_back(std::string("working folder ") +
                    (getcwd(folder.data(), folder.size()) ? folder.data() : "?"));
    const mode_t mask = umask(022);
    umask(mask);
    state.push_back("file mode mask " + std::to_string(mask));
    const char* c = setlocale(LC_ALL, nullptr);
    state.push_back(std::string("C locale ") + (c ? c : "?"));
    state.push_back("C++ locale " + std::locale().name());
    for (int signal = 1; signal < NSIG; signal++) {
        struct sigaction action = {};
        if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_DFL)
            state.push_back("signal " + std::to_string(signal) + " handled by " +
                            std::to_string(reinterpret_cast<uintptr_t>(action.sa_handler)));
    }
    return state;
}

// Each line of a not in b.
std::string Missing(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    std::string missing;
    for (const std::string& line : a) {
        if (std::find(b.begin(), b.end(), line) == b.end())
            missing += "\n  " + line;
    }
    return missing;
}

class ProcessStateGuard : public testing::EmptyTestEventListener {
    void OnTestSuiteStart(const testing::TestSuite&) override { fAtStart = ProcessState(); }
    void OnTestSuiteEnd(const testing::TestSuite& suite) override
    {
        const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
        bool later = false;
        for (int i = unit.total_test_suite_count() - 1; i >= 0 && !later; i--) {
            const testing::TestSuite* other = unit.GetTestSuite(i);
            if (other == &suite)
                break;
            later = other->should_run();
        }
        if (!later)
            return;  // the process ends with this suite
        const std::vector<std::string> now = ProcessState();
        if (now != fAtStart)
            ADD_FAILURE() << "the suite " << suite.name()
                          << " changed the process for the suites after it; it had:" << Missing(fAtStart, now)
                          << "\nand has:" << Missing(now, fAtStart);
    }
    std::vector<std::string> fAtStart;
};

}  // namespace

int main(int argc, char** argv)
{
    const char* asked = Argument(argc, argv, "--gtest_output");
    const char* inherited = std::getenv("GTEST_OUTPUT");
    const std::string output = asked ? asked : inherited ? inherited : "";
    unsetenv("GTEST_OUTPUT");
    if (!output.empty() && !asked) {
        const char* slash = std::strrchr(argv[0], '/');
        GTEST_FLAG_SET(
            output, OwnReport(output, slash ? slash + 1 : argv[0], Argument(argc, argv, "--gtest_filter")));
    }
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateGuard);
    return RUN_ALL_TESTS();
}
