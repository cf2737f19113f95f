/*
 * Works on the text of the path alone and never looks at the disk; the companion prefix is cut
 * from the already rewritten recording path.
 */
#include "app/ReadOrigin.h"

#include <algorithm>
#include <cctype>

ReadOrigin FindReadOrigin(const std::string& namedPath)
{
    ReadOrigin result;
    result.wavPath = namedPath;

    static constexpr const char* kSuffixes[] = {".lkp", ".txt", ".trn"};
    for (int i = 0; i < 3; ++i) {
        const std::size_t pos = namedPath.rfind(kSuffixes[i]);
        if (pos != std::string::npos) {
            result.dataOrigin = i + 1;
            // What follows the suffix is dropped too: "a.txt.old" gives "a.wav".
            result.wavPath = namedPath.substr(0, pos) + ".wav";
            break;
        }
    }

    // Lowering keeps the length, so a position found here also fits wavPath.
    std::string lower = result.wavPath;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::size_t wav = lower.rfind(".wav");
    if (wav == std::string::npos) {
        result.hasWavExtension = false;
        result.basePath = result.wavPath;
    } else {
        result.basePath = result.wavPath.substr(0, wav);
    }
    return result;
}
