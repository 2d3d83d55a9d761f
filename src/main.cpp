// The velmora program: the framework's process entry, then the exit status the application left.
#include "src/quro.h"

int main(int argc, char* argv[])
{
    const int status = RVi_EntryPoint(argc, argv);
    return status != 0 ? status : Quro::gExitStatus;
}
