/*
 * Starts a program with its own argument list and environment and gathers its two output streams
 * until both reach end of file. Only then is the process waited for, so its exit status is read
 * last. A program that cannot be started leaves the result at its defaults, with a status of -1.
 */
#include "ChildRun.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

ChildResult RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv)
{
    ChildResult result;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        // Names are compared up to the '=', so an extra "PATH=/x" drops the inherited
        // "PATH=/usr/bin" and the child sees one value.
        for (const std::string& extra : extraEnv)
            replaced = replaced || extra.substr(0, extra.find('=')) == name;
        if (!replaced)
            env.push_back(entry);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<std::string> args = argv;
    std::vector<char*> argPtrs, envPtrs;
    for (std::string& a : args)
        argPtrs.push_back(a.data());
    argPtrs.push_back(nullptr);
    for (std::string& e : env)
        envPtrs.push_back(e.data());
    envPtrs.push_back(nullptr);

    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates on 1 and 2 lose the close-on-exec flag, while the original pipe ends close
    // themselves in the child.
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argPtrs.data(), envPtrs.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write ends, or the reads below would never see end of file.
    close(outPipe[1]);
    close(errPipe[1]);
    if (started != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return result;
    }
    // Both pipes are watched together, because a child blocked on one full pipe would never finish
    // the other.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char chunk[4096];
            const ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(got));
            } else {
                close(fds[i].fd);
                // poll skips negative descriptors, so a finished stream no longer wakes the loop.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
