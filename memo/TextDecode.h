// Decoding the text files the program reads (memo files, transcripts,
// scripts): UTF-8 when the bytes are valid UTF-8, otherwise Shift-JIS in its
// Windows form (CP932), the encoding of files made on the platform where the
// format was born.  Files the program writes are UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace memo {

// True when bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).  The empty text and plain ASCII are UTF-8.
bool IsValidUtf8(std::string_view bytes);

// The bytes as UTF-8: unchanged when valid UTF-8, else converted from CP932
// (with iconv); a byte sequence that is not CP932 becomes U+FFFD and reading
// goes on after its first byte.  The result is always valid UTF-8.
std::string DecodeText(std::string_view bytes);

// CP932 to UTF-8 with one converter for many pieces (a file read line by
// line).  A byte sequence that is not CP932 becomes U+FFFD and conversion
// goes on after its first byte; without a converter in the system, ASCII is
// kept and every other byte becomes U+FFFD.
class Cp932Decoder {
public:
    Cp932Decoder();
    ~Cp932Decoder();
    Cp932Decoder(const Cp932Decoder&) = delete;
    Cp932Decoder& operator=(const Cp932Decoder&) = delete;

    std::string Decode(std::string_view bytes);

private:
    bool Usable() const;
    void* m_cd;  // the iconv descriptor, (void*)-1 when none could be opened
};

}  // namespace memo
