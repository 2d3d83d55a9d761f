// The desktop half of RVi_Backend that both Linux backends share: the executable's path and opening
// files with the desktop's default application.
#include "rv_platform/rv_backend.h"

#include <climits>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

void RVi_Backend::LaunchFile(const char* path)
{
    if (!path || !*path)
        return;
    // The path goes to xdg-open as one argument, never through a shell; a leading "-" would be read
    // as an option.
    std::string argument = path[0] == '-' ? std::string("./") + path : std::string(path);
    char program[] = "xdg-open";
    char* argv[] = {program, argument.data(), nullptr};
    pid_t child;
    if (posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0)
        return;
    // xdg-open hands the file to the desktop and exits; reap it without waiting here.
    std::thread([child] {
        int status;
        waitpid(child, &status, 0);
    }).detach();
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
