// The velmora program: the command line read before anything starts ("--help", "--version", a
// window's start refused); else the framework's process entry, then the exit status the
// application left, or the signal that interrupted a render.
#include "rv_base/rv_interrupt.h"
#include "src/ContentLibrary/librarywnd.h"
#include "src/quro.h"

#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    std::vector<std::string> arguments;
    const int answered = Quro::ReadCommandLine(argc, argv, &arguments);
    if (answered >= 0)
        return answered;
    std::vector<char*> passOn;
    for (std::string& argument : arguments)
        passOn.push_back(argument.data());
    passOn.push_back(nullptr);
    InstallLibraryWindow();
    const int status = RVi_EntryPoint(static_cast<int>(arguments.size()), passOn.data());
    // A render interrupted by a signal has dropped what it had not finished: it ends as the signal
    // would have ended it.
    if (const int signal = RV_Interrupted())
        RV_EndByInterrupt(signal);
    return status != 0 ? status : Quro::gExitStatus;
}
