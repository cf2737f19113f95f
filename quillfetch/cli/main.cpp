// quillfetch: the console downloader that Larkspan starts to fetch a
// recording's MP3 file.  Only the exit status is read by the parent; the
// console text is for a person watching, in the locale's encoding.
#include <cerrno>
#include <clocale>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <iconv.h>
#include <langinfo.h>

#include "quillfetch/Quillfetch.h"
#include "sources/net/DownloadToFile.h"

namespace {

// UTF-8 text in the locale's character set; characters it cannot hold
// become the converter's substitute.
std::string ToLocaleText(const std::string& utf8)
{
    const char* codeset = nl_langinfo(CODESET);
    if (!codeset || std::strcmp(codeset, "UTF-8") == 0)
        return utf8;
    iconv_t cd = iconv_open((std::string(codeset) + "//TRANSLIT").c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return utf8;
    std::string result;
    std::string in = utf8;
    char* inPtr = in.data();
    size_t inLeft = in.size();
    char buffer[256];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        result.append(buffer, static_cast<size_t>(outPtr - buffer));
        if (done == static_cast<size_t>(-1) && errno != E2BIG) {
            // A character the converter cannot take at all: one '?' for it.
            result += '?';
            ++inPtr;
            --inLeft;
            while (inLeft > 0 && (static_cast<unsigned char>(*inPtr) & 0xC0) == 0x80) {
                ++inPtr;
                --inLeft;
            }
        }
    }
    iconv_close(cd);
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    const std::vector<std::string> args(argv + 1, argv + argc);
    const DownloadLimits limits = DownloadLimitsFromEnvironment();
    const auto download = [&limits](const std::string& url, const std::string& path) {
        std::string reason;
        const bool ok = DownloadToFile(url, path, limits, &reason);
        if (!ok)
            std::cerr << "quillfetch: " << reason << std::endl;
        return ok;
    };
    return RunQuillfetch(args, std::cout, download, ToLocaleText);
}
