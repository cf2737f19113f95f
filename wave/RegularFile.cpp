/*
 * Turns a path into an owned stdio stream or a text giving the reason for refusal. The stream is
 * set only on the last step of OpenRegularFile, so a caller can test it alone. Until fdopen
 * succeeds the raw descriptor belongs to the function, which closes it on each failing path.
 */
#include "wave/RegularFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileio {

namespace {

// What a file of this type is, for the refusal text.
const char* KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a plain file";
}

std::string NotRegular(mode_t mode) { return std::string("not a regular file (") + KindOf(mode) + ")"; }

std::string CannotOpen(int error) { return std::string("cannot open the file: ") + std::strerror(error); }

}  // namespace

OpenedFile OpenRegularFile(const std::string& path)
{
    OpenedFile out;
    struct stat before{};
    if (::stat(path.c_str(), &before) != 0) {
        out.problem = CannotOpen(errno);
        return out;
    }
    if (!S_ISREG(before.st_mode)) {
        out.problem = NotRegular(before.st_mode);
        return out;
    }

    // Without O_NONBLOCK, a pipe swapped in after the stat would make this open wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        out.problem = CannotOpen(errno);
        return out;
    }
    struct stat opened{};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        out.problem = NotRegular(opened.st_mode);
        ::close(fd);
        return out;
    }
    // Reads of a regular file never wait on O_NONBLOCK anyway; cleared so that
    // the stream behaves as a plainly opened one.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        // errno is read before close, which may overwrite it.
        out.problem = CannotOpen(errno);
        ::close(fd);
        return out;
    }
    out.file.reset(f);
    return out;
}

bool IsOtherThanRegularFile(const std::string& path)
{
    struct stat st{};
    // stat follows symbolic links, so a link to a directory gives true. A failing stat gives
    // false, whatever its cause.
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

}  // namespace fileio
