// Script excerpt and image items: which items are valid, which characters an
// excerpt takes, and which image names and sizes are accepted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sources/ScriptExcerpt.h"

namespace {

const std::vector<std::string> kLines = {"first line\n", "abcdefg\n", "日本語テキスト\r\n", "no end"};

struct ExcerptCase {
    const char* item;
    bool valid;
    const char* excerpt;
};

TEST(ScriptExcerpt, takesTheCharactersTheItemNames)
{
    const ExcerptCase cases[] = {
        {"[EslScript]=2 5 9", true, "efg"},  // the last character cut back to the line
        {"[EslScript]=2 1 3", true, "abc"},
        {"[EslScript]=2 4 4", true, "d"},
        {"[EslScript]=2 8 9", true, ""},  // starts past the end: valid, but empty
        {"note [EslScript]= 3  2 4 \r\n", true, "本語テ"},
        {"[EslScript]=4 4 100", true, "end"},
        {"[EslScript]=02 05 07", true, "efg"},
        {"[EslScript]=2 9 5", false, ""},  // last before first
        {"[EslScript]=0 1 2", false, ""},  // line 0
        {"[EslScript]=2 5", false, ""},    // two numbers
        {"[EslScript]=2 5 9 1", false, ""},
        {"[EslScript]=5 1 2", false, ""},  // past the last line
        {"[EslScript]=2 0 3", false, ""},
        {"[EslScript]=-1 1 2", false, ""},
        {"[EslScript]=2 x 5", false, ""},
        {"[EslScript]=2 5x 9", false, ""},
        {"[EslScript]=2 5 99999999999999999999999", false, ""},
        {"no key 2 5 9", false, ""},
    };
    for (const ExcerptCase& c : cases) {
        EXPECT_EQ(ParseExcerptItem(c.item, kLines.size()).has_value(), c.valid) << c.item;
        EXPECT_EQ(ScriptExcerpt(c.item, kLines), c.excerpt) << c.item;
    }
    EXPECT_FALSE(ParseExcerptItem("[EslScript]=1 1 1", 0).has_value());
}

TEST(ImageItems, nameSizeAndFolder)
{
    EXPECT_EQ(ImageItemName("[ImageMemo]=mouth.png  \n"), "mouth.png");
    EXPECT_EQ(ImageItemName("see [ImageMemo]=a b.png"), "a b.png");
    EXPECT_FALSE(ImageItemName("[EslScript]=1 1 1").has_value());

    const struct {
        const char* name;
        bool beside;
    } names[] = {{"pic.png", true},  {"dir/pic.png", true}, {"..png", true},   {"/abs.png", true},
                 {"../x.png", false}, {"a/../../x", false}, {"x/..", false}, {"..", false}};
    for (const auto& n : names)
        EXPECT_EQ(ImageNameStaysBeside(n.name), n.beside) << n.name;

    EXPECT_TRUE(ImageSizeFits(20, 20));
    EXPECT_TRUE(ImageSizeFits(200, 100));
    EXPECT_FALSE(ImageSizeFits(201, 50));
    EXPECT_FALSE(ImageSizeFits(50, 19));
    EXPECT_FALSE(ImageSizeFits(19, 50));
    EXPECT_FALSE(ImageSizeFits(50, 101));
}

}  // namespace
