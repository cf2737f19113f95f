// Script excerpt and image items on arbitrary item texts and scripts.  The
// input is the item text, a zero byte, then the script (lines split at LF).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sources/ScriptExcerpt.h"
#include "sources/TextEncoding.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string item = input.substr(0, split);
    std::vector<std::string> lines;
    if (split != std::string::npos) {
        // Script lines reach the excerpt as UTF-8 text, each with its line end.
        const std::string script = TextToUtf8(input.substr(split + 1));
        std::size_t start = 0;
        while (start < script.size()) {
            const std::size_t end = script.find('\n', start);
            const std::size_t stop = end == std::string::npos ? script.size() : end + 1;
            lines.push_back(script.substr(start, stop - start));
            start = stop;
        }
    }

    const auto ref = ParseExcerptItem(item, lines.size());
    const std::string excerpt = ScriptExcerpt(item, lines);
    if (!ref) {
        Check(excerpt.empty());
    } else {
        Check(item.find(kExcerptKey) != std::string::npos);
        Check(ref->line < lines.size() && ref->first <= ref->last);
        const std::string& line = lines[ref->line];
        const std::string text = line.substr(0, line.size() - LineEndLength(line));
        // A stretch of the line's text, never its line end, never longer than asked.
        Check(text.find(excerpt) != std::string::npos);
        Check(IsValidUtf8(excerpt));
        Check(Utf8Length(excerpt) <= ref->last - ref->first + 1);
        Check(excerpt.find('\n') == std::string::npos);
    }

    if (const auto name = ImageItemName(item)) {
        Check(name->size() < item.size());
        if (ImageNameStaysBeside(*name))
            Check(*name != ".." && name->rfind("../", 0) != 0 && name->find("/../") == std::string::npos &&
                  (name->size() < 3 || name->compare(name->size() - 3, 3, "/..") != 0));
    }
    return 0;
}
