// quillfetch's command line on arbitrary argument lists.  The input is split
// at zero bytes into arguments; its last byte says whether the stand-in
// download succeeds.  Checks the printed lines, the status and that the
// download gets exactly the two arguments.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "quillfetch/Quillfetch.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool succeeds = data[size - 1] & 1;
    const std::string input(reinterpret_cast<const char*>(data), size - 1);
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start <= input.size() && args.size() < 8) {
        const std::size_t end = input.find('\0', start);
        args.push_back(input.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (input.empty())
        args.clear();

    int calls = 0;
    std::string gotUrl, gotPath;
    const auto download = [&](const std::string& url, const std::string& path) {
        ++calls;
        gotUrl = url;
        gotPath = path;
        return succeeds;
    };
    std::ostringstream out;
    const int status = RunQuillfetch(args, out, download, [](const std::string& text) { return text; });

    if (args.size() != 2) {
        Check(status == kQuillfetchFailed && out.str() == "bad option.\n" && calls == 0);
        return 0;
    }
    Check(calls == 1 && gotUrl == args[0] && gotPath == args[1]);
    Check(status == (succeeds ? kQuillfetchOk : kQuillfetchFailed));
    const std::string expected = args[0] + "\nをインターネットよりダウンロードします\n" +
                                 (succeeds ? "mp3音源をインターネットよりダウンロードしました\n"
                                           : "mp3音源の取得ができませんでした。ネットワーク環境をご確認ください\n");
    Check(out.str() == expected);
    return 0;
}
