// A fresh folder under the system's temporary folder for one test, unique
// even when several runs of the suite share the machine.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::filesystem::path MakeUniqueTempDir(const std::string& prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        std::abort();  // no folder of its own: the test cannot run safely
    return pattern;
}
