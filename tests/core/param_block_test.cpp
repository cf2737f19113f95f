// The parameter block: writing it in the grammar, reading keys and
// numbers back, and the confirm checks with their messages.
#include "wave/ParamBlock.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

using namespace paramblock;

namespace {

// A 44100 Hz mono recording of 10 s right after loading.
ParamValues LoadedTenSeconds()
{
    // The values agree with one another and with kLoadedBlock, so a change to one of them has to
    // be carried through the derived counts here, the expected text and the tests that search that
    // text.
    ParamValues v;
    v.sampleFreq = 44100;
    v.quantBit = 16;
    v.channelCount = 1;
    v.totalLength = 441000;
    v.fine = false;
    v.ssftSize = 4096;
    v.interval = 512;
    // Integer division drops the partial frame: (441000 - 4096 - 1) / 512 = 436903 / 512 = 853.
    v.repeatTimes = (441000 - 4096 - 1) / 512;
    v.noiseParameter = 0.0005f;
    // The first frame covers 4096 samples and each of the other 852 adds one interval: 4096 + 512
    // * 852 = 440320, which stays inside the 441000 samples of the recording.
    v.executionSize = 4096 + 512 * (v.repeatTimes - 1);
    v.freqLow = 0;
    v.freqHigh = 8000;
    v.dBLow = -160.0;
    v.dBHigh = 0.0;
    return v;
}

const std::string kLoadedBlock =
    "    ///// wave file parameter /////     \n"
    "[SampleFreq]=44100 [QuantBit]=16 [ChannelCount]=1 [TotalLength]=441000 [TotalSec]=10.000[s] \n"
    "     ///// execution parameter /////     \n"
    "[SenseMode(normal or fine)]= normal \n"
    "[SsftSize]=4096 [SsftSec]=0.093[s] [Interval]=512 [RepeatTimes]=853 [NoiseParameter]=0.0005000000 "
    "[ExcutionSize]=440320 [ExcutionSec]=9.985[s] [FreqrRnage]=[0,8000] [dBRnage]=[-160.0,0.0] ";

// ------------------------------------------------------------ writing

TEST(AParameterBlock, afterLoadingIsTheFiveLinesOfThePart)
{
    const ParamValues v = LoadedTenSeconds();
    EXPECT_EQ(v.repeatTimes, 853);
    EXPECT_EQ(v.executionSize, 440320);
    EXPECT_EQ(FormatBlock(v), kLoadedBlock);
    // The three pieces joined must equal the whole block, because the confirm rewrite puts the
    // text together from them, with another noise format in the middle.
    EXPECT_EQ(FormatHead(v) + FormatUpToNoise(v, NoiseFormat::Show) + FormatTail(v), kLoadedBlock);
    // Counting starts at 1 since the last line has no line break: four breaks make five lines.
    size_t lines = 1;
    for (char c : kLoadedBlock)
        lines += c == '\n';
    EXPECT_EQ(lines, 5u);
}

TEST(AParameterBlock, piecesEndWhereTheConfirmRewriteSplitsThem)
{
    const ParamValues v = LoadedTenSeconds();
    const std::string head = FormatHead(v);
    // 37 is the length of the expected line with its line break. The head must be at least that
    // long, otherwise the subtraction wraps around and substr throws.
    EXPECT_EQ(head.substr(head.size() - 37), "[SenseMode(normal or fine)]= normal \n");
    const std::string upTo = FormatUpToNoise(v, NoiseFormat::Confirm);
    EXPECT_EQ(upTo,
              "[SsftSize]=4096 [SsftSec]=0.093[s] [Interval]=512 [RepeatTimes]=853 "
              "[NoiseParameter]=0.000500000023748726 ");
    EXPECT_EQ(FormatTail(v),
              "[ExcutionSize]=440320 [ExcutionSec]=9.985[s] [FreqrRnage]=[0,8000] [dBRnage]=[-160.0,0.0] ");
}

TEST(AParameterBlock, fineModeWritesTheFineLine)
{
    ParamValues v = LoadedTenSeconds();
    v.fine = true;
    // The line break at the front of the searched text proves that the sense mode starts a line of
    // its own.
    EXPECT_NE(FormatHead(v).find("\n[SenseMode(normal or fine)]= fine \n"), std::string::npos);
}

TEST(ANoiseValue, isWrittenInBothFormats)
{
    struct Row {
        float noise;
        NoiseFormat format;
        const char* expected;
    };
    // Show writes ten decimals and Confirm eighteen. The longer form exposes the rounding error of
    // the float: 0.0005f is really 0.000500000023748726, while 0.5f is exact and ends in zeros.
    const Row rows[] = {
        {0.0005f, NoiseFormat::Show, "0.0005000000"},
        {0.0005f, NoiseFormat::Confirm, "0.000500000023748726"},
        {0.00001f, NoiseFormat::Show, "0.0000100000"},
        {0.5f, NoiseFormat::Confirm, "0.500000000000000000"},
        {0.0f, NoiseFormat::Show, "0.0000000000"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(FormatNoise(r.noise, r.format), r.expected) << r.expected;
    // The reference: the float widened to long double, printed by printf.
    char ref[64];
    // The width of 20 is just filled by "0." and 18 decimals, so the reference has no leading
    // blanks to account for.
    std::snprintf(ref, sizeof ref, "%20.18Lf", static_cast<long double>(0.0005f));
    EXPECT_EQ(FormatNoise(0.0005f, NoiseFormat::Confirm), ref);
}

TEST(APositionText, showsTheSampleAndItsTime)
{
    EXPECT_EQ(FormatPositionText(0, 44100), " 0 - 0.000[s] ");
    EXPECT_EQ(FormatPositionText(441000 + 22050, 44100), " 463050 - 10.500[s] ");
    // The time is rounded, not cut off: 52919999 / 44100 = 1199.99998 shows as 1200.000.
    EXPECT_EQ(FormatPositionText(52919999, 44100), " 52919999 - 1200.000[s] ");
    // A rate of 0 gives a time of zero instead of a division by zero.
    EXPECT_EQ(FormatPositionText(100, 0), " 100 - 0.000[s] ");
}

// A header whose rate field reads as negative still shows the seconds the
// division gives, with their sign; only a rate of 0 has none.
TEST(AParameterBlock, keepsTheSignOfSecondsForANegativeRate)
{
    ParamValues v = LoadedTenSeconds();
    // 30000 / -2147483648 is about -0.000014. It rounds to zero at three decimals but keeps its
    // minus sign, hence the expected -0.000.
    v.sampleFreq = INT32_MIN;  // the rate field 0x80000000
    v.totalLength = 30000;
    EXPECT_NE(FormatHead(v).find("[TotalSec]=-0.000[s] "), std::string::npos) << FormatHead(v);
    v.sampleFreq = -1;
    EXPECT_NE(FormatHead(v).find("[TotalSec]=-30000.000[s] "), std::string::npos) << FormatHead(v);
    // The transform size is still 4096, so dividing by the rate of -1 gives -4096 seconds.
    EXPECT_NE(FormatUpToNoise(v, NoiseFormat::Show).find("[SsftSec]=-4096.000[s] "), std::string::npos);
    EXPECT_EQ(FormatPositionText(100, -1), " 100 - -100.000[s] ");
    v.sampleFreq = 0;
    EXPECT_NE(FormatHead(v).find("[TotalSec]=0.000[s] "), std::string::npos) << FormatHead(v);
}

TEST(AParameterBlock, isWrittenWithADecimalPointUnderAnyLocale)
{
    const char* tried[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8"};
    // Called with a null pointer, setlocale only reports the current locale. The result is copied
    // into a string because later setlocale calls may overwrite the storage it points to.
    const std::string old = std::setlocale(LC_NUMERIC, nullptr);
    bool commaLocale = false;
    // Trying a name also switches to it, so on leaving the loop early the comma locale is active
    // for the checks below. Names that are not installed return null and change nothing.
    for (const char* name : tried)
        if (std::setlocale(LC_NUMERIC, name) && std::localeconv()->decimal_point[0] == ',') {
            commaLocale = true;
            break;
        }
    EXPECT_EQ(FormatBlock(LoadedTenSeconds()), kLoadedBlock);
    // Reading has to ignore the locale as well: with a comma as decimal sign, a locale-dependent
    // parser would stop at the point in 0.0005000000.
    EXPECT_TRUE(CheckBlock(kLoadedBlock).ok());
    // The locale belongs to the whole process, so it is put back before the skip, which returns
    // from the test. The checks above are EXPECTs, which don't return early, so this line is
    // reached even when they fail.
    std::setlocale(LC_NUMERIC, old.c_str());
    if (!commaLocale)
        GTEST_SKIP() << "no locale with a decimal comma installed; checked under the C locale only";
}

// ------------------------------------------------------------ reading

TEST(AKeyLookup, takesTheFirstOccurrenceUpToTheNextBracket)
{
    EXPECT_EQ(FindValue(kLoadedBlock, kKeySsftSize), "4096");
    // Blanks and line breaks at the end of a value are stripped, but the leading blank stays. The
    // sense mode depends on that position, as its own test shows.
    EXPECT_EQ(FindValue(kLoadedBlock, kKeySenseMode), " normal");
    EXPECT_EQ(FindValue(kLoadedBlock, kKeyNoiseParameter), "0.0005000000");
    EXPECT_EQ(FindValue("[Interval]=1 [Interval]=2", kKeyInterval), "1");
    EXPECT_EQ(FindValue("[Interval]=  7 \t\n", kKeyInterval), "  7");
    // A key with nothing behind it gives an empty value, which is distinct from the missing value
    // of an absent key.
    EXPECT_EQ(FindValue("[Interval]=", kKeyInterval), "");
    EXPECT_FALSE(FindValue("[interval]=5", kKeyInterval).has_value());  // case-sensitive
}

TEST(ARangeLookup, splitsLowerAndUpper)
{
    struct Row {
        const char* text;
        // Each side is optional by itself, so an unreadable bound can be told from an empty one.
        // The outer optional returned by FindRange only says whether the key was found.
        std::optional<std::string_view> lower, upper;
    };
    // Without the opening bracket or the comma neither side is found. Without the closing bracket
    // the lower side still is, since the comma ends it. "[,]" gives two empty sides, which are
    // left for the number parser to refuse.
    const Row rows[] = {
        {"[FreqrRnage]=[0,8000] ", "0", "8000"},
        {"[FreqrRnage]= [ 10 , 20 ] x", " 10", " 20"},
        {"[FreqrRnage]=[0 8000] ", std::nullopt, std::nullopt},
        {"[FreqrRnage]=0,8000] ", std::nullopt, std::nullopt},
        {"[FreqrRnage]=[0,8000", "0", std::nullopt},
        {"[FreqrRnage]=[,] ", "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        const auto range = FindRange(r.text, kKeyFreqRange);
        // An ASSERT, because the lines below dereference the optional.
        ASSERT_TRUE(range.has_value());
        EXPECT_EQ(range->lower, r.lower);
        EXPECT_EQ(range->upper, r.upper);
    }
    EXPECT_FALSE(FindRange("[dBRnage]=[0,1]", kKeyFreqRange).has_value());
}

TEST(AWholeNumber, mustBeACompleteDecimalIntegerIn32Bits)
{
    struct Row {
        const char* text;
        std::optional<int32_t> expected;
    };
    // Leading blanks and tabs and a single sign are accepted, and the rest must be digits up to
    // the end of the text. The rows around 2147483647 and -2147483648 pin both ends of the range:
    // one step further is refused, not wrapped or clamped.
    const Row rows[] = {
        {"4096", 4096},
        {"  4096", 4096},
        {"\t-12", -12},
        {"+7", 7},
        {"0", 0},
        {"-0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"4096abc", std::nullopt},
        {"40 96", std::nullopt},
        {"12.0", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ParseWhole(r.text), r.expected) << '"' << r.text << '"';
}

TEST(ARealNumber, mustBeACompleteDecimalNumber)
{
    struct Row {
        const char* text;
        std::optional<double> expected;
    };
    // Stricter than strtod, which would take nan, inf and hexadecimal floats and would stop
    // quietly at trailing characters. An exponent needs digits, a lone point is no number, and
    // 1e400 is refused because it exceeds the range of a double.
    const Row rows[] = {
        {"0.0005", 0.0005},
        {"  -160.0", -160.0},
        {"+5", 5.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"1e-4", 1e-4},
        {"-2.5E+2", -250.0},
        {"0.000500000023748726", 0.000500000023748726},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"-infinity", std::nullopt},
        {"0x1p-3", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {".", std::nullopt},
        {"", std::nullopt},
        {"1.5x", std::nullopt},
        {"1,5", std::nullopt},
        {"1e400", std::nullopt},
        {"--1", std::nullopt},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ParseReal(r.text), r.expected) << '"' << r.text << '"';
}

TEST(ASenseMode, beginsAtTheValuesSecondCharacter)
{
    struct Row {
        const char* text;
        SenseMode expected;
    };
    // The first character is skipped without being looked at and the word is matched as a prefix
    // from the second. So "xnormal" and " finely" are accepted, while "normal" is compared as
    // "ormal" and two blanks leave " normal", both invalid. A missing key is a result of its own,
    // since CheckBlock accepts it.
    const Row rows[] = {
        {"[SenseMode(normal or fine)]= normal \n[SsftSize]=1", SenseMode::Normal},
        {"[SenseMode(normal or fine)]= fine \n[SsftSize]=1", SenseMode::Fine},
        {"[SenseMode(normal or fine)]=normal \n", SenseMode::Invalid},
        {"[SenseMode(normal or fine)]=fine", SenseMode::Invalid},
        {"[SenseMode(normal or fine)]=  normal", SenseMode::Invalid},
        {"[SenseMode(normal or fine)]= Normal", SenseMode::Invalid},
        {"[SenseMode(normal or fine)]=xnormal", SenseMode::Normal},
        {"[SenseMode(normal or fine)]= finely", SenseMode::Fine},
        {"[SenseMode(normal or fine)]=", SenseMode::Invalid},
        {"[SsftSize]=4096", SenseMode::Missing},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ReadSenseMode(r.text), r.expected) << r.text;
}

// ------------------------------------------------------------ confirm checks

struct CheckRow {
    // Also becomes the name of the generated test, so it must be unique in the table and made of
    // letters and digits.
    const char* name;
    const char* from;  // first occurrence in the loaded block ...
    const char* to;    // ... replaced by this
    ParamError expected;
};

// For the size, Size1 means missing or unreadable and Size2 a number that is not allowed.
// 4294971392 is 2^32 + 4096, which would pass as 4096 if it were cut to 32 bits. The noise 1e39
// fits a double but not a float, whose limit is about 3.4e38. When a range is missing altogether,
// the error names its lower bound, as that one is checked first.
const CheckRow kCheckRows[] = {
    {"unchanged", "", "", ParamError::None},
    {"normalWithoutLeadingBlank", "= normal ", "=normal ", ParamError::Sense},
    {"senseModeUnknown", "= normal ", "= coarse ", ParamError::Sense},
    {"sizeNotPowerOfTwo", "[SsftSize]=4096", "[SsftSize]=3000", ParamError::Size2},
    {"sizeTooSmall", "[SsftSize]=4096", "[SsftSize]=128", ParamError::Size2},
    {"sizeTooLarge", "[SsftSize]=4096", "[SsftSize]=65536", ParamError::Size2},
    {"sizeZero", "[SsftSize]=4096", "[SsftSize]=0", ParamError::Size2},
    {"sizeUnreadable", "[SsftSize]=4096", "[SsftSize]=4k", ParamError::Size1},
    {"sizeEmpty", "[SsftSize]=4096", "[SsftSize]=", ParamError::Size1},
    {"sizeOverflow", "[SsftSize]=4096", "[SsftSize]=4294971392", ParamError::Size1},
    {"sizeMissing", "[SsftSize]=4096 ", "", ParamError::Size1},
    {"intervalZero", "[Interval]=512", "[Interval]=0", ParamError::Interval},
    {"intervalNegative", "[Interval]=512", "[Interval]=-512", ParamError::Interval},
    {"intervalTrailingJunk", "[Interval]=512", "[Interval]=512abc", ParamError::Interval},
    {"intervalReal", "[Interval]=512", "[Interval]=512.0", ParamError::Interval},
    {"intervalMissing", "[Interval]=512 ", "", ParamError::Interval},
    {"repeatZero", "[RepeatTimes]=853", "[RepeatTimes]=0", ParamError::Repeat},
    {"repeatNegative", "[RepeatTimes]=853", "[RepeatTimes]=-1", ParamError::Repeat},
    {"repeatUnreadable", "[RepeatTimes]=853", "[RepeatTimes]=many", ParamError::Repeat},
    {"repeatMissing", "[RepeatTimes]=853 ", "", ParamError::Repeat},
    {"noiseUnreadable", "=0.0005000000", "=0.0005x", ParamError::Noise},
    {"noiseNan", "=0.0005000000", "=nan", ParamError::Noise},
    {"noiseInf", "=0.0005000000", "=inf", ParamError::Noise},
    {"noiseBeyondFloat", "=0.0005000000", "=1e39", ParamError::Noise},
    {"noiseMissing", "[NoiseParameter]=0.0005000000 ", "", ParamError::Noise},
    {"freqLowUnreadable", "=[0,8000]", "=[low,8000]", ParamError::FreqLow},
    {"freqLowNoComma", "=[0,8000]", "=[0 8000]", ParamError::FreqLow},
    {"freqHighUnreadable", "=[0,8000]", "=[0,8k]", ParamError::FreqHigh},
    {"freqHighReal", "=[0,8000]", "=[0,8000.5]", ParamError::FreqHigh},
    {"freqMissing", "[FreqrRnage]=[0,8000] ", "", ParamError::FreqLow},
    {"dbLowUnreadable", "=[-160.0,0.0]", "=[minus,0.0]", ParamError::DbLow},
    {"dbHighUnreadable", "=[-160.0,0.0]", "=[-160.0,zero]", ParamError::DbHigh},
    {"dbHighNan", "=[-160.0,0.0]", "=[-160.0,nan]", ParamError::DbHigh},
    {"dbMissing", "[dBRnage]=[-160.0,0.0] ", "", ParamError::DbLow},
    {"firstErrorWins", "[SsftSize]=4096 [SsftSec]=0.093[s] [Interval]=512",
     "[SsftSize]=4k [SsftSec]=0.093[s] [Interval]=0", ParamError::Size1},
    {"nonEditableKeysIgnored", "[TotalLength]=441000", "[TotalLength]=garbage", ParamError::None},
};

std::string Edited(const CheckRow& row)
{
    std::string text = kLoadedBlock;
    // An empty search text marks the row that checks the block unedited.
    if (*row.from) {
        const size_t at = text.find(row.from);
        // Fails the row when its search text no longer occurs in the block. Otherwise the check
        // would run on an unedited block and the cause would be hard to see.
        EXPECT_NE(at, std::string::npos) << row.name;
        // The EXPECT above does not stop the function, and replace would throw for a position of
        // npos.
        if (at != std::string::npos)
            text.replace(at, std::string(row.from).size(), row.to);
    }
    return text;
}

// The table rows run as the suite Rows/AConfirmCheck, apart from the plain TESTs that share the
// name AConfirmCheck, so a test filter has to name the one that is wanted.
class AConfirmCheck : public ::testing::TestWithParam<CheckRow> {};

TEST_P(AConfirmCheck, stopsAtTheExpectedError)
{
    const CheckRow& row = GetParam();
    const CheckResult r = CheckBlock(Edited(row));
    EXPECT_EQ(r.error, row.expected);
    // Notes are written only for a missing sense mode key, and every row keeps that key, even
    // those that spoil its value.
    EXPECT_TRUE(r.notes.empty());
    EXPECT_EQ(r.ok(), row.expected == ParamError::None);
}

INSTANTIATE_TEST_SUITE_P(Rows, AConfirmCheck, ::testing::ValuesIn(kCheckRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AConfirmCheck, readsTheLoadedBlockBack)
{
    const CheckResult r = CheckBlock(kLoadedBlock);
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r.values.fine);
    EXPECT_EQ(r.values.ssftSize, 4096);
    EXPECT_EQ(r.values.interval, 512);
    EXPECT_EQ(r.values.repeatTimes, 853);
    // Exact comparison works because the ten decimals written for 0.0005f read back to the same
    // float.
    EXPECT_EQ(r.values.noiseParameter, 0.0005f);
    EXPECT_EQ(r.values.freqLow, 0);
    EXPECT_EQ(r.values.freqHigh, 8000);
    EXPECT_EQ(r.values.dBLow, -160.0);
    EXPECT_EQ(r.values.dBHigh, 0.0);
}

TEST(AConfirmCheck, switchesToFineOnTheFineValue)
{
    std::string text = kLoadedBlock;
    // 9 is the length of "= normal " with both blanks.
    text.replace(text.find("= normal "), 9, "= fine ");
    const CheckResult r = CheckBlock(text);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.values.fine);
}

TEST(AConfirmCheck, takesABlockWithoutSenseModeAsNormalWithTwoLogLines)
{
    std::string text = kLoadedBlock;
    const std::string line = "[SenseMode(normal or fine)]= normal \n";
    // The line break goes too, so the size line directly follows the execution heading.
    text.erase(text.find(line), line.size());
    const CheckResult r = CheckBlock(text);
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r.values.fine);
    const std::vector<std::string> expected = {"not exist [SenseMode(normal or fine)].",
                                               "it seems old version parameter list. normal sense mode asume"};
    EXPECT_EQ(r.notes, expected);

    // The notes come first even when a later check fails.
    text.replace(text.find("[SsftSize]=4096"), 15, "[SsftSize]=3000");
    const CheckResult bad = CheckBlock(text);
    EXPECT_EQ(bad.error, ParamError::Size2);
    EXPECT_EQ(bad.notes, expected);
}

TEST(AConfirmCheck, acceptsEveryValidTransformSize)
{
    // The powers of two from 2^8 to 2^15.
    for (int32_t f : {256, 512, 1024, 2048, 4096, 8192, 16384, 32768}) {
        std::string text = kLoadedBlock;
        text.replace(text.find("[SsftSize]=4096"), 15, "[SsftSize]=" + std::to_string(f));
        const CheckResult r = CheckBlock(text);
        ASSERT_TRUE(r.ok()) << f;
        EXPECT_EQ(r.values.ssftSize, f);
    }
    // Neighbours of the limits, a multiple of 256 that is no power of two (768), and values that
    // fail on range or sign alone: 1 and 65536 are powers of two outside the limits.
    for (int32_t f : {255, 257, 511, 768, 3000, 65536, -4096, 1})
        EXPECT_FALSE(IsValidSsftSize(f)) << f;
}

TEST(AConfirmCheck, readsEditedValuesWithBlanksAndLineBreaks)
{
    // Only the editable keys are present, which shows that the headings, the recording line and
    // the execution size are not needed for a successful check. Blanks, tabs and line breaks may
    // surround the numbers, but the sense mode still has exactly one character before its word.
    const std::string text =
        "[SenseMode(normal or fine)]= fine\n[SsftSize]= 2048 \n[Interval]=\t256\n[RepeatTimes]=+20\n"
        "[NoiseParameter]= 1e-4 \n[FreqrRnage]=[ 100 ,30000 ]\n[dBRnage]=[-100 , 5.0]";
    const CheckResult r = CheckBlock(text);
    ASSERT_TRUE(r.ok()) << static_cast<int>(r.error);
    EXPECT_TRUE(r.values.fine);
    EXPECT_EQ(r.values.ssftSize, 2048);
    EXPECT_EQ(r.values.interval, 256);
    EXPECT_EQ(r.values.repeatTimes, 20);
    EXPECT_EQ(r.values.noiseParameter, 1e-4f);
    EXPECT_EQ(r.values.freqLow, 100);
    EXPECT_EQ(r.values.freqHigh, 30000);
    EXPECT_EQ(r.values.dBLow, -100.0);
    EXPECT_EQ(r.values.dBHigh, 5.0);
}

TEST(AConfirmRewrite, writesTheNoiseBackWith18DecimalsAndReadsItAgain)
{
    ParamValues v = LoadedTenSeconds();
    // Eighteen decimals leave 15 significant digits for a value near 0.0005. Nine are enough to
    // restore any float, so repeated rewriting does not let the noise drift.
    const std::string rewritten = FormatHead(v) + FormatUpToNoise(v, NoiseFormat::Confirm) + FormatTail(v);
    EXPECT_NE(rewritten.find("[NoiseParameter]=0.000500000023748726 [ExcutionSize]="), std::string::npos);
    const CheckResult r = CheckBlock(rewritten);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.values.noiseParameter, 0.0005f);  // unchanged in single precision
}

TEST(AnError, hasTheMessagesOfTheTable)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(ErrorMessages(ParamError::None), V{});
    EXPECT_EQ(ErrorMessages(ParamError::Sense), V{"[SenseMode]に誤りがあるようです。パラメータを戻します。"});
    EXPECT_EQ(ErrorMessages(ParamError::Size1), V{"[Ssftsize]に誤りがあるようです。パラメータを戻します。"});
    // The outer parentheses keep the macro from taking the comma between the two strings as the
    // end of its argument. This is the one error here with two messages, and their order counts.
    EXPECT_EQ(ErrorMessages(ParamError::Size2),
              (V{"[Ssftsize]に誤りがあるようです。[Ssftsize]は 256 512 1024 2048 4096 ",
                 " 8192 16384 32768 のいずれかにしてください。パラメータを戻します。"}));
    EXPECT_EQ(ErrorMessages(ParamError::Interval), V{"[Interval]に誤りがあるようです。パラメータを戻します。"});
    EXPECT_EQ(ErrorMessages(ParamError::Repeat), V{"[RepeatTimes]に誤りがあるようです。パラメータを戻します。"});
    EXPECT_EQ(ErrorMessages(ParamError::Noise), V{"[NoiseParameter]に誤りがあるようです。パラメータを戻します。"});
    EXPECT_EQ(ErrorMessages(ParamError::FreqLow), V{"[FreqrRnage]の下限値に誤りがあるようです。パラメータを戻します。"});
    EXPECT_EQ(ErrorMessages(ParamError::FreqHigh), V{"[FreqrRnage]の上限値に誤りがあるようです。パラメータを戻します。"});
    EXPECT_EQ(ErrorMessages(ParamError::DbLow), V{"[dBRnage]の下限値に誤りがあるようです。パラメータを戻します。"});
    EXPECT_EQ(ErrorMessages(ParamError::DbHigh), V{"[dBRnage]の上限値に誤りがあるようです。パラメータを戻します。"});
    EXPECT_EQ(ErrorMessages(ParamError::Range), V{"[FreqrRnage]か[dBRnage]に不整合がありました。パラメータを戻します。"});
    EXPECT_EQ(ErrorMessages(ParamError::Span), V{"[ExcutionSize]が所定のサイズを超えました。パラメータを戻します。"});
}

TEST(ARoundTrip, ofWrittenValuesGivesTheSameValues)
{
    ParamValues v = LoadedTenSeconds();
    v.fine = true;
    v.ssftSize = 1024;
    v.interval = 100;
    // The execution size keeps its loaded 440320, although these values would give 1024 + 100 * 41
    // = 5124. The check is still expected to succeed, so it does not compare that field with the
    // others.
    v.repeatTimes = 42;
    v.noiseParameter = 0.00123f;
    v.freqLow = 50;
    v.freqHigh = 5000;
    // Bounds with one decimal, since the block writes no more than that; halves are also exact in
    // binary, so they can be compared directly.
    v.dBLow = -90.5;
    v.dBHigh = -3.5;
    // Even the short format restores this noise: ten decimals shift it by at most 0.5e-10, less
    // than half the distance of about 1.16e-10 between floats near 0.00123.
    for (NoiseFormat format : {NoiseFormat::Show, NoiseFormat::Confirm}) {
        const CheckResult r = CheckBlock(FormatBlock(v, format));
        ASSERT_TRUE(r.ok());
        EXPECT_TRUE(r.values.fine);
        EXPECT_EQ(r.values.ssftSize, 1024);
        EXPECT_EQ(r.values.interval, 100);
        EXPECT_EQ(r.values.repeatTimes, 42);
        EXPECT_EQ(r.values.noiseParameter, 0.00123f);
        EXPECT_EQ(r.values.freqLow, 50);
        EXPECT_EQ(r.values.freqHigh, 5000);
        EXPECT_EQ(r.values.dBLow, -90.5);
        EXPECT_EQ(r.values.dBHigh, -3.5);
    }
}

}  // namespace
