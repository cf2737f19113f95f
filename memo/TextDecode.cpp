/*
 * Checks text for well-formed UTF-8 and converts everything else from CP932 with iconv. DecodeText
 * judges its whole input at once, so one bad byte sends all of it through a temporary decoder. A
 * decoder kept by the caller reuses one descriptor, but Decode treats each piece as complete: a
 * two-byte character split between two calls would become replacement characters.
 */
#include "memo/TextDecode.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

namespace memo {

bool IsValidUtf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        // Plain ASCII, eight bytes at a time.
        while (end - p >= 8) {
            uint64_t word;
            // Copying avoids a misaligned read, as p can stand at any address.
            std::memcpy(&word, p, 8);
            // A set top bit in any of the eight bytes means non-ASCII; the code below then steps
            // bytewise up to it.
            if (word & 0x8080808080808080ull)
                break;
            p += 8;
        }
        if (p == end)
            break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int follow = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // range of the first continuation byte
        if (c >= 0xC2 && c <= 0xDF) {
            follow = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            follow = 2;
            if (c == 0xE0) lo = 0xA0;       // no overlong forms
            if (c == 0xED) hi = 0x9F;       // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            follow = 3;
            if (c == 0xF0) lo = 0x90;       // no overlong forms
            if (c == 0xF4) hi = 0x8F;       // nothing above U+10FFFF
        } else {
            return false;
        }
        // Guards the reads of p[1] to p[follow]: a three-byte lead with only 2 bytes left gives 2
        // <= 2 and fails.
        if (end - p <= follow)
            return false;
        if (p[1] < lo || p[1] > hi)
            return false;
        for (int i = 2; i <= follow; ++i)
            if (p[i] < 0x80 || p[i] > 0xBF)
                return false;
        p += follow + 1;
    }
    return true;
}

std::string DecodeText(std::string_view bytes)
{
    if (IsValidUtf8(bytes))
        return std::string(bytes);

    return Cp932Decoder().Decode(bytes);
}

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

Cp932Decoder::Cp932Decoder() : m_cd(iconv_open("UTF-8", "CP932")) {}

Cp932Decoder::~Cp932Decoder()
{
    if (Usable())
        iconv_close(static_cast<iconv_t>(m_cd));
}

bool Cp932Decoder::Usable() const
{
    // iconv_open reports failure as -1, not as null, so a null test would miss it.
    return m_cd != reinterpret_cast<void*>(-1);
}

std::string Cp932Decoder::Decode(std::string_view bytes)
{
    std::string out;
    if (!Usable()) {
        for (const char c : bytes)
            out += static_cast<unsigned char>(c) < 0x80 ? std::string_view(&c, 1) : kReplacement;
        return out;
    }
    const auto cd = static_cast<iconv_t>(m_cd);
    // Two-byte characters mostly grow to three bytes, hence the half extra; it is only a hint, and
    // out still grows when needed.
    out.reserve(bytes.size() + bytes.size() / 2);
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char buffer[4096];
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        // Appended before the result is looked at, since iconv may have converted good characters
        // ahead of the one it stopped at.
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        if (r != static_cast<std::size_t>(-1) || errno == E2BIG)
            continue;
        // EILSEQ (not CP932) or EINVAL (cut at the end): one replacement
        // character for the first byte, then on with the next.
        out += kReplacement;
        // Skipping one byte keeps a good one behind it: 81 20 gives U+FFFD and then the blank.
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

}  // namespace memo
