// Site extractors on arbitrary pages.  The first byte picks the site and the
// keep-links setting; the rest is the page, read through the line buffer as
// the script download reads it.  Checks the pieces and what each rule may
// write.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sources/LineReader.h"
#include "sources/SiteExtractors.h"
#include "sources/TextEncoding.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

std::string CrLfToLf(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out += text[i];
    }
    return out;
}

bool HasQuotedLetter(const std::string& text)
{
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '\x92' && std::string("tvsmrdla").find(text[i + 1]) != std::string::npos)
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const ScriptSiteInfo& site = ScriptSites()[data[0] % ScriptSites().size()];
    const bool keepLinks = (data[0] / ScriptSites().size()) % 2 == 1;
    const std::string page(reinterpret_cast<const char*>(data + 1), size - 1);
    const TextBytes bytes = IsValidUtf8(page) ? TextBytes::Utf8 : TextBytes::ShiftJis;

    std::FILE* file = fmemopen(const_cast<char*>(page.data()), page.size(), "rb");
    if (!file)
        return 0;
    LineReader reader(file, bytes);
    SiteRule rule(site.site, keepLinks);
    std::string piece, joined;
    while (reader.Next(site.lineBuffer, piece)) {
        Check(!piece.empty() && piece.size() < site.lineBuffer);
        joined += piece;
        const std::string out = rule.Line(piece);
        // Every replacement keeps or shortens the text; a heading may be
        // written twice, and a line end may be added.
        Check(out.size() <= 2 * (piece.size() + 1));
        switch (site.site) {
        case ScriptSite::Std:
            Check(out == piece);
            break;
        case ScriptSite::Std2:
        case ScriptSite::Voa:
            Check(out.empty() || out.back() == '\n');
            Check(out.find("<br>") == std::string::npos);
            break;
        case ScriptSite::Esl:
            Check(out.find('\t') == std::string::npos);
            Check(out.find("<br>") == std::string::npos);
            Check(!HasQuotedLetter(out));
            break;
        default:
            break;
        }
    }
    std::fclose(file);
    // The pieces are the page itself, CR LF read as LF.
    Check(joined == CrLfToLf(page));
    return 0;
}
