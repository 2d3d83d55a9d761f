// The desktop half of RVi_Backend that both Linux backends share: the executable's path and opening
// files with the desktop's default application.
#include "rv_platform/rv_backend.h"

#include "rv_base/rv_process.h"

#include <climits>
#include <cstdio>
#include <string>
#include <unistd.h>

void RVi_Backend::LaunchFile(const char* path)
{
    if (!path || !*path)
        return;
    // The path goes to xdg-open as one argument, never through a shell; a leading "-" would be read
    // as an option. xdg-open runs in a session of its own: closing Velmora leaves what it opened.
    const std::string argument = path[0] == '-' ? std::string("./") + path : std::string(path);
    RV_ProcessOptions options;
    options.searchPath = true;
    const RV_ProcessResult started = RV_Process::StartDetached({"xdg-open", argument}, options);
    if (started.outcome != RV_ProcessResult::kStarted)
        fprintf(stderr, "velmora: %s\n", started.Describe("xdg-open").c_str());
}

RV_Path RVi_Backend::ExecutablePath()
{
    char buffer[PATH_MAX + 1];
    const ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0)
        return RV_Path();
    buffer[n] = 0;
    return RV_Path(buffer);
}
