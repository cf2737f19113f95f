/*
 * Resolves the two kinds of bracketed memo items. For an excerpt, ParseExcerptItem turns the three
 * numbers into indexes checked against the line count, LineEndLength takes off the line end,
 * ExcerptRange fits the span to the characters left, and ScriptExcerpt cuts that span out. For an
 * image, ImageItemName extracts the name, and ImageNameStaysBeside is a separate test of its path
 * components.
 */
#include "sources/ScriptExcerpt.h"

#include <algorithm>
#include <charconv>

#include "sources/LineReader.h"
#include "sources/TextEncoding.h"

namespace {

std::optional<long long> ParseDecimal(std::string_view token)
{
    long long value = 0;
    const char* end = token.data() + token.size();
    const auto [ptr, ec] = std::from_chars(token.data(), end, value);
    // The ptr test refuses a token with anything after its digits, such as "5x"; a number too
    // large for long long fails through ec.
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<ExcerptRef> ParseExcerptItem(std::string_view itemText, std::size_t lineCount)
{
    const std::size_t key = itemText.find(kExcerptKey);
    if (key == std::string_view::npos)
        return std::nullopt;
    // The tokens below are views into this string, so it has to live until they are parsed.
    const std::string rest = RightTrimmed(itemText.substr(key + kExcerptKey.size()));

    std::vector<std::string_view> tokens;
    std::string_view text(rest);
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t') {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t')
            ++i;
        tokens.push_back(text.substr(start, i - start));
        if (tokens.size() > 3)
            return std::nullopt;
    }
    if (tokens.size() != 3)
        return std::nullopt;
    const auto n = ParseDecimal(tokens[0]);
    const auto a = ParseDecimal(tokens[1]);
    const auto b = ParseDecimal(tokens[2]);
    if (!n || !a || !b)
        return std::nullopt;
    const long long line = *n - 1, first = *a - 1, last = *b - 1;
    if (line < 0 || static_cast<unsigned long long>(line) >= lineCount || first < 0 || last < first)
        return std::nullopt;
    return ExcerptRef{static_cast<std::size_t>(line), static_cast<std::size_t>(first),
                      static_cast<std::size_t>(last)};
}

ExcerptSpan ExcerptRange(const ExcerptRef& ref, std::size_t textLength)
{
    // The last character is cut back to the line's length (one past its
    // last index), so "2 5 9" on a 7-character line takes characters 5 to 7.
    const std::size_t last = std::min(ref.last, textLength);
    // Has to come before the subtraction: once first is below textLength, the cut-back last cannot
    // be smaller than first. In the example above, first 4 and last 7 give 4 characters, which the
    // second limit, 7 - 4, brings down to 3.
    if (ref.first >= textLength)
        return ExcerptSpan{ref.first, 0};
    return ExcerptSpan{ref.first, std::min(last - ref.first + 1, textLength - ref.first)};
}

std::size_t LineEndLength(std::string_view line)
{
    // The size test keeps size() - 2 from wrapping on a shorter line.
    if (line.size() >= 2 && line.substr(line.size() - 2) == "\r\n")
        return 2;
    return !line.empty() && line.back() == '\n' ? 1 : 0;
}

std::string ScriptExcerpt(std::string_view itemText, const std::vector<std::string>& lines)
{
    const auto ref = ParseExcerptItem(itemText, lines.size());
    if (!ref)
        return std::string();
    const std::string& line = lines[ref->line];
    const std::string_view text = std::string_view(line).substr(0, line.size() - LineEndLength(line));
    const ExcerptSpan span = ExcerptRange(*ref, Utf8Length(text));
    return Utf8Substr(text, span.start, span.count);
}

std::optional<std::string> ImageItemName(std::string_view itemText)
{
    const std::size_t key = itemText.find(kImageKey);
    if (key == std::string_view::npos)
        return std::nullopt;
    return RightTrimmed(itemText.substr(key + kImageKey.size()));
}

bool ImageNameStaysBeside(std::string_view name)
{
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        // Whole components are compared, so "a/../b" is refused while "..a" passes.
        if (name.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}
