#include "sources/net/DownloadToFile.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include <curl/curl.h>

namespace {

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

long SecondsFromEnvironment(const char* name, long fallback)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    long value = 0;
    const char* end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, value);
    return ec == std::errc() && ptr == end && value > 0 ? value : fallback;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
struct CurlCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

struct WriteTarget {
    std::FILE* file = nullptr;
    bool failed = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user)
{
    auto* target = static_cast<WriteTarget*>(user);
    const size_t bytes = size * count;
    if (std::fwrite(data, 1, bytes, target->file) != bytes) {
        target->failed = true;
        return 0;  // makes curl stop with a write error
    }
    return bytes;
}

}  // namespace

DownloadLimits DownloadLimitsFromEnvironment()
{
    DownloadLimits limits;
    limits.connectSeconds = SecondsFromEnvironment("LARKSPAN_NET_CONNECT_TIMEOUT", limits.connectSeconds);
    limits.stallSeconds = SecondsFromEnvironment("LARKSPAN_NET_STALL_TIMEOUT", limits.stallSeconds);
    return limits;
}

bool DownloadToFile(const std::string& url, const std::string& path, const DownloadLimits& limits,
                    std::string* error)
{
    auto fail = [error](const std::string& reason) {
        if (error)
            *error = reason;
        return false;
    };
    InitCurlOnce();
    std::unique_ptr<CURL, CurlCleanup> curl(curl_easy_init());
    if (!curl)
        return fail("cannot start the transfer");
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return fail(path + ": " + std::strerror(errno));

    WriteTarget target{file.get(), false};
    char curlError[CURL_ERROR_SIZE] = {};
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // Only the web: no file:, ftp:, or other schemes, neither given nor as a
    // redirect target.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, limits.maxRedirects);
    // An error status is a failure, and its page is not written as the body.
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
    // A server that accepts and then stays silent (or stalls mid-body) ends
    // the transfer instead of hanging it.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, limits.stallSeconds);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Larkspan");
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, curlError);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &target);

    const CURLcode code = curl_easy_perform(h);
    if (code != CURLE_OK) {
        if (target.failed)
            return fail(path + ": cannot write");
        return fail(curlError[0] ? std::string(curlError) : std::string(curl_easy_strerror(code)));
    }
    if (std::fclose(file.release()) != 0)
        return fail(path + ": cannot write");
    return true;
}
