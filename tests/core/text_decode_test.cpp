// Decoding the text files the program reads: UTF-8 as it is, anything else
// as CP932.
#include <gtest/gtest.h>

#include <string>

#include "memo/TextDecode.h"

namespace {

TEST(Utf8Check, acceptsWellFormedAndRejectsTheRest)
{
    const struct {
        const char* name;
        std::string bytes;
        bool valid;
    } cases[] = {
        {"empty", "", true},
        {"ascii", "Ver. 4.0\r\n", true},
        {"japanese", "メモ ▲", true},
        {"fourBytes", "\xF0\x9F\x8E\xA4", true},
        {"nul", std::string("a\0b", 3), true},
        {"loneContinuation", "\x80", false},
        {"overlongSlash", "\xC0\xAF", false},
        {"overlongThree", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"aboveUnicode", "\xF4\x90\x80\x80", false},
        {"cutAtTheEnd", "\xE3\x83", false},
        {"shiftJisMemo", "\x83\x81\x83\x82", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(memo::IsValidUtf8(c.bytes), c.valid) << c.name;
}

TEST(TextDecode, utf8StaysAndShiftJisIsConverted)
{
    EXPECT_EQ(memo::DecodeText("メモ です"), "メモ です");
    // "メモ を読み込みました。" in CP932.
    const std::string sjis = "\x83\x81\x83\x82 \x82\xf0\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x82\xdc\x82\xb5\x82\xbd\x81\x42";
    EXPECT_EQ(memo::DecodeText(sjis), "メモ を読み込みました。");
    // CP932's own characters: the circled digit and the wave dash of Windows.
    EXPECT_EQ(memo::DecodeText("\x87\x40\x81\x60"), "①～");
}

TEST(TextDecode, bytesThatAreNeitherBecomeReplacementCharacters)
{
    // 0xFF is no CP932 byte; a lead byte at the very end has no partner.
    const std::string decoded = memo::DecodeText("a\xFF" "b\x83");
    EXPECT_EQ(decoded, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
    EXPECT_TRUE(memo::IsValidUtf8(decoded));
}

}  // namespace
