// Opening a named file for reading without ever blocking on it: only a
// regular file is opened.  A named pipe, a device, a socket or a directory is
// refused with a reason, so that neither the window nor the command line can
// hang on a path the user gives.  Toolkit-free.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace fileio {

struct FileCloser {
    void operator()(std::FILE* f) const
    {
        if (f)
            std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct OpenedFile {
    FilePtr file;        // null when refused
    std::string problem; // why it was refused ("not a regular file (a named pipe)")
};

// Opens path for reading as bytes.  The type is checked before the file is
// opened (so a device is never opened at all), the open itself does not wait
// (O_NONBLOCK, cleared once the descriptor is known to be a regular file) and
// the type is checked again on the open descriptor, in case the path was
// replaced in between.  The descriptor is not inherited by child processes.
OpenedFile OpenRegularFile(const std::string& path);

// The path names something that is there but is no regular file (a
// directory, a named pipe, a device, a socket); false when nothing is there.
bool IsOtherThanRegularFile(const std::string& path);

}  // namespace fileio
