/*
 * Gives a recording its script as UTF-8 lines. LoadScript first tries the edited file, and only
 * when that cannot be opened does it pick a site from the URL file and hand over to
 * DownloadScript. That step asks, fetches the page, recodes it where the site needs it, writes the
 * edited file and reads it back. Both ways therefore end in ReadScriptLines on the same edited
 * file, and a later load finds the result of a finished download there. The caller's hooks are the
 * only link to the user, the network and the log.
 */
#include "sources/ScriptSource.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "sources/LineReader.h"
#include "sources/SiteExtractors.h"
#include "sources/TextEncoding.h"
#include "sources/ToolLookup.h"

namespace {

constexpr char kInternalError[] = "internal error";

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// When fopen fails the holder is empty and fclose is not called, so callers test the result before
// use.
File Open(const std::string& path, const char* mode) { return File(std::fopen(path.c_str(), mode), std::fclose); }

// The charset conversion of the downloaded page, in place.  A page that is
// valid UTF-8 already is kept in UTF-8 (asking Shift-JIS of it would drop
// every character that Shift-JIS lacks); any other page becomes Shift-JIS,
// which keeps the bytes the extractors look for, such as the 0x92
// apostrophe.  Reports a failed conversion and goes on.
void ConvertCharset(const std::string& programDir, const std::string& page, const ScriptSourceHooks& hooks)
{
    // -W and -w name UTF-8 as input and output. -s asks for Shift-JIS output and leaves nkf to
    // detect the input. --overwrite puts the result back under the same path, which the later
    // steps read.
    const std::vector<std::string> args = FileIsValidUtf8(page)
                                              ? std::vector<std::string>{"-W", "-w", "--overwrite", page}
                                              : std::vector<std::string>{"-s", "--overwrite", page};
    const std::string nkf = FindTool(programDir, "nkf");
    if (nkf.empty() || RunProgramSync(nkf, args) != 0) {
        hooks.log("文字コード変換のためのnkfがない可能性があります");
        hooks.log("文字コードの変換を行わない場合、スクリプトの取り出しに失敗する可能性があります");
    }
}

bool DownloadScript(const ScriptSiteInfo& site, const std::string& line, const std::string& base,
                    const ScriptSourceHooks& hooks, std::vector<std::string>& lines)
{
    const std::optional<std::string> url = UrlAfterKey(line, site.key);
    if (!url) {
        hooks.log(site.refusal);
        return false;
    }
    if (!hooks.askDownload()) {
        hooks.log("スクリプトをダウンロードしません");
        return false;
    }
    hooks.log("スクリプトをダウンロードします");
    const std::string page = DownloadedScriptPath(base);
    // The edited file has not been touched up to here, so after a refusal or a failed download the
    // next load starts again from the URL file.
    if (!hooks.download(*url, page)) {
        hooks.log("スクリプトの取得ができませんでした。ネットワーク環境をご確認ください");
        return false;
    }
    if (site.convertCharset) {
        // Only sites that convert need the program directory; St skips this block and works
        // without it.
        if (hooks.programDir.empty()) {
            hooks.log(kInternalError);
            return false;
        }
        ConvertCharset(hooks.programDir, page, hooks);
    }

    const std::string edited = EditedScriptPath(base);
    // Std has no extraction step: the whole page becomes the edited script. copy_file would refuse
    // an existing target without overwrite_existing.
    if (site.site == ScriptSite::Std) {
        std::error_code error;
        std::filesystem::copy_file(page, edited, std::filesystem::copy_options::overwrite_existing, error);
        if (error)
            hooks.log(kInternalError);
    } else if (!ExtractScript(site, page, edited)) {
        hooks.log(kInternalError);
        return false;
    }
    // The script file is kept in UTF-8 for the user to edit.
    ConvertFileToUtf8(edited);

    // The site's buffer sets the piece length here, while a later load of the same file uses
    // kEditedScriptBuffer. An ESL line of 3000 bytes is over the limit of 1000 now but under the
    // 5000 used then.
    if (!ReadScriptLines(edited, site.lineBuffer, lines)) {
        hooks.log(kInternalError);
        return false;
    }
    hooks.log("スクリプトをダウンロードしました");
    return true;
}

}  // namespace

std::optional<std::string> UrlAfterKey(std::string_view line, std::string_view key)
{
    // With key "[Mp3]=" the line "x[Mp3]=abc" matches at 1, and the text from 7 on is "abc". A key
    // with nothing after it gives an empty string, which callers must tell apart from nullopt.
    const std::size_t at = line.find(key);
    if (at == std::string_view::npos)
        return std::nullopt;
    return RightTrimmed(line.substr(at + key.size()));
}

bool ReadScriptLines(const std::string& path, std::size_t bufferSize, std::vector<std::string>& lines)
{
    return ForEachPiece(path, bufferSize, [&lines](const std::string& piece, TextBytes bytes) {
        lines.push_back(bytes == TextBytes::Utf8 ? piece : Cp932ToUtf8(piece));
    });
}

bool ExtractScript(const ScriptSiteInfo& site, const std::string& downloadedPath, const std::string& editedPath)
{
    // Mode "wb" empties the edited file at once, so the two paths must name different files.
    File out = Open(editedPath, "wb");
    if (!out)
        return false;
    // This only tests that the page opens; the handle closes again right here and ForEachPiece
    // goes by the path.
    if (!Open(downloadedPath, "rb"))
        return false;
    // One rule serves the whole page because it remembers between pieces whether the story has
    // begun. The links question is decided by the edited path, not by the page.
    SiteRule rule(site.site, KeepsLinks(editedPath));
    bool written = true;
    const bool read = ForEachPiece(downloadedPath, site.lineBuffer, [&](const std::string& piece, TextBytes) {
        const std::string text = rule.Line(piece);
        if (!text.empty() && std::fwrite(text.data(), 1, text.size(), out.get()) != text.size())
            written = false;
    });
    // fclose stands first so that it runs whatever the flags say, and its result counts because
    // buffered bytes may fail only at this flush. release() keeps the holder from closing the file
    // a second time.
    return std::fclose(out.release()) == 0 && read && written;
}

bool LoadScript(const std::string& basePath, const ScriptSourceHooks& hooks, std::vector<std::string>& lines)
{
    if (basePath.empty())
        return false;
    lines.clear();
    // The edited file comes before the URL file so that the user's changes are not overwritten by
    // a new download. Removing it is what makes the next load fetch the page again.
    if (ReadScriptLines(EditedScriptPath(basePath), kEditedScriptBuffer, lines)) {
        hooks.log("edited script file, exist");
        return true;
    }
    const FirstLine first = ReadFirstLine(ScriptUrlPath(basePath), kUrlLineBuffer);
    if (first.status == FirstLine::Missing) {
        hooks.log("not exist, url file for script");
        return false;
    }
    if (first.status == FirstLine::NoLine) {
        hooks.log(kInternalError);
        return false;
    }
    const ScriptSiteInfo* site = FindScriptSite(first.text);
    if (!site) {
        hooks.log("not found, url for script");
        return false;
    }
    return DownloadScript(*site, first.text, basePath, hooks, lines);
}
