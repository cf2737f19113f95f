// The two memo item kinds that reach outside the memo text: script excerpts
// ("[EslScript]=n a b" stands for characters a to b of script line n, all
// counted from 1) and images ("[ImageMemo]=name" names the file B-name
// beside the recording).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kExcerptKey = "[EslScript]=";
inline constexpr std::string_view kImageKey = "[ImageMemo]=";

// A valid item, counted from 0: line < number of script lines, first >= 0,
// last >= first.
struct ExcerptRef {
    std::size_t line = 0;
    std::size_t first = 0;
    std::size_t last = 0;
};

// The reference an item text makes: the text after the first "[EslScript]="
// with trailing white space removed must be exactly three blank-separated
// decimal numbers.  Nothing when the key is missing or the item is invalid.
std::optional<ExcerptRef> ParseExcerptItem(std::string_view itemText, std::size_t lineCount);

// Which characters of a line of textLength characters (its line end not
// counted) the excerpt takes: [start, start + count), as far as the line
// reaches; count 0 when it starts past the end.
struct ExcerptSpan {
    std::size_t start = 0;
    std::size_t count = 0;
};
ExcerptSpan ExcerptRange(const ExcerptRef& ref, std::size_t textLength);

// Number of line-end characters at the end of a script line ("\n" or "\r\n").
std::size_t LineEndLength(std::string_view line);

// The excerpt for UTF-8 script lines; empty for an invalid item.
std::string ScriptExcerpt(std::string_view itemText, const std::vector<std::string>& lines);

// The image name of an item: the text after the first "[ImageMemo]=" with
// trailing white space removed; nothing when the key is missing.
std::optional<std::string> ImageItemName(std::string_view itemText);
// Whether B + "-" + name stays beside the recording: no ".." path component
// (which would climb out of the recording's folder).
bool ImageNameStaysBeside(std::string_view name);
// Images from 20 x 20 to 200 x 100 pixels are shown.
constexpr bool ImageSizeFits(int width, int height)
{
    return width >= 20 && width <= 200 && height >= 20 && height <= 100;
}
