/*
 * Finds an outside program by name and runs it to its end. FindTool gives a full path or an empty
 * string, which callers test before passing it to RunProgramSync; posix_spawn takes that path as
 * it is and does not search PATH.
 */
#include "sources/ToolLookup.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

bool IsExecutableFile(const std::string& path)
{
    // stat follows symbolic links, so a link to a program counts. The regular-file test is needed
    // because directories can pass the X_OK test too.
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string Join(const std::string& dir, const std::string& name)
{
    return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

std::string FindTool(const std::string& programDir, const std::string& name)
{
    if (!programDir.empty() && IsExecutableFile(Join(programDir, name)))
        return Join(programDir, name);
    const char* path = std::getenv("PATH");
    if (!path)
        return std::string();
    const std::string dirs(path);
    std::size_t start = 0;
    // The comparison includes the size so that an empty last entry still gets its turn. For
    // "/a:/b", of length 5, start goes 0, 3, 6 and the loop ends.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        // An empty entry is the current directory; a tool is never taken from there.
        const std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && IsExecutableFile(Join(dir, name)))
            return Join(dir, name);
        start = end + 1;
    }
    return std::string();
}

std::string RunningProgramDirectory()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || self.empty())
        return std::string();
    return self.parent_path().string();
}

int RunProgramSync(const std::string& program, const std::vector<std::string>& args)
{
    std::vector<std::string> strings;
    strings.reserve(args.size() + 1);
    strings.push_back(program);
    strings.insert(strings.end(), args.begin(), args.end());
    // The pointers lead into strings, so that vector must be complete before they are taken and
    // unchanged until the spawn. The program path serves as argument zero, and a null pointer ends
    // the list.
    std::vector<char*> argv;
    for (std::string& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, and on failure there is no child to wait for.
    if (started != 0)
        return -1;
    int status = 0;
    // A signal handler can interrupt the wait; it is then repeated, so that the child is still
    // collected.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    // A child ended by a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
