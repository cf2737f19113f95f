// Working out what kind of file the user named and where its recording is.
#pragma once

#include <string>

struct ReadOrigin {
    int dataOrigin = 0;          // 0 wav, 1 memo file, 2 old memo file, 3 transcript
    std::string wavPath;         // the recording's path
    std::string basePath;        // prefix of every companion file
    bool hasWavExtension = true; // false: no ".wav" anywhere in the path
};

// The memo-file suffixes are matched case-sensitively anywhere in the path
// (the last occurrence counts, ".lkp" before ".txt" before ".trn"); the
// ".wav" of the base path is found in any letter case, and the path keeps
// its own case.
ReadOrigin FindReadOrigin(const std::string& namedPath);
