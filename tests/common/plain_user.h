// AsPlainUser: runs a function in a child process that has given up root for a user and a group
// that are no one's, so that a test run by root can see what a plain user may do with another
// user's files. What the function returns comes back as text.
#pragma once

#include <cerrno>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testtools {

constexpr uid_t kPlainUser = 12345;
constexpr gid_t kSharedGroup = 12346;  // the plain user's one group
constexpr uid_t kOtherUser = 12347;

// Only root may become another user; a test run by anyone else says that it skips.
inline bool CanBecomePlainUser()
{
    return geteuid() == 0;
}

// The text run returns, run as kPlainUser in kSharedGroup alone; "(...)" saying why it could not
// be run otherwise.
inline std::string AsPlainUser(const std::function<std::string()>& run)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return "(no pipe)";
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return "(no child process)";
    }
    if (pid == 0) {
        close(pipeFds[0]);
        const gid_t groups[] = {kSharedGroup};
        const std::string text =
            setgroups(1, groups) != 0 || setgid(kSharedGroup) != 0 || setuid(kPlainUser) != 0
                ? std::string("(could not become the plain user)")
                : run();
        for (size_t done = 0; done < text.size();) {
            const ssize_t n = write(pipeFds[1], text.data() + done, text.size() - done);
            if (n <= 0 && errno != EINTR)
                break;
            done += n > 0 ? static_cast<size_t>(n) : 0;
        }
        _exit(0);
    }
    close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "(the child process failed)";
    return text;
}

}  // namespace testtools
