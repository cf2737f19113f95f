// Arithmetic of playback and navigation: the play mark, seek times, page
// periods, steps, jumps, pages, the slider and the range image.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "playback/PlaybackMath.h"

using namespace playback;

namespace {

TEST(PlayRate, playsFrom16000Hz)
{
    EXPECT_TRUE(RateAllowsPlay(16000));
    EXPECT_FALSE(RateAllowsPlay(15999));
    EXPECT_TRUE(RateAllowsPlay(44100));
    EXPECT_FALSE(RateAllowsPlay(0));
}

struct MarkCase {
    const char* name;
    int32_t start, length, rate, speed;
    int32_t remaining, step, ticks;
};

class PlayMarkTable : public ::testing::TestWithParam<MarkCase> {};

// The mark starts with the whole milliseconds the range sounds at its speed,
// moves step samples of the recording per tick and runs ceil(remaining /
// 100) ticks (at least one).  Tick k stands for k * 100 ms of sound, in which
// the speed plays k * rate * speed / 1000 samples of the recording: the mark
// never runs ahead of the sound, and its last tick comes when the sound ends.
TEST_P(PlayMarkTable, startsRunsAndStops)
{
    const MarkCase& c = GetParam();
    PlayMark mark = StartMark(c.start, c.length, c.rate, c.speed);
    EXPECT_EQ(mark.remaining, c.remaining);
    EXPECT_EQ(mark.position, c.start);
    EXPECT_EQ(mark.step, c.step);

    const int32_t end = c.start + c.length;
    int ticks = 0;
    int32_t expected = c.start;
    for (;;) {
        ++ticks;
        expected += c.step;
        const MarkTick tick = AdvanceMark(mark, end);
        EXPECT_EQ(tick.position, expected);
        EXPECT_EQ(tick.draw, expected < end);
        EXPECT_LE(int64_t{tick.position} - c.start, int64_t{ticks} * c.rate * c.speed / 1000);
        if (tick.finished)
            break;
        ASSERT_LT(ticks, 10000);
    }
    EXPECT_EQ(ticks, c.ticks);
    EXPECT_EQ(mark.remaining, 0);
    EXPECT_EQ(mark.position, 0);
    EXPECT_EQ(mark.step, 0);
}

const MarkCase kMarkCases[] = {
    // 1000 ms: 11 parts, 10 ticks; the mark never reaches the end.
    {"oneSecond", 0, 44100, 44100, 100, 1000, 4009, 10},
    {"rangeInsideFrame", 500, 8192, 44100, 100, 185, 4096, 2},
    // 1001 ms needs an eleventh tick.
    {"justOverOneSecond", 0, 16016, 16000, 100, 1001, 1456, 11},
    // Shorter than a millisecond: one tick that runs to the end at once.
    {"tiny", 3, 10, 16000, 100, 0, 10, 1},
    {"twoSamplesShortOfATick", 0, 1599, 16000, 100, 99, 1599, 1},
    // Half speed: the second of recording sounds for 2000 ms, twenty ticks
    // of 2100 samples (a tenth of a second of sound is 2205 samples).
    {"oneSecondAtHalfSpeed", 0, 44100, 44100, 50, 2000, 2100, 20},
    {"rangeInsideFrameAtHalfSpeed", 500, 8192, 44100, 50, 371, 2048, 4},
    // 1.5 times: 666 ms, seven ticks of 6300 samples (6615 in 100 ms).
    {"oneSecondAtOneAndAHalf", 0, 44100, 44100, 150, 666, 6300, 7},
    {"threeQuarterSpeed", 1000, 16000, 16000, 75, 1333, 1142, 14},
};
INSTANTIATE_TEST_SUITE_P(Cases, PlayMarkTable, ::testing::ValuesIn(kMarkCases),
                         [](const auto& info) { return info.param.name; });

TEST(PlayMark, isZeroForAnEmptyRange)
{
    const PlayMark mark = StartMark(10, 0, 44100);
    EXPECT_EQ(mark.remaining, 0);
    EXPECT_EQ(mark.step, 0);
}

TEST(PlayMark, largeRangesDoNotOverflow)
{
    const PlayMark mark = StartMark(0, std::numeric_limits<int32_t>::max(), 16000);
    EXPECT_EQ(mark.remaining, 134217727);
    EXPECT_GT(mark.step, 0);
}

TEST(LiveSpectrum, needsTheWholeSliceBeforeTheRangeEnd)
{
    EXPECT_TRUE(LiveSpectrumFits(0, 4097, 4096));
    EXPECT_FALSE(LiveSpectrumFits(1, 4097, 4096));
    EXPECT_FALSE(LiveSpectrumFits(0, 4096, 4096));
    // Only up to 4096 samples.
    EXPECT_FALSE(LiveSpectrumFits(0, 100000, 8192));
    EXPECT_TRUE(LiveSpectrumFits(0, 100000, 256));
    EXPECT_FALSE(LiveSpectrumFits(-1, 100000, 256));
}

struct SeekCase {
    const char* name;
    uint32_t start, rate;
    int hours, minutes, seconds, ticks;
    uint64_t frame;  // where the stream begins
};

class SeekTable : public ::testing::TestWithParam<SeekCase> {};

TEST_P(SeekTable, splitsTheSectionStart)
{
    const SeekCase& c = GetParam();
    const SoundTime t = SectionStartTime(c.start, c.rate);
    EXPECT_EQ(t.hours, c.hours);
    EXPECT_EQ(t.minutes, c.minutes);
    EXPECT_EQ(t.seconds, c.seconds);
    EXPECT_EQ(t.ticks, c.ticks);
    EXPECT_EQ(TimeToFrame(t, c.rate), c.frame);
}

const SeekCase kSeekCases[] = {
    {"start", 0, 44100, 0, 0, 0, 0, 0},
    {"tenSeconds", 441000, 44100, 0, 0, 10, 0, 441000},
    // 1 h 2 min 5.5 s: the hours count, the half second comes as ticks.
    {"afterTheFirstHour", 3725u * 44100 + 22050, 44100, 1, 2, 5, 500, 3725u * 44100 + 22050},
    // Ticks are whole milliseconds: the start falls to the millisecond.
    {"partOfAMillisecond", 2 * 16000 + 17, 16000, 0, 0, 2, 1, 2 * 16000 + 16},
    {"manyHours", 37u * 3600 * 16000, 16000, 37, 0, 0, 0, 37u * 3600 * 16000},
};
INSTANTIATE_TEST_SUITE_P(Cases, SeekTable, ::testing::ValuesIn(kSeekCases),
                         [](const auto& info) { return info.param.name; });

TEST(SoundTimeRecord, countsWholeSeconds)
{
    const SoundTime t = SecondsToTime(2 * 3600 + 59 * 60 + 7);
    EXPECT_EQ(t.hours, 2);
    EXPECT_EQ(t.minutes, 59);
    EXPECT_EQ(t.seconds, 7);
    EXPECT_EQ(TotalSeconds(t), 2u * 3600 + 59 * 60 + 7);
}

TEST(PagePeriod, isOneSectionLessFiveMilliseconds)
{
    EXPECT_EQ(PagePeriodMs(441000, 44100), 9995);
    EXPECT_EQ(PagePeriodMs(441000, 16000), 27557);
    // A tiny section would give a period of zero or less.
    EXPECT_EQ(PagePeriodMs(100, 44100), 1);
    EXPECT_EQ(PagePeriodMs(0, 44100), 1);
    EXPECT_EQ(PagePeriodMs(std::numeric_limits<int32_t>::max(), 16000), 134217722);
}

TEST(PagePeriod, lastsAsLongAsTheSectionSoundsAtTheSpeed)
{
    EXPECT_EQ(PagePeriodMs(441000, 44100, 100), PagePeriodMs(441000, 44100));
    EXPECT_EQ(PagePeriodMs(441000, 44100, 50), 19995);
    EXPECT_EQ(PagePeriodMs(441000, 44100, 75), 13328);
    EXPECT_EQ(PagePeriodMs(441000, 44100, 150), 6661);
    EXPECT_EQ(PagePeriodMs(441000, 44100, 0), 1);
}

TEST(FrameOffset, isClampedToTheSection)
{
    const int32_t fmax = 441000 - 4096 - 512 * 100;
    EXPECT_EQ(ClampFrameOffset(30 - 100, fmax), 0);
    EXPECT_EQ(ClampFrameOffset(fmax - 30 + 100, fmax), fmax);
    EXPECT_EQ(ClampFrameOffset(30 + 20, fmax), 50);
    EXPECT_EQ(ClampFrameOffset(5, 0), 0);
    EXPECT_EQ(ClampFrameOffset(5, -10), 0);
}

struct JumpTextCase {
    const char* text;
    std::optional<int32_t> amount;
};

TEST(JumpAmount, parsesWholeBase10Numbers)
{
    const JumpTextCase cases[] = {
        {"441000", 441000}, {" 12 ", 12}, {"-5", -5}, {"+7", 7},       {"0", 0},
        {"", std::nullopt}, {"abc", std::nullopt},    {"12x", std::nullopt},
        {"0x10", std::nullopt}, {"1 2", std::nullopt}, {"99999999999", std::nullopt},
    };
    for (const JumpTextCase& c : cases)
        EXPECT_EQ(ParseJumpAmount(c.text), c.amount) << '"' << c.text << '"';
}

constexpr int32_t kLmax = 441000;

TEST(BackJump, stopsAtTheRecordingStart)
{
    const int32_t total = 3 * kLmax;
    EXPECT_EQ(BackJumpAmount(500000, total, kLmax, 441000), 441000);
    // Larger than the start: the section moves to 0 by the old start.
    EXPECT_EQ(BackJumpAmount(100000, total, kLmax, 441000), 100000);
    EXPECT_EQ(BackJumpAmount(0, total, kLmax, 441000), 0);
    EXPECT_EQ(BackJumpAmount(500000, total, kLmax, 0), std::nullopt);
    EXPECT_EQ(BackJumpAmount(500000, total, kLmax, -3), std::nullopt);
    // The whole recording fits one section.
    EXPECT_EQ(BackJumpAmount(0, kLmax - 1, kLmax, 441000), std::nullopt);
}

TEST(ForwardJump, stopsAtTheLargestStart)
{
    const int32_t total = 3 * kLmax;
    const int32_t largest = total - kLmax - 1;
    EXPECT_EQ(ForwardJumpAmount(0, kLmax, total, kLmax, 441000), 441000);
    EXPECT_EQ(ForwardJumpAmount(500000, kLmax, total, kLmax, 441000), largest - 500000);
    // Already at the largest start: the amount becomes 0.
    EXPECT_EQ(ForwardJumpAmount(largest, kLmax, total, kLmax, 441000), 0);
    // N = Lmax: the clamped amount is -1, nothing moves.
    EXPECT_EQ(ForwardJumpAmount(0, kLmax, kLmax, kLmax, 441000), std::nullopt);
    EXPECT_EQ(ForwardJumpAmount(0, kLmax, total, kLmax, 0), std::nullopt);
    EXPECT_EQ(ForwardJumpAmount(0, kLmax - 5, kLmax - 5, kLmax, 10), std::nullopt);
    // Amounts near the 32-bit limit do not overflow.
    EXPECT_EQ(ForwardJumpAmount(1, kLmax, total, kLmax, std::numeric_limits<int32_t>::max()), largest - 1);
}

TEST(Paging, movesBySectionLimitThenByWhatIsLeft)
{
    const int32_t total = 2 * kLmax + 4000;
    Page page = PageAmount(0, kLmax, total, kLmax);
    EXPECT_TRUE(page.moved);
    EXPECT_EQ(page.amount, kLmax);
    EXPECT_EQ(page.shortfall, 0);

    page = PageAmount(kLmax, kLmax, total, kLmax);
    EXPECT_TRUE(page.moved);
    EXPECT_EQ(page.amount, 3999);
    EXPECT_EQ(page.shortfall, kLmax - 3999);

    EXPECT_FALSE(PageAmount(kLmax + 3999, kLmax, total, kLmax).moved);
    EXPECT_FALSE(PageAmount(0, kLmax - 1, kLmax - 1, kLmax).moved);
    EXPECT_FALSE(PageAmount(0, kLmax, kLmax, kLmax).moved);
}

TEST(Slider, mapsValuesToOffsetsAndBack)
{
    const int32_t fmax = 441000 - 55296;
    const double u = fmax / 10000.0;
    EXPECT_EQ(SliderToOffset(0, u, fmax), 0);
    EXPECT_EQ(SliderToOffset(10000, u, fmax), fmax);
    EXPECT_EQ(SliderToOffset(5000, u, fmax), static_cast<int32_t>(5000 * u));
    EXPECT_EQ(SliderToOffset(20000, u, fmax), fmax);
    EXPECT_EQ(SliderToOffset(-3, u, fmax), 0);
    EXPECT_EQ(OffsetToSlider(fmax, u, 10000), 10000);
    EXPECT_EQ(OffsetToSlider(static_cast<int32_t>(2500 * u) + 1, u, 10000), 2500);
    // A frame as long as the section: no samples per unit.
    EXPECT_EQ(OffsetToSlider(0, 0.0, 10000), 0);
    EXPECT_EQ(SliderToOffset(10, 0.0, 0), 0);
}

TEST(OverviewBandTest, scalesTheSectionToTheOverview)
{
    // x = 1000 / 1024000 = 1/1024
    const Band band = OverviewBand(441000, 441000, 1024000, 1000);
    EXPECT_EQ(band.first, 430);
    EXPECT_EQ(band.end, 860);
    const Band none = OverviewBand(0, 0, 0, 100);
    EXPECT_EQ(none.first, 0);
    EXPECT_EQ(none.end, 0);
}

uint32_t LE32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t LE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

TEST(RangeImage, isAMonoWaveImageOfTheSamples)
{
    const int16_t samples[] = {0, 1, -1, 32767, -32768};
    std::vector<uint8_t> image;
    const std::size_t size = BuildRangeImage(image, samples, 5, 22050);
    ASSERT_EQ(size, 44u + 10);
    const uint8_t* h = image.data();
    EXPECT_EQ(std::memcmp(h, "RIFF", 4), 0);
    EXPECT_EQ(LE32(h + 4), 36u + 10);
    EXPECT_EQ(std::memcmp(h + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(LE32(h + 16), 16u);
    EXPECT_EQ(LE16(h + 20), 1);
    EXPECT_EQ(LE16(h + 22), 1);
    EXPECT_EQ(LE32(h + 24), 22050u);
    EXPECT_EQ(LE32(h + 28), 44100u);
    EXPECT_EQ(LE16(h + 32), 2);
    EXPECT_EQ(LE16(h + 34), 16);
    EXPECT_EQ(std::memcmp(h + 36, "data", 4), 0);
    EXPECT_EQ(LE32(h + 40), 10u);
    const uint8_t expected[] = {0, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x80};
    EXPECT_EQ(std::memcmp(h + 44, expected, sizeof expected), 0);
}

TEST(RangeImage, reusesItsBufferForShorterRanges)
{
    std::vector<int16_t> samples(1000, 7);
    std::vector<uint8_t> image;
    BuildRangeImage(image, samples.data(), 1000, 44100);
    const uint8_t* storage = image.data();
    EXPECT_EQ(BuildRangeImage(image, samples.data(), 10, 44100), 64u);
    EXPECT_EQ(image.data(), storage);
    EXPECT_EQ(LE32(image.data() + 40), 20u);
    EXPECT_EQ(BuildRangeImage(image, samples.data(), -1, 44100), 0u);
}

}  // namespace
