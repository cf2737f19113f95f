// The script extractors of the six supported podcast sites.  Each turns the
// downloaded page, one line (or cut piece of a line) at a time, into the
// plain script text.  They work on raw bytes with fixed marker strings and
// do not parse HTML: a page that differs from the markers gives an empty or
// partial script, never an error.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

enum class ScriptSite { Esl, St, Storynory, Std, Std2, Voa };

struct ScriptSiteInfo {
    ScriptSite site;
    const char* key;         // the URL follows it in the first line of the URL file
    bool convertCharset;     // the page goes through the charset conversion first
    std::size_t lineBuffer;  // line buffer for the page and for reading the script back
    const char* refusal;     // logged when the key is missing from the line
};

// The sites in the order their keys are looked for.
const std::array<ScriptSiteInfo, 6>& ScriptSites();
const ScriptSiteInfo& SiteInfo(ScriptSite site);
// The first site (in the order above) whose key occurs anywhere in the line.
const ScriptSiteInfo* FindScriptSite(std::string_view urlLine);

// weekly-st-online pages of certain dates keep their links: true when the
// edited script's path names one of those dates.
bool KeepsLinks(std::string_view editedScriptPath);

// Replaces every occurrence of `from` (not empty), left to right.
void ReplaceAll(std::string& line, std::string_view from, std::string_view to);
// Tag stripping by a prefix: while the line contains prefix, the text from
// its first occurrence up to and including the next ">" is replaced, at every
// occurrence, by one blank.  Stops when no ">" follows the prefix.
void StripTags(std::string& line, std::string_view prefix);
// The markup cleaning shared by Std2 and VOA (VOA also turns "<br />" into a
// line end).
void CleanMarkup(std::string& line, bool voa);
// The ESL Podcast cleaning, including the 0x92 apostrophes.
void CleanEslLine(std::string& line);

// One site's rule with its state across the lines of one page.
class SiteRule {
public:
    SiteRule(ScriptSite site, bool keepLinks) : m_site(site), m_keepLinks(keepLinks) {}
    // The bytes to write for this piece of the page (possibly none).
    std::string Line(std::string piece);

private:
    std::string WeeklySt(std::string& line);
    std::string Storynory(std::string& line);
    std::string Voa(std::string& line);
    std::string Esl(std::string& line);

    ScriptSite m_site;
    bool m_keepLinks;
    bool m_inside = false;
};
