// The process entry and the framework's main function. Kept apart from the rest of RV_App because
// it calls the application's RV_Main: programs that link the framework without an application
// (the tests) never pull it in.
#include "rv_platform/rv_app.h"

#include <climits>
#include <string>
#include <unistd.h>

namespace {

// A document named relative to the folder the program started in, made absolute: the title, the
// recent files and Save need the whole path.
std::string AbsolutePath(const char* path)
{
    if (!path || path[0] == '/' || path[0] == '\0')
        return path ? path : "";
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof(cwd)))
        return path;
    return std::string(cwd) + "/" + path;
}

}  // namespace

void RV_App::Main()
{
    InitRVSystem();
    RV_Main();
    ShutdownRVSystem();
}

int RVi_EntryPoint(int argc, char* argv[])
{
    RV_App::fArguments = RV_App::JoinArguments(argc, argv);
    // Documents handed over by the desktop arrive as arguments ("velmora a.vlmr b.vlmr"): the last
    // one is the start-up document. A first argument with "-" is a command line for the application.
    gStartupFilePath = "";
    if (argc > 1 && argv[1] && argv[1][0] != '-')
        gStartupFilePath = AbsolutePath(argv[argc - 1]).c_str();
    RV_App::Main();
    return 0;
}
