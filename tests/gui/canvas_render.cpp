// Canvas rendering, read back from the picture's pixels: the grey-level
// time-frequency picture, waveforms, the single spectrum, the pitch overlay,
// bands and the play mark.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include "canvas/gui/myCanvasPanel.h"

namespace {

// A canvas of a fixed client size in a window of its own (inside a plain
// panel, so the frame does not stretch it).
class CanvasHost {
public:
    explicit CanvasHost(const wxSize& size)
    {
        m_frame = new wxFrame(nullptr, wxID_ANY, "canvas");
        auto* holder = new wxPanel(m_frame);
        canvas = new myCanvasPanel(holder, nullptr, wxID_ANY, wxPoint(0, 0), size);
        canvas->CreatePicture();
    }
    ~CanvasHost() { m_frame->Destroy(); }
    CanvasHost(const CanvasHost&) = delete;
    CanvasHost& operator=(const CanvasHost&) = delete;

    myCanvasPanel* canvas = nullptr;

private:
    wxFrame* m_frame = nullptr;
};

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

Rgb At(const wxImage& image, int x, int y)
{
    return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
}

int Grey(const wxImage& image, int x, int y) { return image.GetRed(x, y); }

bool Near(const Rgb& a, const wxColour& c, int tolerance = 40)
{
    return std::abs(a.r - c.Red()) + std::abs(a.g - c.Green()) + std::abs(a.b - c.Blue()) <= tolerance;
}

int CountInRect(const wxImage& image, int x0, int y0, int x1, int y1, const std::function<bool(Rgb)>& pred)
{
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            n += pred(At(image, x, y)) ? 1 : 0;
    return n;
}

bool SamePixels(const wxImage& a, const wxImage& b)
{
    return a.GetSize() == b.GetSize() &&
           std::memcmp(a.GetData(), b.GetData(), static_cast<std::size_t>(a.GetWidth()) * a.GetHeight() * 3) == 0;
}

// --- grey-level picture ---

constexpr double kDbLow = -160.0;
constexpr double kDbHigh = 0.0;

struct LevelCase {
    const char* name;
    double value;
    int grey;
};

class CanvasGreyLevels : public ::testing::TestWithParam<LevelCase> {};

TEST_P(CanvasGreyLevels, mapTheLevelRangeOntoBlackToWhite)
{
    const LevelCase& c = GetParam();
    CanvasHost host({204, 104});
    constexpr int K = 10, H = 64;
    std::vector<double> matrix(K * H, c.value);
    host.canvas->SetAxes(16000, 0, 8000);
    host.canvas->SetSpectrogram(matrix.data(), K, H, 16000, 512, 0, 8000, kDbLow, kDbHigh);
    const wxImage image = host.canvas->GetPictureImage();
    // Grey: red, green and blue alike.
    EXPECT_EQ(At(image, 102, 52), (Rgb{c.grey, c.grey, c.grey}));
    EXPECT_EQ(At(image, 60, 20), (Rgb{c.grey, c.grey, c.grey}));
    EXPECT_EQ(host.canvas->m_displayMode, 2);
}

INSTANTIATE_TEST_SUITE_P(Levels, CanvasGreyLevels,
                         ::testing::Values(LevelCase{"atLow", kDbLow, 0}, LevelCase{"belowLow", kDbLow - 20, 0},
                                           LevelCase{"middle", -80.0, 127}, LevelCase{"atHigh", kDbHigh, 255},
                                           LevelCase{"20dBAboveHigh", kDbHigh + 20, 255}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CanvasSpectrogram, slicesSpan990ColumnsCentredInA1000PixelPlot)
{
    CanvasHost host({1004, 104});
    constexpr int K = 853, H = 2048;
    std::vector<double> matrix(static_cast<std::size_t>(K) * H, kDbHigh);  // all white
    host.canvas->SetAxes(44100, 0, 8000);
    host.canvas->SetSpectrogram(matrix.data(), K, H, 44100, 512, 0, 8000, kDbLow, kDbHigh);
    const wxImage image = host.canvas->GetPictureImage();
    const int y = 57;  // a row without axis ticks
    EXPECT_EQ(Grey(image, 6, y), 0);    // plot area left of the margin
    EXPECT_EQ(Grey(image, 7, y), 255);  // x0 + margin 5
    EXPECT_EQ(Grey(image, 996, y), 255);
    EXPECT_EQ(Grey(image, 997, y), 0);
    EXPECT_EQ(CountInRect(image, 3, y, 1000, y, [](Rgb p) { return p.r == 255; }), 990);
}

struct EmptyRangeCase {
    const char* name;
    int low, high;
};

class CanvasEmptyRange : public ::testing::TestWithParam<EmptyRangeCase> {};

TEST_P(CanvasEmptyRange, leavesThePlotAreaBlack)
{
    CanvasHost host({204, 104});
    constexpr int K = 10, H = 64;
    std::vector<double> matrix(K * H, kDbHigh);
    const EmptyRangeCase& c = GetParam();
    host.canvas->SetAxes(16000, c.low, c.high);
    host.canvas->SetSpectrogram(matrix.data(), K, H, 16000, 512, c.low, c.high, kDbLow, kDbHigh);
    const wxImage image = host.canvas->GetPictureImage();
    // No axis lines, ticks, labels or grey levels: the whole plot area,
    // border included, is black.
    EXPECT_EQ(CountInRect(image, 2, 2, 201, 101, [](Rgb p) { return p != Rgb{0, 0, 0}; }), 0);
}

INSTANTIATE_TEST_SUITE_P(Ranges, CanvasEmptyRange,
                         ::testing::Values(EmptyRangeCase{"equal", 4000, 4000}, EmptyRangeCase{"inverted", 5000, 4000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CanvasSpectrogram, highFrequencyAboveHalfTheRateIsDrawnUpToHalfTheRate)
{
    CanvasHost host({204, 104});
    constexpr int K = 10, H = 64;
    // Lower half of the bins black, upper half white.
    std::vector<double> matrix(K * H);
    for (int k = 0; k < K; ++k)
        for (int j = 0; j < H; ++j)
            matrix[k * H + j] = j < H / 2 ? kDbLow : kDbHigh;
    host.canvas->SetAxes(16000, 0, 16000);
    host.canvas->SetSpectrogram(matrix.data(), K, H, 16000, 512, 0, 16000, kDbLow, kDbHigh);
    const wxImage image = host.canvas->GetPictureImage();
    // Rows are spread over 0..8000 Hz: 3/8 of the height up is bin 24 of 64.
    EXPECT_EQ(Grey(image, 100, 102 - 37), 0);
    EXPECT_EQ(Grey(image, 100, 102 - 62), 255);
}

// --- frequency axis ---

// Rows of a column inside the plot area (rows 3 .. H - 4) that are white.
std::vector<int> WhiteRows(const wxImage& image, int x)
{
    std::vector<int> rows;
    for (int y = 3; y <= image.GetHeight() - 4; ++y)
        if (At(image, x, y) == (Rgb{255, 255, 255}))
            rows.push_back(y);
    return rows;
}

struct TickCase {
    const char* name;
    int rate, low, high;
    std::vector<int> minorRows;  // ticks 2..6 (plot rows only)
    std::vector<int> majorRows;  // ticks 2..8, every 5000 Hz
};

void PrintTo(const TickCase& c, std::ostream* os) { *os << c.name; }

class CanvasFrequencyAxis : public ::testing::TestWithParam<TickCase> {};

// On a 104-pixel picture a tick at f lies on row 102 - (f - low)·100/(top - low)
// (integer division), top being the smaller of the upper frequency and half
// the rate; ticks every 1000 Hz, every 100 Hz below a 1000 Hz span.
TEST_P(CanvasFrequencyAxis, ticksSitOnTheirFrequencies)
{
    const TickCase& c = GetParam();
    CanvasHost host({204, 104});
    host.canvas->SetAxes(c.rate, c.low, c.high);
    const wxImage image = host.canvas->GetPictureImage();
    EXPECT_EQ(WhiteRows(image, 4), c.minorRows);
    EXPECT_EQ(WhiteRows(image, 7), c.majorRows);
    EXPECT_EQ(WhiteRows(image, 10), std::vector<int>{});
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, CanvasFrequencyAxis,
    ::testing::Values(TickCase{"thousands", 16000, 0, 8000, {15, 27, 40, 52, 65, 77, 90}, {40}},
                      TickCase{"hundredsAboveALowerBound", 16000, 250, 950, {10, 24, 38, 52, 67, 81, 95}, {}},
                      TickCase{"cutAtHalfTheRate", 8000, 0, 6000, {27, 52, 77}, {}},
                      TickCase{"spanOfExactly1000Hz", 16000, 500, 1500, {52}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- waveforms ---

// Groups of four equal samples alternating between two levels: joined by
// lines, every change of level crosses the rows between them; as one stroke
// per group of four, each group is a single point and the rows between stay
// white.
struct WaveformCase {
    const char* name;
    int count;
    bool crossesMiddle;
};

class CanvasWaveform : public ::testing::TestWithParam<WaveformCase> {};

TEST_P(CanvasWaveform, groupsOfFourSamplesPerPixelBecomeStrokes)
{
    const WaveformCase& c = GetParam();
    CanvasHost host({1004, 104});
    std::vector<double> samples(static_cast<std::size_t>(c.count));
    for (int i = 0; i < c.count; ++i)
        samples[i] = (i / 4) % 2 ? 1000.0 : -1000.0;
    host.canvas->SetWaveform(samples.data(), c.count, 2000.0, -2000.0);
    const wxImage image = host.canvas->GetPictureImage();
    auto dark = [](Rgb p) { return p.r < 128; };
    // Levels at rows 27 (1000) and 77 (-1000); row 52 lies between them.
    const int crossings = CountInRect(image, 3, 52, 1000, 52, dark);
    if (c.crossesMiddle)
        EXPECT_GT(crossings, 900);
    else
        EXPECT_EQ(crossings, 0);
    EXPECT_GT(CountInRect(image, 3, 26, 1000, 28, dark), 400);
    EXPECT_GT(CountInRect(image, 3, 76, 1000, 78, dark), 400);
    EXPECT_EQ(host.canvas->m_playLength, c.count);
    EXPECT_EQ(host.canvas->m_noWaveform, 0);
}

INSTANTIATE_TEST_SUITE_P(Counts, CanvasWaveform,
                         ::testing::Values(WaveformCase{"lines3999", 3999, true}, WaveformCase{"strokes4000", 4000, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CanvasSingleSpectrum, rangesInHertzBecomeBins)
{
    CanvasHost host({404, 104});
    std::vector<double> spectrum(1024, -50.0);
    host.canvas->SetSingleSpectrum(spectrum.data(), 1024, 0, 100, -100.0, 0.0);
    ASSERT_EQ(host.canvas->m_displayMode, 1);
    host.canvas->SetRanges(0, 8000, -100.0, 0.0, 16000);
    EXPECT_EQ(host.canvas->m_rangeLow, 0);
    EXPECT_EQ(host.canvas->m_rangeHigh, 1024);
    // -50 dB of a 100 dB range on a 100-pixel plot: row 100 - 50 + 2 + 2.
    const wxImage image = host.canvas->GetPictureImage();
    EXPECT_GT(CountInRect(image, 3, 54, 400, 54, [](Rgb p) { return p.r < 128; }), 380);
    EXPECT_EQ(CountInRect(image, 3, 30, 400, 50, [](Rgb p) { return p.r < 128; }), 0);
}

// A falling line, -1 dB every 4 bins: each column of the plot shows it on
// the row of its own bin's level.
struct SpectrumLineCase {
    const char* name;
    int lowBin, highBin;
    double dBLow, dBHigh;
    std::vector<std::pair<int, int>> columnRows;  // (x, y) on the line
};

void PrintTo(const SpectrumLineCase& c, std::ostream* os) { *os << c.name; }

class CanvasSpectrumLine : public ::testing::TestWithParam<SpectrumLineCase> {};

TEST_P(CanvasSpectrumLine, followsTheLevelsOfTheBinsInView)
{
    const SpectrumLineCase& c = GetParam();
    CanvasHost host({404, 104});
    std::vector<double> spectrum(400);
    for (int i = 0; i < 400; ++i)
        spectrum[i] = -i / 4.0;
    host.canvas->SetSingleSpectrum(spectrum.data(), 400, c.lowBin, c.highBin, c.dBLow, c.dBHigh);
    const wxImage image = host.canvas->GetPictureImage();
    for (const auto& [x, y] : c.columnRows) {
        std::vector<int> dark;
        for (int row = 3; row <= 100; ++row)
            if (Grey(image, x, row) < 128)
                dark.push_back(row);
        ASSERT_FALSE(dark.empty()) << x;
        EXPECT_EQ(dark.front(), y) << x;
        EXPECT_LE(dark.back(), y + 1) << x;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, CanvasSpectrumLine,
    ::testing::Values(
        // One bin per pixel from x = 2, 1 dB per row: bin i at row 4 + i/4.
        SpectrumLineCase{"allBins", 0, 400, -100.0, 0.0, {{42, 14}, {202, 54}, {362, 94}}},
        // Bins 100..300 over 400 pixels (bin i at x = 2i - 198) and levels
        // -120..-20 dB: level v at row -16 - v.
        SpectrumLineCase{"middleBinsAndLevels", 100, 300, -120.0, -20.0, {{42, 14}, {202, 34}, {362, 54}}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- pitch overlay ---

TEST(CanvasPitchOverlay, pitchJumpLeavesAGapButTotalPowerGoesOn)
{
    CanvasHost host({404, 204});
    // 10 slices over 398 columns (margin 1): slice k at x = 3 + 39.8 k.
    constexpr int K = 10, H = 8;
    std::vector<double> matrix(K * H, -200.0);  // black
    host.canvas->SetAxes(16000, 0, 8000);
    host.canvas->SetSpectrogram(matrix.data(), K, H, 16000, 512, 0, 8000, kDbLow, kDbHigh);
    std::vector<double> pitch(K), level(K, 0.6), power(K, 0.5), harmonic(K, 0.8);
    for (int k = 0; k < K; ++k)
        pitch[k] = k < 5 ? 120.0 : 250.0;  // ratio 2.08 between slices 4 and 5
    host.canvas->SetPitchCurves(pitch.data(), K, 800.0, 0.0, level.data(), power.data(), harmonic.data());
    const wxImage image = host.canvas->GetPictureImage();

    const wxColour coral("CORAL"), spring("SPRING GREEN"), dark("DARK GREEN"), midnight("MIDNIGHT BLUE");
    auto is = [](const wxColour& c) { return [c](Rgb p) { return Near(p, c); }; };
    // Slices 0..4 end at x = 162, slices 5.. start at x = 202.
    constexpr int gapFrom = 166, gapTo = 198;
    EXPECT_GT(CountInRect(image, 10, 170, 150, 174, is(coral)), 100);  // 120 Hz at row 172
    EXPECT_GT(CountInRect(image, 210, 137, 350, 141, is(coral)), 100); // 250 Hz at row 139
    EXPECT_GT(CountInRect(image, 10, 80, 150, 84, is(spring)), 100);   // level 0.6 at row 82
    EXPECT_GT(CountInRect(image, 10, 40, 150, 44, is(dark)), 100);     // harmonics 0.8 at row 42
    for (const wxColour& c : {coral, spring, dark})
        EXPECT_EQ(CountInRect(image, gapFrom, 2, gapTo, 201, is(c)), 0) << c.GetAsString();
    EXPECT_EQ(CountInRect(image, gapFrom, 102, gapTo, 102, is(midnight)), gapTo - gapFrom + 1);
}

// 2000 slices on 399 picture columns: groups of five slices become one
// stroke each.  The scale runs from 200 Hz at the bottom to 800 Hz at the
// top of a 200-row plot, so pitch p lies on row 202 - (p - 200)/3.
TEST(CanvasPitchOverlay, groupsOfSlicesOnAScaleThatStartsAbove0Hz)
{
    CanvasHost host({404, 204});
    constexpr int K = 2000, H = 8;
    std::vector<double> matrix(static_cast<std::size_t>(K) * H, -200.0);  // black
    host.canvas->SetAxes(16000, 0, 8000);
    host.canvas->SetSpectrogram(matrix.data(), K, H, 16000, 512, 0, 8000, kDbLow, kDbHigh);
    // First half: every group holds 400 and 600 Hz.  Second half: every
    // group holds a slice without pitch, so no pitch stroke.
    std::vector<double> pitch(K), power(K, 0.5);
    for (int k = 0; k < K; ++k)
        pitch[k] = k < K / 2 ? (k % 5 == 0 ? 600.0 : 400.0) : (k % 5 == 0 ? 0.0 : 500.0);
    host.canvas->SetPitchCurves(pitch.data(), K, 800.0, 200.0, nullptr, power.data(), nullptr);
    const wxImage image = host.canvas->GetPictureImage();

    const wxColour coral("CORAL"), midnight("MIDNIGHT BLUE");
    auto is = [](const wxColour& c) { return [c](Rgb p) { return Near(p, c); }; };
    // Strokes from row 68 (600 Hz) to row 135 (400 Hz) in every column of
    // the first half, nothing below them.
    constexpr int columns = 181 - 20;
    EXPECT_GE(CountInRect(image, 20, 70, 180, 133, is(coral)), columns * 64 * 95 / 100);
    EXPECT_EQ(CountInRect(image, 20, 140, 180, 200, is(coral)), 0);
    EXPECT_EQ(CountInRect(image, 20, 3, 180, 64, is(coral)), 0);
    // The second half has no pitch, but the total power goes on (row 102).
    EXPECT_EQ(CountInRect(image, 210, 3, 360, 200, is(coral)), 0);
    EXPECT_GT(CountInRect(image, 210, 102, 360, 102, is(midnight)), 140);
    // Pitch axis ticks every 100 Hz from 200 Hz: 300 Hz on row 169 up to
    // 700 Hz on row 36.
    for (int y : {169, 136, 102, 69, 36})
        EXPECT_TRUE(Near(At(image, 400, y), coral)) << y;
    EXPECT_FALSE(Near(At(image, 400, 152), coral));
}

TEST(CanvasPitchOverlay, needsATimeFrequencyPicture)
{
    CanvasHost host({404, 204});
    std::vector<double> spectrum(64, -50.0), pitch(10, 120.0);
    host.canvas->SetSingleSpectrum(spectrum.data(), 64, 0, 64, -100.0, 0.0);
    host.canvas->SetPitchCurves(pitch.data(), 10, 800.0, 0.0, nullptr, nullptr, nullptr);
    EXPECT_EQ(host.canvas->m_pitchCurve, nullptr);
}

// --- missing data and tiny pictures ---

TEST(CanvasRender, forgottenDataDrawsNoContent)
{
    CanvasHost host({204, 104});
    constexpr int K = 10, H = 64;
    std::vector<double> matrix(K * H, kDbHigh), pitch(K, 120.0);
    host.canvas->SetAxes(16000, 0, 8000);
    host.canvas->SetSpectrogram(matrix.data(), K, H, 16000, 512, 0, 8000, kDbLow, kDbHigh);
    host.canvas->SetPitchCurves(pitch.data(), K, 800.0, 0.0, nullptr, nullptr, nullptr);
    host.canvas->ForgetData();
    matrix.assign(matrix.size(), 1e300);  // stands in for freed memory
    host.canvas->SetSize(300, 150);
    host.canvas->RerenderMain();
    const wxImage image = host.canvas->GetPictureImage();
    ASSERT_EQ(image.GetSize(), wxSize(300, 150));
    EXPECT_EQ(Grey(image, 150, 75), 0);  // black plot area, no picture
    EXPECT_EQ(Grey(image, 295, 145), 0);  // down to the new size's corner
    EXPECT_EQ(host.canvas->m_pitchCurve, nullptr);
    EXPECT_EQ(host.canvas->m_matrix, nullptr);
    EXPECT_EQ(host.canvas->m_playLength, 0);
}

class CanvasTinyPicture : public ::testing::TestWithParam<wxSize> {};

TEST_P(CanvasTinyPicture, drawsEveryContentWithoutFault)
{
    CanvasHost host(GetParam());
    std::vector<double> samples(5000, 100.0), matrix(10 * 64, -10.0), curve(10, 0.5), pitch(10, 150.0);
    std::vector<int16_t> overview(5000, 100);
    myCanvasPanel& c = *host.canvas;
    c.SetWaveform(samples.data(), 5000, 200.0, -200.0);
    c.ShowBand(100, 2000);
    c.ShowMark(2500);
    c.RemoveMark();
    c.ClearBand();
    c.SetOverviewWaveform(overview.data(), 5000, 200, -200);
    c.ShowOverviewBand(0, 4999);
    c.SetSingleSpectrum(matrix.data(), 64, 0, 64, -100.0, 0.0);
    c.SetRanges(0, 8000, -100.0, 0.0, 16000);
    c.SetAxes(16000, 0, 8000);
    c.SetSpectrogram(matrix.data(), 10, 64, 16000, 512, 0, 8000, -100.0, 0.0);
    c.SetPitchCurves(pitch.data(), 10, 800.0, 0.0, curve.data(), curve.data(), curve.data());
    c.SetWaveform(samples.data(), 5000, 100.0, 100.0);  // flat scale
    c.TakeSnapshot();
    EXPECT_TRUE(c.GetPictureImage().IsOk());
}

INSTANTIATE_TEST_SUITE_P(Sizes, CanvasTinyPicture,
                         ::testing::Values(wxSize(0, 0), wxSize(1, 1), wxSize(4, 4), wxSize(5, 5), wxSize(6, 300)));

// --- bands and the play mark ---

struct WaveformCanvas {
    explicit WaveformCanvas(const wxSize& size, int count = 4000) : host(size), samples(static_cast<std::size_t>(count))
    {
        for (int i = 0; i < count; ++i)
            samples[i] = (i % 50) * 10.0 - 250.0;  // rows 34..50; rows above stay white
        host.canvas->SetWaveform(samples.data(), count, 1200.0, -1200.0);
    }
    CanvasHost host;
    std::vector<double> samples;
};

TEST(CanvasBand, drawnAndClearedLeavesThePictureAsBefore)
{
    WaveformCanvas w({404, 84});
    myCanvasPanel& c = *w.host.canvas;
    const wxImage before = c.GetPictureImage();
    c.ShowBand(1000, 2000);  // columns 102 .. 201
    const wxImage banded = c.GetPictureImage();
    EXPECT_EQ(Grey(banded, 102, 10), 192);
    EXPECT_EQ(Grey(banded, 201, 10), 192);
    EXPECT_EQ(Grey(banded, 202, 10), 255);
    EXPECT_EQ(Grey(banded, 101, 10), 255);
    EXPECT_EQ(Grey(banded, 150, 2), 0);  // the border stays dark
    c.ClearBand();
    EXPECT_TRUE(SamePixels(c.GetPictureImage(), before));
    EXPECT_EQ(c.m_archImage, nullptr);
    EXPECT_EQ(c.m_bandStart, 0);
}

TEST(CanvasBand, aNewBandRestoresTheOldOne)
{
    WaveformCanvas w({404, 84});
    myCanvasPanel& c = *w.host.canvas;
    const wxImage before = c.GetPictureImage();
    c.DrawBand(50, 30);
    c.DrawBand(300, 20);
    const wxImage image = c.GetPictureImage();
    EXPECT_EQ(Grey(image, 60, 10), 255);
    EXPECT_EQ(Grey(image, 310, 10), 192);
    c.ClearBand();
    EXPECT_TRUE(SamePixels(c.GetPictureImage(), before));
}

TEST(CanvasBand, keepsItsPlaceWhenTheCanvasIsWidened)
{
    WaveformCanvas w({400, 84});
    myCanvasPanel& c = *w.host.canvas;
    c.DrawBand(102, 50);
    c.SetSize(800, 84);
    c.RerenderWaveform();
    EXPECT_EQ(c.m_bandStart, 204);
    EXPECT_EQ(c.m_bandWidth, 100);
    EXPECT_EQ(c.m_bandCanvasWidth, 800);
    const wxImage image = c.GetPictureImage();
    ASSERT_EQ(image.GetWidth(), 800);
    EXPECT_EQ(Grey(image, 203, 10), 255);
    EXPECT_EQ(Grey(image, 204, 10), 192);
    EXPECT_EQ(Grey(image, 303, 10), 192);
    EXPECT_EQ(Grey(image, 304, 10), 255);
}

TEST(CanvasBand, thatWouldPassTheRightEdgeIsNotDrawn)
{
    WaveformCanvas w({400, 84});
    myCanvasPanel& c = *w.host.canvas;
    const wxImage before = c.GetPictureImage();
    c.DrawBand(390, 11);
    EXPECT_TRUE(SamePixels(c.GetPictureImage(), before));
    EXPECT_EQ(c.m_archImage, nullptr);
    c.DrawBand(390, 10);
    EXPECT_EQ(Grey(c.GetPictureImage(), 399, 10), 192);
}

TEST(CanvasMark, movesColumnByColumnAndLeavesNothingBehind)
{
    WaveformCanvas w({404, 84});
    myCanvasPanel& c = *w.host.canvas;
    const wxImage before = c.GetPictureImage();
    c.ShowMark(1000);  // column 102
    EXPECT_EQ(c.m_markX, 102);
    EXPECT_EQ(CountInRect(c.GetPictureImage(), 102, 0, 102, 83, [](Rgb p) { return p == Rgb{0, 0, 0}; }), 84);
    c.ShowMark(2000);  // column 202; 102 is restored
    const wxImage moved = c.GetPictureImage();
    EXPECT_EQ(At(moved, 102, 10), At(before, 102, 10));
    EXPECT_EQ(At(moved, 202, 10), (Rgb{0, 0, 0}));
    c.RemoveMark();
    EXPECT_TRUE(SamePixels(c.GetPictureImage(), before));
    EXPECT_EQ(c.m_markX, 0);
}

TEST(CanvasBand, aNewWaveformDropsTheOldBandsPixels)
{
    WaveformCanvas w({404, 84});
    myCanvasPanel& c = *w.host.canvas;
    c.ShowBand(1000, 2000);
    c.ShowMark(500);
    std::vector<double> flat(4000, 0.0);
    c.SetWaveform(flat.data(), 4000, 1200.0, -1200.0);
    const wxImage fresh = c.GetPictureImage();
    // Pixels saved from the old picture must not come back into the new one.
    c.ShowBand(3000, 3500);
    c.ShowMark(3900);
    c.ClearBand();
    c.RemoveMark();
    EXPECT_TRUE(SamePixels(c.GetPictureImage(), fresh));
}

}  // namespace
