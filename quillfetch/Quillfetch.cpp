/*
 * Checks the argument count, announces the URL, runs the download passed in and turns its bool
 * into the exit status; the Japanese texts go through consoleText, the URL does not.
 */
#include "quillfetch/Quillfetch.h"

int RunQuillfetch(const std::vector<std::string>& args, std::ostream& out, const QuillfetchDownload& download,
                  const QuillfetchConsoleText& consoleText)
{
    // Returning here before download is called guarantees that args[0] and args[1] exist below.
    if (args.size() != 2) {
        out << "bad option.\n" << std::flush;
        return kQuillfetchFailed;
    }
    const std::string& url = args[0];
    const std::string& path = args[1];
    // The URL goes out byte for byte, escapes and all.
    out << url << consoleText("\nをインターネットよりダウンロードします\n") << std::flush;
    const bool ok = download(url, path);
    out << consoleText(ok ? "mp3音源をインターネットよりダウンロードしました\n"
                          : "mp3音源の取得ができませんでした。ネットワーク環境をご確認ください\n")
        << std::flush;
    return ok ? kQuillfetchOk : kQuillfetchFailed;
}
