// The test programs' main. GoogleTest, given a folder for its reports (GTEST_OUTPUT=xml:FOLDER/),
// picks a file name at start and writes it at exit: processes of one program side by side chose
// one name, and the last to end kept its report alone. Here each process reserves a file of its own,
// named after the tests it runs, and the programs its tests start do not inherit the variable.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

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
    return RUN_ALL_TESTS();
}
