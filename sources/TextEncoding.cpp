/*
 * Decides whether bytes are UTF-8 and turns the rest into UTF-8 by reading them as code page 932.
 * Utf8Validator carries the check from chunk to chunk, and the string, file and conversion
 * functions build on it. Since valid text is left alone, ConvertFileToUtf8 can be run again on its
 * own result without rewriting it. The two character functions do no checking and count the bytes
 * that begin a character.
 */
#include "sources/TextEncoding.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "memo/TextDecode.h"


// A lead byte sets how many continuation bytes must follow and the range of the first one. E2 80
// 99 takes m_pending from 2 to 0 and passes, while E0 80 fails because 80 lies below the A0
// demanded after E0.
void Utf8Validator::Feed(std::string_view bytes)
{
    for (const char ch : bytes) {
        if (!m_valid)
            return;
        const auto c = static_cast<unsigned char>(ch);
        if (m_pending > 0) {
            if (c < m_lower || c > m_upper) {
                m_valid = false;
                return;
            }
            --m_pending;
            // The narrowed range holds only for the byte right after the lead; later ones get the
            // full range back.
            m_lower = 0x80;
            m_upper = 0xBF;
            continue;
        }
        if (c < 0x80)
            continue;
        // C0 and C1 are left to the last branch, as they could only begin overlong forms.
        if (c >= 0xC2 && c <= 0xDF) {
            m_pending = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            m_pending = 2;
            if (c == 0xE0) m_lower = 0xA0;          // no overlong forms
            else if (c == 0xED) m_upper = 0x9F;     // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            m_pending = 3;
            if (c == 0xF0) m_lower = 0x90;          // no overlong forms
            else if (c == 0xF4) m_upper = 0x8F;     // nothing past U+10FFFF
        } else {
            m_valid = false;
        }
    }
}

bool IsValidUtf8(std::string_view bytes)
{
    Utf8Validator check;
    check.Feed(bytes);
    return check.Finish();
}

bool FileIsValidUtf8(const std::string& path)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
        return false;
    Utf8Validator check;
    std::vector<char> chunk(1 << 16);
    size_t got = 0;
    // Validity is tested before each read, so a large file is not read on after its first bad
    // chunk. An empty file counts as valid.
    while (check.StillValid() && (got = std::fread(chunk.data(), 1, chunk.size(), file.get())) > 0)
        check.Feed(std::string_view(chunk.data(), got));
    return check.Finish();
}

std::string Cp932ToUtf8(std::string_view bytes)
{
    return memo::Cp932Decoder().Decode(bytes);
}

std::string TextToUtf8(std::string_view bytes)
{
    return IsValidUtf8(bytes) ? std::string(bytes) : Cp932ToUtf8(bytes);
}

bool ConvertFileToUtf8(const std::string& path)
{
    std::string bytes;
    {
        // The block closes the input before the same path is opened for writing and truncated.
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return false;
        bytes.assign(std::istreambuf_iterator<char>(in), {});
        if (in.bad())
            return false;
    }
    if (IsValidUtf8(bytes))
        return true;
    const std::string text = Cp932ToUtf8(bytes);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes, and a failure there sets the stream state that the return value reports.
    out.close();
    return static_cast<bool>(out);
}

std::size_t Utf8Length(std::string_view text)
{
    std::size_t count = 0;
    // Continuation bytes have the top bits 10. In C3 A9 only C3 is counted, giving one character.
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

std::string Utf8Substr(std::string_view text, std::size_t first, std::size_t count)
{
    // Byte offset of the start of character `index` (or the end of the text).
    auto offsetOf = [text](std::size_t index, std::size_t from, std::size_t startIndex) {
        std::size_t i = from;
        std::size_t seen = startIndex;
        while (i < text.size()) {
            if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
                if (seen == index)
                    return i;
                ++seen;
            }
            ++i;
        }
        return text.size();
    };
    const std::size_t begin = offsetOf(first, 0, 0);
    if (begin >= text.size() || count == 0)
        return std::string();
    // The sum wraps when count is the largest size_t: with first 2 it becomes 1, which is less
    // than first, and the text is taken to its end. Otherwise the search goes on from begin
    // instead of from the start.
    const std::size_t end = first + count < first ? text.size() : offsetOf(first + count, begin, first);
    return std::string(text.substr(begin, end - begin));
}
