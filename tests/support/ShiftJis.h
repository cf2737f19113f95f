// Text as the memo format's own tools wrote it: Shift-JIS (CP932), CR LF.
#pragma once

#include <iconv.h>

#include <cstddef>
#include <stdexcept>
#include <string>

// utf8 converted to CP932; throws when iconv cannot convert it.
inline std::string ToCp932(const std::string& utf8)
{
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("no CP932 converter");
    std::string out(utf8.size() * 2 + 16, '\0');
    std::string source = utf8;
    char* in = source.data();
    std::size_t inLeft = source.size();
    char* o = out.data();
    std::size_t outLeft = out.size();
    const std::size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1))
        throw std::runtime_error("text not convertible to CP932");
    out.resize(out.size() - outLeft);
    return out;
}

// Every LF preceded by a CR.
inline std::string WithCrLf(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}
