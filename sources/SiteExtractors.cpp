/*
 * Cuts the script text out of podcast pages by searching for fixed byte markers. A caller finds
 * the table entry for a URL line, makes one SiteRule per page and passes the pieces to Line in
 * page order, writing out whatever each call returns. Four of the rules turn m_inside on at a
 * start marker and off at an end marker. That flag is all that is carried from one piece to the
 * next, so a marker split between two pieces is not recognised. The cleaning helpers change the
 * line in place and rest on ReplaceAll.
 */
#include "sources/SiteExtractors.h"

namespace {

// The order is the search order of FindScriptSite, and the first entry is also the fallback of
// SiteInfo. The brackets keep one key from being part of another, so "[StdScript]=" does not match
// inside "[Std2Script]=", and order matters only for a line holding two keys.
constexpr std::array<ScriptSiteInfo, 6> kSites = {{
    {ScriptSite::Esl, "[EslScript]=", true, 1000, "EslPodcast以外のスクリプトのダウンロードには対応していません"},
    {ScriptSite::St, "[StScript]=", false, 2000, "weekly-st-online以外のスクリプトのダウンロードには対応していません"},
    {ScriptSite::Storynory, "[StorynoryScript]=", true, 5000, "storynory以外のスクリプトのダウンロードには対応していません"},
    {ScriptSite::Std, "[StdScript]=", true, 5000, "std 以外のスクリプトのダウンロードには対応していません"},
    {ScriptSite::Std2, "[Std2Script]=", true, 5000, "std 以外のスクリプトのダウンロードには対応していません"},
    {ScriptSite::Voa, "[VoaScript]=", true, 5000, "voa 以外のスクリプトのダウンロードには対応していません"},
}};

constexpr std::string_view kPrinterHead = "<h2 class=\"PrinterFriendlyHead\">";
constexpr std::string_view kPrinterBody = "<p class=\"PrinterFriendlyP\">";

bool Contains(std::string_view line, std::string_view marker) { return line.find(marker) != std::string_view::npos; }

void Remove(std::string& line, std::string_view marker) { ReplaceAll(line, marker, ""); }

// The heading both printer-friendly page kinds carry above the story.
std::string Heading(std::string& line)
{
    // This edits the caller's own string, so the rule goes on with a line whose heading tags are
    // already gone.
    Remove(line, kPrinterHead);
    Remove(line, "</h2>");
    ReplaceAll(line, "<br>", "\n");
    return line + "\n";
}

// s < t for the first occurrences, both present.
bool InOrder(std::string_view line, std::string_view first, std::string_view second)
{
    // Only first occurrences are compared: in "b a b", looking for a before b gives false, since
    // the first b is at 0 and the first a at 2.
    const auto s = line.find(first);
    const auto t = line.find(second);
    return s != std::string_view::npos && t != std::string_view::npos && s < t;
}

}  // namespace

const std::array<ScriptSiteInfo, 6>& ScriptSites() { return kSites; }

const ScriptSiteInfo& SiteInfo(ScriptSite site)
{
    for (const ScriptSiteInfo& info : kSites)
        if (info.site == site)
            return info;
    // Reached only for a value that has no table entry; the reference returned must still refer to
    // something.
    return kSites[0];
}

const ScriptSiteInfo* FindScriptSite(std::string_view urlLine)
{
    // The pointer leads into the static table, so it stays valid for the whole run and is not to
    // be freed.
    for (const ScriptSiteInfo& info : kSites)
        if (Contains(urlLine, info.key))
            return &info;
    return nullptr;
}

bool KeepsLinks(std::string_view editedScriptPath)
{
    // The date may stand anywhere in the path, in a folder name as well as in the file name.
    for (const std::string_view date : {"20100514", "20100521", "20100528", "20100604", "20100611"})
        if (Contains(editedScriptPath, date))
            return true;
    return false;
}

void ReplaceAll(std::string& line, std::string_view from, std::string_view to)
{
    // An empty pattern matches at every position without moving on, so the loop below would not
    // end.
    if (from.empty())
        return;
    std::size_t at = line.find(from);
    if (at == std::string::npos)
        return;
    // The result is built in a second string, so inserted text is not searched again and may
    // itself contain the pattern. Replacing "aa" by "b" in "aaa" copies "b", goes on at 2, finds
    // no further match and gives "ba".
    std::string result;
    result.reserve(line.size());
    std::size_t done = 0;
    while (at != std::string::npos) {
        result.append(line, done, at - done);
        result.append(to);
        done = at + from.size();
        at = line.find(from, done);
    }
    result.append(line, done, std::string::npos);
    line.swap(result);
}

void StripTags(std::string& line, std::string_view prefix)
{
    // Every round turns at least one ">" into a blank, so this ends.
    for (;;) {
        const std::size_t start = line.find(prefix);
        if (start == std::string::npos)
            return;
        const std::size_t close = line.find('>', start + prefix.size());
        if (close == std::string::npos)
            return;
        // Identical tags all go in this round, and tags with other attributes wait for a later
        // one. "<a href=x>T</a>" becomes " T</a>", so callers remove the end tag themselves.
        const std::string tag = line.substr(start, close - start + 1);
        ReplaceAll(line, tag, " ");
    }
}

void CleanMarkup(std::string& line, bool voa)
{
    // Tags with attributes vary from link to link and are matched by their beginning; the fixed
    // tags further down can be replaced literally.
    StripTags(line, "<a href=");
    ReplaceAll(line, "</a>", " ");
    StripTags(line, "<font ");
    ReplaceAll(line, "</font>", " ");
    StripTags(line, "<span ");
    ReplaceAll(line, "</span>", " ");
    ReplaceAll(line, "<span>", " ");
    // A blank takes the place of each mark so that the words on both sides do not run together.
    for (const std::string_view mark :
         {"<em>", "</em>", "<u>", "</u>", "<sup>", "</sup>", "<strong>", "</strong>", "&nbsp;"})
        ReplaceAll(line, mark, " ");
    ReplaceAll(line, "&lsquo;", "'");
    ReplaceAll(line, "&rsquo;", "'");
    ReplaceAll(line, "&ldquo;", "\"");
    ReplaceAll(line, "&rdquo;", "\"");
    ReplaceAll(line, "&mdash;", " - ");
    ReplaceAll(line, "<br>", "\n");
    if (voa)
        ReplaceAll(line, "<br />", "\n");
}

void CleanEslLine(std::string& line)
{
    // The page's own line ends go first, and only then does each "<br>" become one. In the other
    // order the new line ends would be removed as well.
    for (const std::string_view mark :
         {"\n", "\t", "</span>", "</table>", "<tr>", "</tr>", "<td>", "</td>", "<b>", "</b>",
          "<span class=\"pod_body\">", "<span class=\"pod_body \">"})
        Remove(line, mark);
    ReplaceAll(line, "<br>", "\n");
    // The page's right single quotation mark reaches us as the byte 0x92.
    for (const char letter : {'t', 'v', 's', 'm', 'r', 'd', 'l', 'a'}) {
        // The byte is replaced only in front of one of these letters. In code page 932 it begins a
        // two-byte character, so if left alone it would swallow the letter in the later conversion
        // to UTF-8. The arrays have no terminating zero, hence the explicit length of 2.
        const char quoted[] = {'\x92', letter};
        const char plain[] = {'\'', letter};
        ReplaceAll(line, std::string_view(quoted, 2), std::string_view(plain, 2));
    }
}

std::string SiteRule::Line(std::string piece)
{
    switch (m_site) {
    case ScriptSite::St: return WeeklySt(piece);
    case ScriptSite::Storynory: return Storynory(piece);
    case ScriptSite::Std: return piece;
    // The line end is added to every piece, besides any that the piece already carries.
    case ScriptSite::Std2: CleanMarkup(piece, false); return piece + "\n";
    case ScriptSite::Voa: return Voa(piece);
    case ScriptSite::Esl: return Esl(piece);
    }
    return std::string();
}

std::string SiteRule::WeeklySt(std::string& line)
{
    std::string out;
    // The heading is looked for whether or not the story has begun, since it stands above the
    // story.
    if (Contains(line, kPrinterHead))
        out += Heading(line);
    if (!m_inside) {
        // Until the start marker turns up, a heading is all that can be returned. The line with
        // the marker falls through and is written, because story text may follow on it.
        if (!Contains(line, kPrinterBody))
            return out;
        m_inside = true;
    }
    Remove(line, kPrinterBody);
    if (!m_keepLinks) {
        StripTags(line, "<a href=");
        ReplaceAll(line, "</a>", " ");
    }
    ReplaceAll(line, "<br>", "\n");
    out += line;
    // Tested after the line was added, so the line with the end marker is still written, and a
    // story that starts and ends on one line works too.
    if (Contains(line, "<h4>"))
        m_inside = false;
    return out;
}

std::string SiteRule::Storynory(std::string& line)
{
    // Same flow as WeeklySt, with another start marker and with span tags stripped in place of
    // links.
    std::string out;
    if (Contains(line, kPrinterHead))
        out += Heading(line);
    if (!m_inside) {
        if (!Contains(line, "<div class='story'>"))
            return out;
        m_inside = true;
    }
    StripTags(line, "<span class=");
    ReplaceAll(line, "</span>", " ");
    ReplaceAll(line, "<br>", "\n");
    out += line;
    if (Contains(line, "<h4>"))
        m_inside = false;
    return out;
}

std::string SiteRule::Voa(std::string& line)
{
    std::string out;
    if (m_inside) {
        CleanMarkup(line, true);
        out = line + "\n";
    } else {
        // All three words must occur in this order on one piece; a section header of another kind
        // does not open the stretch.
        const auto s = line.find("sectionHeader");
        const auto r = line.find("Related");
        const auto a = line.find("Articles");
        if (s == std::string::npos || r == std::string::npos || a == std::string::npos || !(s < r && r < a))
            return out;
        // The stretch starts after this line; the line itself is not written.
        m_inside = true;
    }
    // This also runs for the line that has just opened the stretch, so one that has "Comments"
    // after "sectionHeader" closes it again at once. A closing line met inside has already been
    // written.
    if (InOrder(line, "sectionHeader", "Comments"))
        m_inside = false;
    return out;
}

std::string SiteRule::Esl(std::string& line)
{
    std::string out;
    // The title is written wherever it stands, without regard to m_inside. The search
    // distinguishes letter case, so the upper-case spelling has its own test below.
    if (InOrder(line, "<title>", "</title>")) {
        CleanEslLine(line);
        out += line;
    }
    if (InOrder(line, "<TITLE>", "</TITLE>")) {
        CleanEslLine(line);
        out += line;
    }
    if (m_inside) {
        CleanEslLine(line);
        out += line;
    } else {
        if (!Contains(line, "podcast_table_home"))
            return out;
        m_inside = true;  // this line itself is not written
    }
    // Lines outside the stretch have returned above. The credit line itself is kept, as it was
    // added before this test.
    if (Contains(line, "Script by"))
        m_inside = false;
    return out;
}
