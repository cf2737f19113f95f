// The read-origin rules on arbitrary paths: which kind of file was named,
// the recording that belongs to it and the base path of its companions.
#include <algorithm>
#include <cctype>
#include <string>

#include "FuzzSupport.h"
#include "app/ReadOrigin.h"

namespace {

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string named(reinterpret_cast<const char*>(data), size);
    const ReadOrigin origin = FindReadOrigin(named);

    // The first suffix present decides; its last occurrence becomes ".wav".
    static const char* const kSuffixes[] = {".lkp", ".txt", ".trn"};
    int expected = 0;
    for (int i = 0; i < 3 && expected == 0; ++i)
        if (named.find(kSuffixes[i]) != std::string::npos)
            expected = i + 1;
    FUZZ_CHECK(origin.dataOrigin == expected, "origin %d, expected %d", origin.dataOrigin, expected);
    if (expected == 0) {
        FUZZ_CHECK(origin.wavPath == named, "a WAV path was changed");
    } else {
        const std::size_t at = named.rfind(kSuffixes[expected - 1]);
        FUZZ_CHECK(origin.wavPath == named.substr(0, at) + ".wav", "the recording of a companion file");
        FUZZ_CHECK(origin.hasWavExtension && origin.basePath == named.substr(0, at), "base path of a companion file");
    }

    // The base path is the recording's path up to its last ".wav" in any
    // letter case, or the whole path.
    const std::string lower = Lower(origin.wavPath);
    const std::size_t wav = lower.rfind(".wav");
    FUZZ_CHECK(origin.hasWavExtension == (wav != std::string::npos), "extension found");
    if (origin.hasWavExtension)
        FUZZ_CHECK(origin.basePath == origin.wavPath.substr(0, wav), "base path");
    else
        FUZZ_CHECK(origin.basePath == origin.wavPath, "base path without extension");
    return 0;
}
