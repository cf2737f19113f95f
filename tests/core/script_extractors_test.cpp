// The six site extractors on page lines with the traps their pages set:
// tags broken over lines, entities, the 0x92 apostrophe, links kept for
// certain dates, VOA's start-and-end line, Std2's extra line ends, and lines
// longer than the line buffer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../support/TempDir.h"
#include "sources/ScriptSource.h"
#include "sources/SiteExtractors.h"

namespace {

namespace fs = std::filesystem;

struct RuleCase {
    const char* name;
    ScriptSite site;
    bool keepLinks;
    std::vector<std::string> page;  // the page's lines as the line reader hands them over
    std::string script;             // what the rule writes
};

std::string Extract(const RuleCase& c)
{
    SiteRule rule(c.site, c.keepLinks);
    std::string out;
    for (const std::string& line : c.page)
        out += rule.Line(line);
    return out;
}

class SiteRuleTable : public ::testing::TestWithParam<RuleCase> {};

TEST_P(SiteRuleTable, writesTheScriptText) { EXPECT_EQ(Extract(GetParam()), GetParam().script); }

const std::string kHead = "<h2 class=\"PrinterFriendlyHead\">";
const std::string kBody = "<p class=\"PrinterFriendlyP\">";

const RuleCase kRules[] = {
    {"weeklyStStripsLinks", ScriptSite::St, false,
     {"<html>\n",
      kHead + "Title<br>Sub</h2>\n",
      "menu\n",
      kBody + "Hello <a href=\"x.html\">world</a>.<br>\n",
      "Second <a href=\"y\n",          // a link tag broken over two lines
      "\">rest</a><h4>end\n",
      "after\n"},
     "Title\nSub\n\n"
     "Hello  world .\n\n"
     "Second <a href=\"y\n"
     "\">rest <h4>end\n"},
    {"weeklyStKeepsLinksOnItsDates", ScriptSite::St, true,
     {kBody + "Hello <a href=\"x.html\">world</a>.<br>\n", "<h4>\n", "gone\n"},
     "Hello <a href=\"x.html\">world</a>.\n\n<h4>\n"},
    {"weeklyStHeadingInsideIsWrittenTwice", ScriptSite::St, false,
     {kBody + "a\n", kHead + "H</h2>\n"},
     "a\nH\n\nH\n"},
    {"storynoryStartsAtEachStory", ScriptSite::Storynory, false,
     {kHead + "Tale</h2>\n",
      "intro\n",
      "<div class='story'><span class=\"x\">Once</span> upon<br>\n",
      "a time.<h4>\n",
      "between\n",
      "<div class='story'>Again <span class=\"y\n",  // broken span tag
      "\">z</span>\n"},
     "Tale\n\n"
     "<div class='story'> Once  upon\n\n"
     "a time.<h4>\n"
     "<div class='story'>Again <span class=\"y\n"
     "\">z \n"},
    {"stdCopiesLines", ScriptSite::Std, false, {"<b>as</b> is\n", "x"}, "<b>as</b> is\nx"},
    {"std2CleansEveryLineAndAddsALineEnd", ScriptSite::Std2, false,
     {"one<br>two\n",
      "<a href=\"u\">link</a> &ldquo;q&rdquo; &mdash; it&rsquo;s &lsquo;x\n",
      "<font color=\"red\">F</font><span class=\"s\">S</span><span>T</span>\n",
      "<em>e</em><u>u</u><sup>1</sup><strong>b</strong>&nbsp;x<br />y\n",
      "<a href=\"z\n"},
     "one\ntwo\n\n"
     " link  \"q\"  -  it's 'x\n\n"
     " F  S  T \n\n"
     " e  u  1  b  x<br />y\n\n"
     "<a href=\"z\n\n"},
    {"voaStretchBetweenItsHeaders", ScriptSite::Voa, false,
     {"<p>before</p>\n",
      "<h2 class=\"sectionHeader\">Related Articles</h2>\n",
      "Hello<br />world &amp; <br>more\n",
      "<span class=\"c\">said</span> &ldquo;hi&rdquo;\n",
      "<h2 class=\"sectionHeader\">Comments</h2>\n",
      "after\n"},
     "Hello\nworld &amp; \nmore\n\n"
     " said  \"hi\"\n\n"
     "<h2 class=\"sectionHeader\">Comments</h2>\n\n"},
    {"voaStartAndEndOnOneLineWritesNothing", ScriptSite::Voa, false,
     {"<div class=\"sectionHeader\">Related Articles and Comments</div>\n", "text\n"}, ""},
    {"voaMarkersOutOfOrderDoNotStart", ScriptSite::Voa, false,
     {"Articles Related sectionHeader\n", "text\n"}, ""},
    {"eslTitleTableAndApostrophes", ScriptSite::Esl, false,
     {"<title>Episode 1\t</title>\n",
      "<TITLE>Upper</TITLE>\n",
      "<p>menu</p>\n",
      "<table class=\"podcast_table_home\">\n",
      "<tr><td><span class=\"pod_body\">It\x92s a <b>test</b>.<br>\n",
      "Don\x92t stop\x92 \x92x <span class=\"pod_body \">and<br>\n",
      "We\x92ve, I\x92m, they\x92re, he\x92""d, we\x92ll, \x92""a</span></td></tr></table>\n",
      "Script by Someone</td>\n",
      "after\n"},
     "<title>Episode 1</title>"
     "<TITLE>Upper</TITLE>"
     "It's a test.\n"
     "Don't stop\x92 \x92x and\n"
     "We've, I'm, they're, he'd, we'll, 'a"
     "Script by Someone"},
};

INSTANTIATE_TEST_SUITE_P(Sites, SiteRuleTable, ::testing::ValuesIn(kRules),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StripTags, replacesEveryCopyOfTheTagAndStopsWithoutAClosingBracket)
{
    const struct {
        const char* prefix;
        const char* line;
        const char* stripped;
    } cases[] = {
        {"<a href=", "<a href=\"1\">x<a href=\"1\">y<a href=\"2\">z", " x y z"},
        {"<a href=", "a<a href=", "a<a href="},
        {"<a href=", "<a href=\"x\">b<a href=\"y", " b<a href=\"y"},
        // The blank left behind completes the prefix again; the loop still ends.
        {"<span ", "<span<span x>>", " "},
    };
    for (const auto& c : cases) {
        std::string line = c.line;
        StripTags(line, c.prefix);
        EXPECT_EQ(line, c.stripped) << c.line;
    }
}

TEST(ReplaceAll, goesLeftToRightWithoutRescanning)
{
    std::string line = "<br<br>>aaa";
    ReplaceAll(line, "<br>", "\n");
    EXPECT_EQ(line, "<br\n>aaa");
    ReplaceAll(line, "aa", "a");
    EXPECT_EQ(line, "<br\n>aa");
}

TEST(ScriptSites, keysAreFoundInTheirOrder)
{
    const struct {
        const char* line;
        const char* key;  // nullptr: none
    } cases[] = {
        {"[StorynoryScript]=http://s/1", "[StorynoryScript]="},
        {"x [VoaScript]=http://v [EslScript]=http://e", "[EslScript]="},
        {"[Std2Script]=http://a", "[Std2Script]="},
        {"[StdScript]=http://a [Std2Script]=http://b", "[StdScript]="},
        {"[StScript]=http://w", "[StScript]="},
        {"[stscript]=http://w", nullptr},
        {"http://nothing", nullptr},
    };
    for (const auto& c : cases) {
        const ScriptSiteInfo* site = FindScriptSite(c.line);
        EXPECT_STREQ(site ? site->key : nullptr, c.key) << c.line;
    }
    EXPECT_FALSE(SiteInfo(ScriptSite::St).convertCharset);
    EXPECT_EQ(SiteInfo(ScriptSite::St).lineBuffer, 2000u);
    EXPECT_EQ(SiteInfo(ScriptSite::Esl).lineBuffer, 1000u);
    EXPECT_EQ(SiteInfo(ScriptSite::Voa).lineBuffer, 5000u);
}

TEST(ScriptSites, linksAreKeptForFiveDates)
{
    for (const char* date : {"20100514", "20100521", "20100528", "20100604", "20100611"})
        EXPECT_TRUE(KeepsLinks(std::string("/p/st") + date + "-EditedScript.txt")) << date;
    EXPECT_FALSE(KeepsLinks("/p/st20100529-EditedScript.txt"));
}

// Through the files: a page line longer than the line buffer is handled as
// pieces, so a marker that straddles the cut is not seen.
TEST(ExtractScript, cutsLongPageLinesAtTheSitesLineBuffer)
{
    const fs::path dir = MakeUniqueTempDir("larkspan_extract_cut_");
    const std::string page = (dir / "talk-DownloadedScript.txt").string();
    const std::string edited = (dir / "talk-EditedScript.txt").string();
    // weekly-st-online reads 1999 bytes at a time: "<br>" falls across the cut.
    const std::string filler(1999 - kBody.size() - 2, 'a');
    std::ofstream(page, std::ios::binary) << kBody << filler << "<br>tail<br>\r\n";
    ASSERT_TRUE(ExtractScript(SiteInfo(ScriptSite::St), page, edited));
    std::ifstream in(edited, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), filler + "<br>tail\n\n");

    // ESL reads 999 bytes at a time.  A page that is not UTF-8 is read as
    // Shift-JIS, where 0x92 is a lead byte: the cut leaves the apostrophe
    // with its letter.
    const std::string text(999 - 1, 'b');
    std::ofstream(page, std::ios::binary | std::ios::trunc)
        << "podcast_table_home\n" << text << "\x92s and\x92s\n";
    ASSERT_TRUE(ExtractScript(SiteInfo(ScriptSite::Esl), page, edited));
    std::ifstream again(edited, std::ios::binary);
    const std::string script(std::istreambuf_iterator<char>(again), {});
    EXPECT_EQ(script, text + "'s and's");
    fs::remove_all(dir);
}

}  // namespace
