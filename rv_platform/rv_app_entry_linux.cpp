// The process entry and the framework's main function. Kept apart from the rest of RV_App because
// it calls the application's RV_Main: programs that link the framework without an application
// (the tests) never pull it in.
#include "rv_platform/rv_app.h"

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
        gStartupFilePath = argv[argc - 1];
    RV_App::Main();
    return 0;
}
