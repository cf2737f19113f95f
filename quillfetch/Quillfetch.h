// quillfetch URL PATH: downloads one URL into one file and reports the
// outcome through its exit status (0 success, -1 otherwise).  The download
// and the console encoding are passed in, so the command line itself is
// testable without a network or a terminal.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

inline constexpr int kQuillfetchOk = 0;
inline constexpr int kQuillfetchFailed = -1;

// Fetches url into path; true on success.
using QuillfetchDownload = std::function<bool(const std::string& url, const std::string& path)>;
// Turns one of the program's own (UTF-8) texts into console text.
using QuillfetchConsoleText = std::function<std::string(const std::string& utf8)>;

// args are the command-line arguments without the program name.  With
// exactly two (URL, PATH) prints the URL as given, the announcement, then the
// success or failure line; otherwise prints only "bad option.".  Output is
// flushed before the download starts, so a killed run has said what it was
// fetching.
int RunQuillfetch(const std::vector<std::string>& args, std::ostream& out, const QuillfetchDownload& download,
                  const QuillfetchConsoleText& consoleText);
