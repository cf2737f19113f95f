// Fetching one URL into one file over HTTP or HTTPS (libcurl).  Used by
// quillfetch for MP3 files and by the window and larkspan-cli for script
// pages.  Kept out of larkspan_core so that the core links no network code.
#pragma once

#include <string>

struct DownloadLimits {
    long connectSeconds = 30;  // giving up on a server that does not accept
    long stallSeconds = 60;    // giving up when no byte arrives for this long
    long maxRedirects = 10;
};

// The limits in force: the defaults, each replaced by a positive whole number
// of seconds in LARKSPAN_NET_CONNECT_TIMEOUT or LARKSPAN_NET_STALL_TIMEOUT
// when that is set (tests use short ones).
DownloadLimits DownloadLimitsFromEnvironment();

// Writes the body of url into path (created, or truncated when it exists).
// Succeeds only for an http or https URL whose final response (after at most
// maxRedirects redirects, each to http or https) has a status below 400 and
// whose body was written and closed without error.  On failure returns false
// and, when error is given, a one-line English reason; whatever was written
// stays in the file (the caller decides whether to remove it).
bool DownloadToFile(const std::string& url, const std::string& path, const DownloadLimits& limits,
                    std::string* error = nullptr);
