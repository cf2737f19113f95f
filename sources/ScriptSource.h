// The script of a recording: read from its edited script file, or fetched
// from the page named in its script URL file, converted, and reduced to plain
// text by the site's extractor.  The window and larkspan-cli both run this;
// they supply the question, the download and the log.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sources/SiteExtractors.h"

struct ScriptSourceHooks {
    // One log line (UTF-8).
    std::function<void(const std::string& line)> log;
    // Asks whether to download the script page; true for yes.
    std::function<bool()> askDownload;
    // Writes the body of url into path; true on success.
    std::function<bool(const std::string& url, const std::string& path)> download;
    // Directory of the running program (where nkf is looked for first);
    // empty when it could not be found.
    std::string programDir;
};

// Companion file names of a recording with base path B.
inline std::string EditedScriptPath(const std::string& base) { return base + "-EditedScript.txt"; }
inline std::string DownloadedScriptPath(const std::string& base) { return base + "-DownloadedScript.txt"; }
inline std::string ScriptUrlPath(const std::string& base) { return base + "-ScriptUrl.txt"; }

inline constexpr std::size_t kEditedScriptBuffer = 5000;
inline constexpr std::size_t kUrlLineBuffer = 1000;

// Empties lines, then loads the script of the recording with base path
// basePath (nothing at all when it is empty).  Every outcome is logged.
// True when a script was loaded (from the edited file or a finished
// download); lines hold the script's lines as UTF-8, each with its line end
// (a line longer than the buffer arrives as several lines).
bool LoadScript(const std::string& basePath, const ScriptSourceHooks& hooks, std::vector<std::string>& lines);

// The URL of a URL-file line: the text after the first occurrence of key,
// with trailing white space (the line end too) removed; nothing when the
// key is missing.
std::optional<std::string> UrlAfterKey(std::string_view line, std::string_view key);

// Reads a script file into lines (appended), one per piece of the given
// line buffer, converted to UTF-8.  False when it cannot be opened.
bool ReadScriptLines(const std::string& path, std::size_t bufferSize, std::vector<std::string>& lines);

// Writes the edited script from the downloaded page by the site's rule.
// False when either file cannot be opened or the result cannot be written.
bool ExtractScript(const ScriptSiteInfo& site, const std::string& downloadedPath, const std::string& editedPath);
