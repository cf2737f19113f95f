// Reads a text file the way the script steps need it: line by line through a
// fixed line buffer, so that a line longer than the buffer arrives as several
// pieces.  CR LF arrives as "\n"; a cut never falls inside a character.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "sources/TextEncoding.h"

enum class TextBytes {
    Utf8,      // cuts keep UTF-8 sequences whole
    ShiftJis,  // cuts keep a lead byte with its trail byte
};

class LineReader {
public:
    // Reads from file (not owned), from its current position.
    LineReader(std::FILE* file, TextBytes bytes) : m_file(file), m_bytes(bytes) {}

    // The next piece for a line buffer of bufferSize bytes (at least 2): the
    // rest of the line up to and including its "\n", or, for a longer line,
    // at most bufferSize - 1 bytes of it (fewer when the cut would split a
    // character; CR LF counts as its one "\n").  False at the end of the file.
    bool Next(std::size_t bufferSize, std::string& piece);

private:
    // Makes at least `count` unread bytes available unless the file ends first.
    bool Have(std::size_t count);
    // How many bytes of a cut piece to keep so that no character is split.
    std::size_t WholeCharacters(const std::string& piece) const;

    std::FILE* m_file;
    TextBytes m_bytes;
    std::string m_buffer;
    std::size_t m_pos = 0;
    bool m_end = false;
};

// Opens path, decides its encoding by the whole file, and hands every piece
// to the callback.  False when the file cannot be opened.
template <typename Callback>
bool ForEachPiece(const std::string& path, std::size_t bufferSize, Callback&& callback);

// One line of at most bufferSize - 1 bytes from the start of a file.
struct FirstLine {
    enum Status { Missing, NoLine, Found } status = Missing;
    std::string text;  // with its "\n" when the line ended within the buffer
};
FirstLine ReadFirstLine(const std::string& path, std::size_t bufferSize);

// The text with white space (blank, tab, CR, LF, VT, FF) removed from its end.
std::string RightTrimmed(std::string_view text);

// ---------------------------------------------------------------------------

template <typename Callback>
bool ForEachPiece(const std::string& path, std::size_t bufferSize, Callback&& callback)
{
    const TextBytes bytes = FileIsValidUtf8(path) ? TextBytes::Utf8 : TextBytes::ShiftJis;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    LineReader reader(file, bytes);
    std::string piece;
    while (reader.Next(bufferSize, piece))
        callback(piece, bytes);
    std::fclose(file);
    return true;
}
