// Transcripts: line normalisation and label tests, the memo each label makes
// (frame, parameter text, overview mark, title and items), the stops and
// messages, and reading files in both encodings, with CR LF, without a final
// line feed and with lines longer than the reader keeps.
#include <gtest/gtest.h>

#include "../support/ShiftJis.h"


#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "memo/MemoMessages.h"
#include "memo/Transcript.h"
#include "wave/CWavPara.h"

namespace {

namespace fs = std::filesystem;
using memo::TranscriptRecording;

// 44100 Hz mono, 20 s: longer than the 441000-sample section limit.
TranscriptRecording Long44k()
{
    // Fields not set here keep the type's defaults; the parameter text test relies on them for 16
    // bits and one channel.
    TranscriptRecording rec;
    rec.sampleFreq = 44100;
    rec.totalLength = 882000;
    rec.sectionLimit = 441000;
    rec.freqHigh = 8000;
    return rec;
}

// Gives each test its own directory under the system's temporary path, named after the test, so
// that tests running at the same time do not overwrite each other's talk.trn.
class TranscriptFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::temp_directory_path() / (std::string("larkspan_trn_") + info->name());
        // Clears what an earlier run may have left if it ended before TearDown.
        fs::remove_all(m_dir);
        // The name of a parameterised test contains a slash, which makes a nested path, so the
        // parent directories have to be created too.
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Writes bytes as talk.trn beside talk.wav and reads it.
    memo::TranscriptReadResult Read(const std::string& bytes, const TranscriptRecording& rec = Long44k(),
                                    int overviewHeight = 100)
    {
        // The stream is a temporary, destroyed at the end of this statement, so the bytes are
        // flushed and the file closed before it is read. Binary mode keeps line ends and encodings
        // exactly as given.
        std::ofstream(m_dir / "talk.trn", std::ios::binary) << bytes;
        // No talk.wav is ever written: the reader needs only the name, to derive the transcript's
        // path, and takes the recording's values from rec.
        return memo::ReadTranscriptFor((m_dir / "talk.wav").string(), rec, overviewHeight);
    }
    std::string TrnPath() const { return (m_dir / "talk.trn").string(); }
    static std::vector<std::string> Titles(const CMemoStore& store)
    {
        std::vector<std::string> titles;
        for (const auto& terms : store.m_termLists)
            titles.push_back(terms.front().m_memoText);
        return titles;
    }
    static std::vector<std::string> Texts(const CMemoStore::TermList& terms)
    {
        std::vector<std::string> texts;
        for (const CArchMemo& r : terms)
            texts.push_back(r.m_memoText);
        return texts;
    }

    fs::path m_dir;
};

// ------------------------------------------------------------------ lines

TEST(ATranscriptLine, isNormalised)
{
    // Some literals are split after \x80 because a hex escape swallows every hex digit that
    // follows: joined to the next letter, "\x80a" would be read as one escape.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {"a  b", "a b"},
        {"\ta\t\tb\t", "a b"},
        {"\xE3\x80\x80" "a\xE3\x80\x80\xE3\x80\x80" "b \t\xE3\x80\x80", "a b"},  // full-width blanks
        {"1\t0.0-2.5 \xE3\x80\x80speaker A", "1 0.0-2.5 speaker A"},
        {"日本語　の文", "日本語 の文"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(memo::NormaliseTranscriptLine(c.in), c.out) << c.in;
}

TEST(ATranscriptLine, isALabelOnlyWhenAllThreeTestsPass)
{
    // The number is the one the next label must carry, not the one in the line. For rows that are
    // no label, the times and body are fillers and are not compared.
    const struct {
        const char* line;
        int number;
        bool label;
        double start, end;
        const char* body;
    } cases[] = {
        {"1 0.0-2.5 speaker A", 1, true, 0.0, 2.5, "speaker A"},
        {"3 1-2 x", 3, true, 1.0, 2.0, "x"},
        {"01 .5-1. x", 1, true, 0.5, 1.0, "x"},        // leading zero, bare fraction and point
        {"2 0.0-2.5 speaker A", 1, false, 0, 0, ""},   // not the next number
        {"1 2.5-2.5 x", 1, false, 0, 0, ""},           // end not greater than start
        {"1 3.0-2.5 x", 1, false, 0, 0, ""},           // reversed
        {"1 0.0-2.5", 1, false, 0, 0, ""},             // no body
        {"1", 1, false, 0, 0, ""},
        {"1 0.0 x", 1, false, 0, 0, ""},               // no "-"
        {"1 -1-2 x", 1, false, 0, 0, ""},              // start empty before the first "-"
        {"1 0-2-3 x", 1, false, 0, 0, ""},             // end "2-3"
        {"1 0-1e3 x", 1, false, 0, 0, ""},             // no exponent
        {"1 a-2 x", 1, false, 0, 0, ""},
        {"+1 0-2 x", 1, false, 0, 0, ""},
        {"1x 0-2 x", 1, false, 0, 0, ""},
        {"1 0-. x", 1, false, 0, 0, ""},
    };
    for (const auto& c : cases) {
        const auto label = memo::ParseLabelLine(c.line, c.number);
        ASSERT_EQ(label.has_value(), c.label) << c.line;
        // A refused line has no value, and reading fields through an empty optional is undefined.
        if (!label)
            continue;
        EXPECT_DOUBLE_EQ(label->start, c.start) << c.line;
        EXPECT_DOUBLE_EQ(label->end, c.end) << c.line;
        EXPECT_EQ(label->body, c.body) << c.line;
    }
}

TEST(ATranscriptParamText, holdsTheRecordingAndTheLabelsExecutionValues)
{
    // The text is compared character by character, so spacing and odd spellings in it are part of
    // the format. 5632 is (10 + 1) * 512, and 5632 / 44100 gives 0.127710 s.
    EXPECT_EQ(memo::TranscriptParamText(Long44k(), 10, 5632),
              "    ///// wave file parameter /////     \n"
              "[SampleFreq]=44100 [QuantBit]=16 [ChannelCount]=1 [TotalLength]=882000 [TotalSec]=20.000000[s] \n"
              "     ///// execution parameter /////     \n"
              "[SsftSize]=4096 [SsftSec]=0.093[s] [Interval]=512 [RepeatTimes]=10 [NoiseParameter]=0.0005000000 "
              "[ExcutionSize]=5632 [ExcutionSec]=0.127710[s] [FreqrRnage]=[0,8000] [dBRnage]=[-160.0,0.0]");
    // The low rate brings the 2048 transform and interval 256, so 12 repetitions take 13 * 256 =
    // 3328 samples, 0.416 s. The length is not divided by the channel count: 12000 / 8000 = 1.5 s
    // with two channels.
    TranscriptRecording low;
    low.sampleFreq = 8000;
    low.channelCount = 2;
    low.totalLength = 12000;
    EXPECT_EQ(memo::TranscriptParamText(low, 12, 3328),
              "    ///// wave file parameter /////     \n"
              "[SampleFreq]=8000 [QuantBit]=16 [ChannelCount]=2 [TotalLength]=12000 [TotalSec]=1.500000[s] \n"
              "     ///// execution parameter /////     \n"
              "[SsftSize]=2048 [SsftSec]=0.047[s] [Interval]=256 [RepeatTimes]=12 [NoiseParameter]=0.0005000000 "
              "[ExcutionSize]=3328 [ExcutionSec]=0.416000[s] [FreqrRnage]=[0,6000] [dBRnage]=[-130.0,0.0]");
}

// ------------------------------------------------------------------ memos

TEST_F(TranscriptFile, makesOneMemoPerLabelWithTitleAndItems)
{
    const auto r = Read("1 0.0-2.5 speaker A\n"
                        "first line\n"
                        "second line\n"
                        "2 3.0-5.5 speaker B\n"
                        "other\n");
    ASSERT_TRUE(r.read);
    EXPECT_EQ(r.path, TrnPath());
    EXPECT_EQ(r.log, std::vector<std::string>{TrnPath() + " : trn file read."});
    const CMemoStore& store = r.store;
    ASSERT_EQ(store.Count(), 2);
    ASSERT_TRUE(store.Aligned());
    // The first text line after a label becomes the title, with a blank and the label's body
    // added. Later lines become items unchanged.
    EXPECT_EQ(Texts(store.m_termLists[0]), (std::vector<std::string>{"first line speaker A", "second line"}));
    EXPECT_EQ(Texts(store.m_termLists[1]), std::vector<std::string>{"other speaker B"});

    // Records of the first memo: identifiers by position, the frame of the
    // range, the placements of title and items.
    const CArchMemo& param = store.m_paramMemos[0];
    EXPECT_EQ(param.m_id, 0);
    EXPECT_EQ(param.m_sectionStart, 0);
    EXPECT_EQ(param.m_frameOffset, 0);
    // The section length is the recording's limit, not the label's 110250 samples.
    EXPECT_EQ(param.m_sectionLength, 441000);
    EXPECT_EQ(param.m_freq, 8000);
    EXPECT_EQ(param.m_priority, "");
    // (110250 - 4096 - 0 - 1) / 512 = 207 repetitions.
    EXPECT_EQ(param.m_memoText, memo::TranscriptParamText(Long44k(), 207, 208 * 512));
    const CArchMemo& title = store.m_termLists[0][0];
    EXPECT_EQ(title.m_index, 0);
    EXPECT_FLOAT_EQ(title.m_xRatio, 0.01f);
    EXPECT_FLOAT_EQ(title.m_yRatio, 0.01f);
    // The title sits 100 Hz below the upper frequency 8000, and the first item a tenth of the
    // title's frequency lower: 7900 - 790 = 7110.
    EXPECT_EQ(title.m_freq, 7900);
    const CArchMemo& item = store.m_termLists[0][1];
    EXPECT_EQ(item.m_id, 0);
    EXPECT_EQ(item.m_index, 1);
    EXPECT_FLOAT_EQ(item.m_yRatio, 0.11f);
    EXPECT_EQ(item.m_freq, 7110);
    EXPECT_EQ(store.m_titleSubMemos[1].m_memoText, "▲");
    EXPECT_EQ(store.m_titleSubMemos[1].m_priority, "");
    // Label 2 starts at 3.0 s, which is sample 3 * 44100 = 132300.
    EXPECT_FLOAT_EQ(store.m_titleSubMemos[1].m_xRatio, 132300.0f / 882000.0f);
    EXPECT_EQ(store.m_paramMemos[1].m_id, 1);
    EXPECT_EQ(store.m_termLists[1][0].m_id, 1);
}

TEST_F(TranscriptFile, itemsStepDownAndStopAt500Hz)
{
    std::string text = "1 0-1 b\ntitle\n";
    for (int k = 1; k <= 11; ++k)
        text += "item " + std::to_string(k) + "\n";
    const auto r = Read(text);
    ASSERT_EQ(r.store.Count(), 1);
    const auto& terms = r.store.m_termLists[0];
    // Must be fatal, because the loop below indexes up to 11: one title and eleven items.
    ASSERT_EQ(terms.size(), 12u);
    // trunc(7900 - k * 0.1 * 7900) in doubles: 6 * 0.1 and 7 * 0.1 lie just
    // above 0.6 and 0.7, so those items sit one hertz lower.
    const int expected[] = {7110, 6320, 5530, 4740, 3950, 3159, 2369, 1580, 790, 500, 500};
    for (int k = 1; k <= 11; ++k) {
        EXPECT_EQ(terms[k].m_index, k);
        // Items 10 and 11 would land at 0 and -790 Hz, so both are raised to 500.
        EXPECT_EQ(terms[k].m_freq, expected[k - 1]) << k;
        // The vertical ratio has no such limit: item 10 is at 1.01 and item 11 at 1.11.
        EXPECT_FLOAT_EQ(terms[k].m_yRatio, static_cast<float>(k * 0.1 + 0.01)) << k;
    }
}

TEST_F(TranscriptFile, overviewMarksStepDownAQuarterAndWrap)
{
    std::string text;
    for (int i = 1; i <= 5; ++i)
        text += std::to_string(i) + " " + std::to_string(i) + "-" + std::to_string(i + 1) + " b\n";
    const auto r = Read(text, Long44k(), 100);
    ASSERT_EQ(r.store.Count(), 5);
    // The fifth mark would come to 4 * 0.25 = 1.0. It wraps to 0.1 rather than 0, so it does not
    // return to the first mark's height.
    const float heights[] = {0.0f, 0.25f, 0.5f, 0.75f, 0.1f};
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(r.store.m_titleSubMemos[i].m_yRatio, heights[i]) << i;
}

struct EdgeCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores only.
    const char* name;
    const char* text;
    std::vector<std::vector<std::string>> memos;  // the term texts of each memo
};

// TranscriptFile already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class TranscriptEdges : public TranscriptFile, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(TranscriptEdges, makeTheseMemos)
{
    const auto r = Read(GetParam().text);
    // Every case here counts as read, even the empty file, which simply makes no memos.
    EXPECT_TRUE(r.read);
    std::vector<std::vector<std::string>> memos;
    for (const auto& terms : r.store.m_termLists)
        memos.push_back(Texts(terms));
    EXPECT_EQ(memos, GetParam().memos);
}

// The title of a memo whose label is followed by another label before any text. The label's body
// is not added to it, unlike a title taken from the file.
const char* const kPlaceholder = "not exist label body in trn file.";

// Text before label 1 is dropped, and so is a label with the wrong number. Once a memo is open, a
// line that fails the label tests is ordinary text and can even become the title, so "2 3-2 b"
// gains the body "a". A blank line makes an empty item. The percent sign marks a comment only as
// the very first character, so it has to be tested before the line is trimmed: " %not a comment"
// stays as an item. The lambda at the end names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, TranscriptEdges,
    ::testing::Values(
        EdgeCase{"firstLabelNumberedTwoIsIgnored",
                 "before\n2 0-1 two\nafter two\n1 1-2 one\ntitle\n",
                 {{"title one"}}},
        EdgeCase{"reversedRangeIsAText", "1 0-1 a\ntitle\n2 3-2 b\n",
                 {{"title a", "2 3-2 b"}}},
        EdgeCase{"reversedRangeCanBeTheTitle", "1 0-1 a\n2 3-2 b\n", {{"2 3-2 b a"}}},
        EdgeCase{"emptyLineIsAnEmptyItem", "1 0-1 a\ntitle\none\n\n \t\ntwo\n",
                 {{"title a", "one", "", "", "two"}}},
        EdgeCase{"twoLabelsInARowKeepThePlaceholder", "1 0-1 a\n2 1-2 b\ntitle\n",
                 {{kPlaceholder}, {"title b"}}},
        EdgeCase{"percentLineIsAComment", "%1 0-1 a\n1 0-1 b\n% note\ntitle\n %not a comment\n",
                 {{"title b", "%not a comment"}}},
        EdgeCase{"tabsAndFullWidthBlanks",
                 "1\t0.0-1.0\xE3\x80\x80" "body  text\n\xE3\x80\x80title\t line\n",
                 {{"title line body text"}}},
        EdgeCase{"crLfLineEnds", "1 0-1 a\r\ntitle\r\nitem\r\n", {{"title a", "item"}}},
        EdgeCase{"lastLineWithoutLineFeed", "1 0-1 a\ntitle\n2 1-2 b\nlast title", {{"title a"}, {"last title b"}}},
        EdgeCase{"byteOrderMark", "\xEF\xBB\xBF" "1 0-1 a\ntitle\n", {{"title a"}}},
        EdgeCase{"emptyFile", "", {}}),
    [](const auto& info) { return info.param.name; });

TEST_F(TranscriptFile, shortLabelIsExpandedToTenRepetitions)
{
    // The label covers 0.1 s, 4410 samples, and (4410 - 4096 - 1) / 512 is 0 repetitions. The
    // count is raised to 10, which needs 11 * 512 = 5632 samples.
    const auto r = Read("1 1.0-1.1 short\n");
    ASSERT_EQ(r.store.Count(), 1);
    EXPECT_EQ(r.log, (std::vector<std::string>{"expand range size.", TrnPath() + " : trn file read."}));
    EXPECT_EQ(r.store.m_paramMemos[0].m_memoText, memo::TranscriptParamText(Long44k(), 10, 5632));
    EXPECT_EQ(r.store.m_paramMemos[0].m_sectionStart, 44100);
    EXPECT_EQ(r.store.m_paramMemos[0].m_frameOffset, 0);
}

TEST_F(TranscriptFile, longLabelIsLimitedToTheSection)
{
    // 15 s > 441000 samples: the range ends at s + Lmax.
    const auto r = Read("1 1.0-16.0 long\n");
    ASSERT_EQ(r.store.Count(), 1);
    EXPECT_EQ(r.log, (std::vector<std::string>{"time range limited.", TrnPath() + " : trn file read."}));
    // Integer division gives 436903 / 512 = 853, so the execution size is 854 * 512 = 437248
    // samples, within the section limit.
    const int repeat = (441000 - 4096 - 1) / 512;
    EXPECT_EQ(r.store.m_paramMemos[0].m_memoText, memo::TranscriptParamText(Long44k(), repeat, (repeat + 1) * 512));
}

TEST_F(TranscriptFile, labelNearTheEndMovesTheSectionStartBack)
{
    // Starts 0.5 s before the end of a 20 s recording.
    const auto r = Read("1 19.5-19.9 end\n");
    ASSERT_EQ(r.store.Count(), 1);
    const CArchMemo& param = r.store.m_paramMemos[0];
    // The label starts at sample 19.5 * 44100 = 859950, and a full section from there would run
    // past the end. The section therefore starts at 440999 and the offset makes up the other
    // 418951, so start plus offset is still the label's first sample.
    EXPECT_EQ(param.m_sectionStart, 882000 - 441000 - 1);
    EXPECT_EQ(param.m_frameOffset, 859950 - (882000 - 441000 - 1));
    // The overview mark follows the label's start, not the section start that was moved back.
    EXPECT_FLOAT_EQ(r.store.m_titleSubMemos[0].m_xRatio, 859950.0f / 882000.0f);
}

TEST_F(TranscriptFile, recordingShorterThanTheSectionKeepsTheSectionAtZero)
{
    TranscriptRecording rec = Long44k();
    rec.totalLength = 220500;  // 5 s
    const auto r = Read("1 3.0-4.0 a\n", rec);
    ASSERT_EQ(r.store.Count(), 1);
    // Moving the section back from the end would give 220500 - 441000 - 1, a negative start, so it
    // is held at 0. The offset then carries the whole 3 * 44100 = 132300 samples.
    EXPECT_EQ(r.store.m_paramMemos[0].m_sectionStart, 0);
    EXPECT_EQ(r.store.m_paramMemos[0].m_frameOffset, 132300);
    // The length stays at the limit even though the recording is shorter.
    EXPECT_EQ(r.store.m_paramMemos[0].m_sectionLength, 441000);
}

TEST_F(TranscriptFile, lowRateRecordingGetsTheSmallTransform)
{
    TranscriptRecording rec;
    // The upper frequency is left at its default, which gives the 6000 behind the values below:
    // the title at 6000 - 100 = 5900 and the item at 5900 - 590 = 5310.
    rec.sampleFreq = 16000;
    rec.totalLength = 160000;
    rec.sectionLimit = 441000;
    const auto r = Read("1 1-3 a\ntitle\nitem\n", rec);
    ASSERT_EQ(r.store.Count(), 1);
    // (48000 - 2048 - 16000 - 1) / 256 = 116.
    EXPECT_EQ(r.store.m_paramMemos[0].m_memoText, memo::TranscriptParamText(rec, 116, 117 * 256));
    EXPECT_EQ(r.store.m_termLists[0][0].m_freq, 5900);
    EXPECT_EQ(r.store.m_termLists[0][1].m_freq, 5310);
}

TEST_F(TranscriptFile, labelReachingTheEndStopsTheReadKeepingEarlierMemos)
{
    // 20.0 s is sample 882000 = N: at the end, not inside.
    const auto r = Read("1 0-1 a\ntitle\n2 19.0-20.0  late  one\nnext\n3 1-2 c\n");
    EXPECT_FALSE(r.read);
    // The message quotes the line after normalisation, so the double blanks of the file are gone.
    EXPECT_EQ(r.log, (std::vector<std::string>{"something wrong line : 2 19.0-20.0 late one",
                                               "quit to read " + TrnPath()}));
    // The failing label leaves no memo, and nothing after it is read, not even the valid label 3.
    EXPECT_EQ(Titles(r.store), std::vector<std::string>{"title a"});
}

TEST_F(TranscriptFile, absurdTimesStopWithoutOverflow)
{
    // This many seconds times the sample rate fits no integer type, and converting such a double
    // to an integer is undefined. The end has to be compared with the recording's length before
    // any conversion.
    const auto r = Read("1 0-99999999999999999999999999999999999 a\n");
    EXPECT_FALSE(r.read);
    EXPECT_EQ(r.store.Count(), 0);
    EXPECT_EQ(r.log.front(), "something wrong line : 1 0-99999999999999999999999999999999999 a");
}

TEST_F(TranscriptFile, shiftJisReadsLikeUtf8)
{
    // Brings together a comment, a tab, full-width blanks, an empty line and a last line without
    // line feed, so that each rule is also met in CP932.
    const std::string text = "% コメント\n1\t0.0-1.0　話者Ａ\n最初の行\n\n二番目\n2 1-2 話者Ｂ\n終わり";
    const auto utf8 = Read(text);
    // This overwrites the same talk.trn; the first result is complete by then and no longer needs
    // the file.
    const auto sjis = Read(ToCp932(text));
    ASSERT_TRUE(sjis.read);
    EXPECT_EQ(Titles(sjis.store), (std::vector<std::string>{"最初の行 話者Ａ", "終わり 話者Ｂ"}));
    EXPECT_EQ(Texts(sjis.store.m_termLists[0]), (std::vector<std::string>{"最初の行 話者Ａ", "", "二番目"}));
    // Whole records are compared, so placements, frequencies and identifiers must agree as well as
    // the texts.
    EXPECT_EQ(sjis.store.m_termLists, utf8.store.m_termLists);
    EXPECT_EQ(sjis.store.m_paramMemos, utf8.store.m_paramMemos);
}

TEST_F(TranscriptFile, encodingIsDecidedForTheWholeFile)
{
    // Half-width katakana "ﾃｽ" in CP932 (C3 BD) is also valid UTF-8 (U+00FD);
    // a later line that is not UTF-8 makes the whole file CP932.
    const auto r = Read("1 0-1 a\n\xC3\xBD\n\x83\x65\x83\x58\x83\x67\n");
    ASSERT_EQ(r.store.Count(), 1);
    // Decoding line by line would have turned the second line into U+00FD. The decision has to
    // wait until the last line has been looked at.
    EXPECT_EQ(Texts(r.store.m_termLists[0]), (std::vector<std::string>{"ﾃｽ a", "テスト"}));
}

TEST_F(TranscriptFile, overLongLineIsCutAndTheRestIsRead)
{
    // A line of 3-byte characters, longer than the limit, with the limit
    // falling inside a character.
    std::string lng;
    // Goes beyond twice the limit, so what is left after the cut is itself longer than one limit
    // and must be dropped, not taken up as another line.
    while (lng.size() <= 2 * memo::kTranscriptLineLimit)
        lng += "あ";
    const auto r = Read("1 0-1 a\n" + lng + "\nitem\n");
    ASSERT_TRUE(r.read);
    ASSERT_EQ(r.store.Count(), 1);
    const auto& terms = r.store.m_termLists[0];
    // The title and "item" only: the cut-off rest makes no item of its own.
    ASSERT_EQ(terms.size(), 2u);
    // Integer division rounds down to whole characters: 65536 / 3 * 3 = 65535 bytes, one less than
    // the limit.
    const std::size_t kept = memo::kTranscriptLineLimit / 3 * 3;
    EXPECT_EQ(terms[0].m_memoText, lng.substr(0, kept) + " a");
    EXPECT_EQ(terms[1].m_memoText, "item");
    // Lines are counted from 1, and the warning comes before the closing message. The 65536 is
    // written out here, so it has to change together with kTranscriptLineLimit.
    EXPECT_EQ(r.log.front(), "trn line 2 is longer than 65536 bytes: only its first " + std::to_string(kept) +
                                 " bytes are read.");

    // In CP932 the cut keeps whole two-byte characters too.
    const auto s = Read(ToCp932("1 0-1 a\n" + lng + "\n"));
    ASSERT_EQ(s.store.Count(), 1);
    // The limit counts bytes as they stand in the file, before conversion. The line's 43691
    // characters take 87382 bytes in CP932, of which 65536 are kept: 32768 characters, or 98304
    // bytes once they are UTF-8.
    EXPECT_EQ(s.store.m_termLists[0][0].m_memoText, lng.substr(0, memo::kTranscriptLineLimit / 2 * 3) + " a");
}

TEST_F(TranscriptFile, unreadableFilesAndNamesAreReported)
{
    auto r = memo::ReadTranscriptFor((m_dir / "none.wav").string(), Long44k(), 100);
    EXPECT_FALSE(r.read);
    EXPECT_EQ(r.log, std::vector<std::string>{"trn file read failed."});

    // A directory under the transcript's name exists but cannot be read as a file. It must end in
    // the same message as a missing file, even where opening it succeeds and only reading fails.
    fs::create_directory(m_dir / "dir.trn");
    r = memo::ReadTranscriptFor((m_dir / "dir.wav").string(), Long44k(), 100);
    EXPECT_EQ(r.log, std::vector<std::string>{"trn file read failed."});

    // Without a .wav ending no transcript path can be derived, so the message differs and the path
    // stays empty.
    r = memo::ReadTranscriptFor((m_dir / "talk.mp3").string(), Long44k(), 100);
    EXPECT_EQ(r.log, std::vector<std::string>{std::string(memo::kMsgNoWavExtension)});
    EXPECT_TRUE(r.path.empty());
}

TEST(TheBundledTranscript, importsOneMemoPerSentenceOfTheSample)
{
    // The macro must expand to a string literal, since it is joined with the path beside it at
    // compile time.
    const std::string wav = LARKSPAN_SOURCE_DIR "/samples/talk.wav";
    CWavPara wave;
    ASSERT_EQ(wave.ReadWave(wav), 0);
    // Has to come before RecordingOf, which passes the 8000 set here on to the parameter records
    // checked below.
    ASSERT_EQ(wave.SetDisplayRange(100, 8000, -20.0, -90.0), 0);
    const auto r = memo::ReadTranscriptFor(wav, memo::RecordingOf(wave), 100);
    ASSERT_TRUE(r.read);
    EXPECT_EQ(r.log.size(), 1u);  // nothing expanded, limited or stopped
    // Fatal, because the last check reads the memo at position 6.
    ASSERT_EQ(r.store.Count(), 7);
    // Each parameter record keeps the upper frequency the window shows.
    for (const CArchMemo& param : r.store.m_paramMemos)
        EXPECT_EQ(param.m_freq, 8000);
    EXPECT_EQ(r.store.m_termLists[0][0].m_memoText, "Welcome to the show for people learning English. (narrator)");
    EXPECT_EQ(r.store.m_termLists[6][0].m_memoText, "Thank you for listening, and see you next time. (narrator)");
}

TEST(ATranscriptPath, replacesTheLastWavInAnyCase)
{
    EXPECT_EQ(memo::TranscriptPathFor("/a/talk.wav"), "/a/talk.trn");
    EXPECT_EQ(memo::TranscriptPathFor("/a/TALK.WAV"), "/a/TALK.trn");
    // Only the final ending is replaced; the same letters in a directory name or earlier in the
    // file name stay.
    EXPECT_EQ(memo::TranscriptPathFor("/a.wav/x.wav.wav"), "/a.wav/x.wav.trn");
    EXPECT_EQ(memo::TranscriptPathFor("/a/talk.mp3"), std::nullopt);
}

}  // namespace
