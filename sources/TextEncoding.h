// Byte-level text helpers for the script files: which encoding a file is in
// (UTF-8 when it is valid UTF-8, otherwise Shift-JIS as code page 932), its
// conversion to UTF-8, and character counting on UTF-8 text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Checks UTF-8 fed in chunks of any size (a character may span two chunks).
// Overlong forms, surrogates and values past U+10FFFF are invalid.
class Utf8Validator {
public:
    void Feed(std::string_view bytes);
    // True when everything fed so far is valid and ends on a whole character.
    bool Finish() const { return m_valid && m_pending == 0; }
    bool StillValid() const { return m_valid; }

private:
    bool m_valid = true;
    int m_pending = 0;           // continuation bytes still expected
    unsigned char m_lower = 0x80;  // allowed range of the next continuation byte
    unsigned char m_upper = 0xBF;
};

bool IsValidUtf8(std::string_view bytes);
// Reads the whole file; false also when it cannot be opened.
bool FileIsValidUtf8(const std::string& path);

// Shift-JIS (code page 932) to UTF-8; a byte that starts no valid character
// becomes U+FFFD, so nothing is dropped silently and the result is valid UTF-8.
std::string Cp932ToUtf8(std::string_view bytes);
// The bytes as UTF-8 text: unchanged when valid UTF-8, else read as code page 932.
std::string TextToUtf8(std::string_view bytes);

// Rewrites the file in UTF-8 when it is not valid UTF-8 already (reading it
// as code page 932).  False when it could not be read or written.
bool ConvertFileToUtf8(const std::string& path);

// Number of characters (code points) of valid UTF-8 text.
std::size_t Utf8Length(std::string_view text);
// The characters [first, first + count) of valid UTF-8 text, as far as it reaches.
std::string Utf8Substr(std::string_view text, std::size_t first, std::size_t count);
