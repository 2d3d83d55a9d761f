/*
 * Copies, moves and links file system items and starts detached programs on Linux, reporting
 * failure through return values instead of exceptions. The copy and move calls first check that
 * the source exists and the target does not, then leave the work to std::filesystem. The launcher
 * forks twice and learns through a pipe whether the exec worked.
 */
#include "Base/BPlatformGlue.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool Exists(const fs::path& p)
{
    // Looks at a link itself, not at what it points to, so a dangling link counts as existing. A
    // lookup that ends in an error counts as absent.
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

}  // namespace

void BInitCocoa() {}

void BFinishCocoa() {}

bool copyFile(const char* from, const char* to)
{
    if (!from || !to || !*from || !*to)
        return false;
    if (!Exists(from) || Exists(to))
        return false;
    std::error_code ec;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    return !ec;
}

bool moveFile(const char* from, const char* to)
{
    if (!from || !to || !*from || !*to)
        return false;
    // A rename on Linux replaces an existing file without complaint, so the target has to be ruled
    // out first.
    if (!Exists(from) || Exists(to))
        return false;
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec)
        return true;
    if (ec != std::errc::cross_device_link)
        return false;
    // Another file system: copy, then remove the original only once the copy is complete.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(to, ignored);
        return false;
    }
    // If this removal fails the result is false although the copy at the target is complete.
    fs::remove_all(from, ec);
    return !ec;
}

bool createFileSystemLink(const char* link, const char* target)
{
    if (!link || !target || !*link)
        return false;
    std::error_code ec;
    fs::create_symlink(target, link, ec);
    return !ec;
}

int BLaunchDetached(const char* program, const char* argument)
{
    if (!program || !*program || !argument)
        return -1;
    // The grandchild reports a failed exec through a close-on-exec pipe; a successful exec
    // closes the pipe with nothing written.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (child == 0) {
        close(fds[0]);
        // A session of its own: closing the terminal or ending our group leaves the program running.
        setsid();
        pid_t grandchild = fork();
        if (grandchild == 0) {
            sigset_t none;
            sigemptyset(&none);
            // The signal mask survives exec, so signals blocked in the caller would stay blocked
            // in the new program.
            sigprocmask(SIG_SETMASK, &none, nullptr);
            char* const argv[] = {const_cast<char*>(program), const_cast<char*>(argument), nullptr};
            execvp(program, argv);
            int err = errno;
            ssize_t ignored = write(fds[1], &err, sizeof err);
            (void)ignored;
            // _exit skips the exit handlers and the flushing of stdio buffers that were copied
            // from the parent.
            _exit(127);
        }
        _exit(grandchild < 0 ? 1 : 0);
    }
    // The parent's own write end must be closed before the read, which would otherwise never see
    // end of file.
    close(fds[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    int err = 0;
    ssize_t n;
    while ((n = read(fds[0], &err, sizeof err)) < 0 && errno == EINTR) {}
    close(fds[0]);
    // n is 0 when exec closed the pipe and sizeof err when exec failed. A failed second fork also
    // gives 0, hence the check of the child's exit status as well.
    bool forked = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return forked && n == 0 ? 0 : -1;
}
