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

}  // namespace memo
