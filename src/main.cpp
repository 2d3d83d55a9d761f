// The velmora program: "--help" and "--version" before anything starts; else the framework's
// process entry, then the exit status the application left.
#include "src/ContentLibrary/librarywnd.h"
#include "src/quro.h"

int main(int argc, char* argv[])
{
    if (argc > 1 && Quro::AnswerInformationOption(argv[1]))
        return 0;
    InstallLibraryWindow();
    const int status = RVi_EntryPoint(argc, argv);
    return status != 0 ? status : Quro::gExitStatus;
}
