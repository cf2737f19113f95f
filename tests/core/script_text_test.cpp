// Reading script files: the line buffer's pieces, CR LF, cuts that never
// split a character, and the choice between UTF-8 and Shift-JIS.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/TempDir.h"
#include "sources/LineReader.h"
#include "sources/TextEncoding.h"

namespace {

namespace fs = std::filesystem;

// Collects what one reader hands out until Next returns false. The reader does not own the stream,
// which is closed here after its last use.
std::vector<std::string> Pieces(const std::string& bytes, std::size_t buffer, TextBytes kind)
{
    // fmemopen wants a writable pointer, but the "rb" mode only reads, so the const string is not
    // changed.
    std::FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    LineReader reader(file, kind);
    std::vector<std::string> pieces;
    std::string piece;
    while (reader.Next(buffer, piece))
        pieces.push_back(piece);
    std::fclose(file);
    return pieces;
}

// buffer counts one more than the bytes a piece can hold, as with fgets: 4 gives pieces of up to
// three bytes.
struct PieceCase {
    const char* name;
    std::string bytes;
    std::size_t buffer;
    TextBytes kind;
    std::vector<std::string> pieces;
};

class LineReaderTable : public ::testing::TestWithParam<PieceCase> {};

TEST_P(LineReaderTable, handsOutThePieces)
{
    const PieceCase& c = GetParam();
    EXPECT_EQ(Pieces(c.bytes, c.buffer, c.kind), c.pieces);
}

// With a buffer of 5 a piece holds four bytes: "ab" and a three-byte character would make five, so
// the cut moves back to after "ab". In the Shift-JIS rows the byte 7B alone would be an ASCII
// brace, so whether a cut splits a pair can only be told by walking from the start of the text.
const PieceCase kPieces[] = {
    {"linesKeepTheirEnds", "ab\ncd\n\nlast", 100, TextBytes::Utf8, {"ab\n", "cd\n", "\n", "last"}},
    {"crLfBecomesLf", "ab\r\ncd\rx\r\n", 100, TextBytes::Utf8, {"ab\n", "cd\rx\n"}},
    {"longLineArrivesInPieces", "abcdefgh\n", 4, TextBytes::Utf8, {"abc", "def", "gh\n"}},
    {"exactFitThenLineEnd", "abc\n", 4, TextBytes::Utf8, {"abc", "\n"}},
    {"crLfCountsAsOneByte", "abc\r\nd", 5, TextBytes::Utf8, {"abc\n", "d"}},
    {"crLfAfterAFullPiece", "abcd\r\n", 5, TextBytes::Utf8, {"abcd", "\n"}},
    {"utf8CharacterIsNotSplit", "ab\xE3\x81\x82\xE3\x81\x84\n", 5, TextBytes::Utf8,
     {"ab", "\xE3\x81\x82", "\xE3\x81\x84\n"}},
    {"shiftJisPairIsNotSplit", "ab\x93\xFA\x96\x7B\n", 4, TextBytes::ShiftJis, {"ab", "\x93\xFA", "\x96\x7B\n"}},
    {"shiftJisTrailMayLookLikeAscii", "\x96\x7B\x96\x7Bx\n", 4, TextBytes::ShiftJis, {"\x96\x7B", "\x96\x7Bx", "\n"}},
    {"emptyFile", "", 10, TextBytes::Utf8, {}},
};

INSTANTIATE_TEST_SUITE_P(Pieces, LineReaderTable, ::testing::ValuesIn(kPieces),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that is absent and one that is there but empty must stay distinct, since script loading
// logs a different message for each.
TEST(FirstLine, tellsMissingEmptyAndFound)
{
    const fs::path dir = MakeUniqueTempDir("larkspan_first_line_");
    EXPECT_EQ(ReadFirstLine((dir / "none.txt").string(), 1000).status, FirstLine::Missing);
    std::ofstream(dir / "empty.txt").close();
    EXPECT_EQ(ReadFirstLine((dir / "empty.txt").string(), 1000).status, FirstLine::NoLine);
    std::ofstream(dir / "url.txt") << "[Mp3]=http://h/a b.mp3 \t\r\nsecond\n";
    const FirstLine line = ReadFirstLine((dir / "url.txt").string(), 1000);
    EXPECT_EQ(line.status, FirstLine::Found);
    // The line end is normalised but the blanks before it stay. Cutting them is left to
    // RightTrimmed, which keeps the space inside the address.
    EXPECT_EQ(line.text, "[Mp3]=http://h/a b.mp3 \t\n");
    EXPECT_EQ(RightTrimmed(line.text), "[Mp3]=http://h/a b.mp3");
    fs::remove_all(dir);
}

TEST(Utf8, validityFollowsTheStandard)
{
    const struct {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"plain", true},
        {"caf\xC3\xA9 \xE2\x80\x99 \xF0\x9F\x8E\xA7", true},
        {"\xC0\x80", false},          // overlong
        {"\xE0\x80\xAF", false},      // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"\xE3\x81", false},          // cut short
        {"It\x92s", false},           // the page apostrophe
        {"\x93\xFA\x96\x7B", false},  // Shift-JIS
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;

    // Fed in pieces that split a character.
    Utf8Validator split;
    // Finish only reports whether a character is still open and does not drop the waiting bytes,
    // so A5 can complete E6 97 as 日.
    split.Feed("\xE6\x97");
    EXPECT_FALSE(split.Finish());
    split.Feed("\xA5");
    EXPECT_TRUE(split.Finish());
}

TEST(Cp932, becomesUtf8WithInvalidBytesMarked)
{
    EXPECT_EQ(Cp932ToUtf8("\x93\xFA\x96\x7B\x8C\xEA"), "日本語");
    EXPECT_EQ(Cp932ToUtf8("a\\b~"), "a\\b~");
    // A space cannot be the second byte of a pair, so only 0x92 becomes U+FFFD and the space is
    // kept.
    EXPECT_EQ(Cp932ToUtf8("It\x92 s"), "It\xEF\xBF\xBD s");
    EXPECT_EQ(TextToUtf8("日本"), "日本");
}

// Positions start at 0 and count characters, not bytes. A count past the end is cut back, and a
// start equal to the length gives an empty string.
TEST(Utf8, substringsCountCharacters)
{
    const std::string text = "a日本語b";
    EXPECT_EQ(Utf8Length(text), 5u);
    EXPECT_EQ(Utf8Substr(text, 1, 2), "日本");
    EXPECT_EQ(Utf8Substr(text, 3, 10), "語b");
    EXPECT_EQ(Utf8Substr(text, 5, 1), "");
    EXPECT_EQ(Utf8Substr(text, 0, 0), "");
}

}  // namespace
