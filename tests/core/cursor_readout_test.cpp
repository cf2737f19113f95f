// The pointer readout's arithmetic: a client point of a picture to a sample,
// a bin or a cell of the time-frequency picture, with its time and
// frequency, and the status-bar texts.
#include "canvas/CursorReadout.h"
#include "canvas/SpectrogramPicture.h"

#include <gtest/gtest.h>

using namespace readout;

namespace {

// A 404-pixel-wide waveform picture (plot area 400 wide from x = 2).
TEST(AWaveformReadout, findsTheSampleInTheMiddleOfTheColumn)
{
    struct Row {
        const char* name;
        int x;
        int count;
        SampleScale scale;
        std::optional<int> index;
        double seconds;
    };
    const Row rows[] = {
        {"firstColumn", 2, 4000, {8000, 0, 1}, 5, 5 / 8000.0},
        {"lastColumn", 401, 4000, {8000, 0, 1}, 3995, 3995 / 8000.0},
        {"sectionLater", 102, 4000, {8000, 441000, 1}, 1005, (441000 + 1005) / 8000.0},
        {"overviewStep", 202, 400, {44100, 0, 41}, 200, 200 * 41 / 44100.0},
        {"fewerSamplesThanColumns", 300, 3, {16000, 100, 1}, 2, 102 / 16000.0},
        {"leftOfThePlot", 1, 4000, {8000, 0, 1}, std::nullopt, 0},
        {"rightOfThePlot", 402, 4000, {8000, 0, 1}, std::nullopt, 0},
        {"noRate", 100, 4000, {0, 0, 1}, std::nullopt, 0},
        {"noSamples", 100, 0, {8000, 0, 1}, std::nullopt, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto p = WaveformAt(r.x, 404, r.count, r.scale);
        ASSERT_EQ(p.has_value(), r.index.has_value());
        if (!p)
            continue;
        EXPECT_EQ(p->index, *r.index);
        EXPECT_DOUBLE_EQ(p->seconds, r.seconds);
    }
}

TEST(ASpectrumReadout, findsTheNearestBinOfTheDrawnRange)
{
    struct Row {
        const char* name;
        int x;
        int binCount, lowBin, highBin;
        int rate;
        std::optional<int> bin;
    };
    const Row rows[] = {
        {"firstBin", 2, 1024, 0, 1024, 16000, 0},
        {"middle", 2 + 512, 1024, 0, 1024, 16000, 512},
        {"partOfTheRange", 2 + 200, 2048, 100, 200, 44100, 150},  // a quarter bin per pixel
        {"roundsToTheNearest", 2 + 201, 2048, 100, 200, 44100, 150},
        {"outsideThePlot", 1, 1024, 0, 1024, 16000, std::nullopt},
        {"emptyRange", 100, 1024, 300, 300, 16000, std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // 1028 pixels wide: a plot area of 1024 columns; 404 for the partial range.
        const int width = r.lowBin == 100 ? 404 : 1028;
        const auto p = SpectrumAt(r.x, width, r.binCount, r.lowBin, r.highBin, r.rate);
        ASSERT_EQ(p.has_value(), r.bin.has_value());
        if (!p)
            continue;
        EXPECT_EQ(p->bin, *r.bin);
        EXPECT_DOUBLE_EQ(p->hz, *r.bin * (r.rate / 2.0 / r.binCount));
    }
}

// K = 853, hop 512, H = 2048 on a plot area 1000 wide: 990 columns from
// margin 5; 0 to 8000 Hz over 500 rows at 44100 Hz.
TEST(APictureReadout, findsTheCellWithItsTimeAndFrequency)
{
    EXPECT_EQ(SpectrogramColumns(853, 512, 2048, 1000), 990);
    const PictureShape shape{853, 2048, 512, 0, 8000};
    const SampleScale scale{44100, 100000, 1};
    const double hzPerBin = 44100 / 4096.0;
    struct Row {
        const char* name;
        int x, y;
        std::optional<std::pair<int, int>> cell;  // slice, bin
    };
    const Row rows[] = {
        {"firstColumnBottomRow", 2 + 5, 2 + 500, std::pair{0, 0}},
        {"lastColumn", 2 + 5 + 989, 2 + 500, std::pair{852, 0}},  // 989 · 853/990 = 852.1
        {"middle", 2 + 5 + 495, 2 + 400, std::pair{427, 149}},   // 426.5 → 427; 100 · 16/10.77 = 148.6
        {"topRow", 2 + 5, 2 + 1, std::pair{0, 742}},             // 499 · 1.486 = 741.6
        {"leftMargin", 2 + 4, 250, std::nullopt},
        {"rightMargin", 2 + 5 + 990, 250, std::nullopt},
        {"aboveThePicture", 500, 2, std::nullopt},
        {"belowThePicture", 500, 2 + 501, std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto p = PictureAt(r.x, r.y, 1004, 504, shape, scale);
        ASSERT_EQ(p.has_value(), r.cell.has_value());
        if (!p)
            continue;
        EXPECT_EQ(p->slice, r.cell->first);
        EXPECT_EQ(p->bin, r.cell->second);
        // The centre of the slice, H samples into it, counted from the
        // start of the recording.
        EXPECT_DOUBLE_EQ(p->seconds, (100000.0 + 512.0 * r.cell->first + 2048) / 44100);
        EXPECT_DOUBLE_EQ(p->hz, r.cell->second * hzPerBin);
    }
    // A range above half the rate is drawn up to it (22050 Hz: 499 rows of
    // 4.096 bins); an empty range not at all.
    EXPECT_EQ(PictureAt(500, 2 + 1, 1004, 504, {853, 2048, 512, 0, 30000}, scale)->bin, 2044);
    EXPECT_FALSE(PictureAt(500, 250, 1004, 504, {853, 2048, 512, 5000, 5000}, scale));
}

TEST(AReadoutText, showsTimeFrequencyAndLevel)
{
    EXPECT_EQ(FormatPicture({3, 139, 1.2344, 1496.54}, -45.24), "1.234 s   1496.5 Hz   -45.2 dB");
    EXPECT_EQ(FormatWaveform({10, 0.5}, -1234.0), "0.500 s   value -1234");
    EXPECT_EQ(FormatSpectrum({512, 4000.0}, 0.0), "4000.0 Hz   0.0 dB");
}

}  // namespace
