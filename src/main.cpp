// The velmora program: the command line read before anything starts ("--help", "--version", a
// window's start refused); else the framework's process entry, then the exit status the
// application left, or the signal that interrupted a render.
#include "rv_base/rv_interrupt.h"
#include "src/ContentLibrary/librarywnd.h"
#include "src/quro.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Registered before anything else is made, so exit runs it after the clean-ups of everything made
// since (the figure engine's private folder among them): a render interrupted by a signal has then
// dropped what it had not finished and removed its folders, and ends as the signal would have
// ended it.
void EndAsInterrupted()
{
    if (const int signal = RV_Interrupted())
        RV_EndByInterrupt(signal);
}

}  // namespace

int main(int argc, char* argv[])
{
    std::atexit(EndAsInterrupted);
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
    return status != 0 ? status : Quro::gExitStatus;
}
