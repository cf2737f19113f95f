#include "sources/net/DownloadToFile.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <curl/curl.h>
#include <dlfcn.h>

namespace {

// libcurl is opened on the first download rather than linked: it brings some
// thirty libraries (TLS, Kerberos, LDAP, ...) whose loading would otherwise
// add about 10 ms to every start of larkspan-cli, which mostly never
// downloads.  The headers still give the types; the soname is the one the
// build found (LARKSPAN_CURL_SONAME).
struct CurlApi {
    CURLcode (*globalInit)(long) = nullptr;
    CURL* (*easyInit)() = nullptr;
    void (*easyCleanup)(CURL*) = nullptr;
    CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easyPerform)(CURL*) = nullptr;
    const char* (*easyStrerror)(CURLcode) = nullptr;
    std::string failure;  // why the library could not be used; empty when it can
};

template <typename Function>
bool Resolve(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

const CurlApi& Curl()
{
    static const CurlApi api = [] {
        CurlApi a;
        void* library = dlopen(LARKSPAN_CURL_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* why = dlerror();
            a.failure = std::string("cannot load " LARKSPAN_CURL_SONAME) + (why ? std::string(": ") + why : "");
            return a;
        }
        // Never closed: the library's global state lives until the process ends.
        if (!Resolve(library, "curl_global_init", a.globalInit) || !Resolve(library, "curl_easy_init", a.easyInit) ||
            !Resolve(library, "curl_easy_cleanup", a.easyCleanup) ||
            !Resolve(library, "curl_easy_setopt", a.easySetopt) ||
            !Resolve(library, "curl_easy_perform", a.easyPerform) ||
            !Resolve(library, "curl_easy_strerror", a.easyStrerror)) {
            a.failure = "cannot use " LARKSPAN_CURL_SONAME ": a function is missing";
            return a;
        }
        if (a.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            a.failure = "cannot initialise " LARKSPAN_CURL_SONAME;
        return a;
    }();
    return api;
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
    void operator()(CURL* curl) const { Curl().easyCleanup(curl); }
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
    const CurlApi& api = Curl();
    if (!api.failure.empty())
        return fail(api.failure);
    std::unique_ptr<CURL, CurlCleanup> curl(api.easyInit());
    if (!curl)
        return fail("cannot start the transfer");
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return fail(path + ": " + std::strerror(errno));

    WriteTarget target{file.get(), false};
    char curlError[CURL_ERROR_SIZE] = {};
    CURL* h = curl.get();
    api.easySetopt(h, CURLOPT_URL, url.c_str());
    // Only the web: no file:, ftp:, or other schemes, neither given nor as a
    // redirect target.
    api.easySetopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    api.easySetopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    api.easySetopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    api.easySetopt(h, CURLOPT_MAXREDIRS, limits.maxRedirects);
    // An error status is a failure, and its page is not written as the body.
    api.easySetopt(h, CURLOPT_FAILONERROR, 1L);
    api.easySetopt(h, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
    // A server that accepts and then stays silent (or stalls mid-body) ends
    // the transfer instead of hanging it.
    api.easySetopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    api.easySetopt(h, CURLOPT_LOW_SPEED_TIME, limits.stallSeconds);
    api.easySetopt(h, CURLOPT_NOSIGNAL, 1L);
    api.easySetopt(h, CURLOPT_USERAGENT, "Larkspan");
    api.easySetopt(h, CURLOPT_ERRORBUFFER, curlError);
    api.easySetopt(h, CURLOPT_WRITEFUNCTION, WriteBody);
    api.easySetopt(h, CURLOPT_WRITEDATA, &target);

    const CURLcode code = api.easyPerform(h);
    if (code != CURLE_OK) {
        if (target.failed)
            return fail(path + ": cannot write");
        return fail(curlError[0] ? std::string(curlError) : std::string(api.easyStrerror(code)));
    }
    if (std::fclose(file.release()) != 0)
        return fail(path + ": cannot write");
    return true;
}
