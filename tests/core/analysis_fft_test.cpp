// Transform, power/phase and window kernels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "analysis/Fft.h"
#include "analysis_signals.h"

namespace {

// Exercises the FFT kernels from the bottom up: first the sine and bit-reversal tables, then the
// transform that depends on such tables, then the power, phase and window steps applied to plain
// arrays. ComplexFft works in place and reports 0 for success and 1 for a refusal, so tests that
// need the input afterwards copy it first. CFftTables must be built for a size before Transform
// runs, and has to agree with ComplexFft to the last bit. Comparisons are exact where the
// arithmetic should be exact, and use small tolerances where rounding is expected.
constexpr double kPi = std::numbers::pi;

TEST(SinTable, forFourPointsHoldsFiveEntriesWithoutRecurrenceOrRootHalf)
{
    // The table runs a quarter period past n, here 4 + 4 / 4 = 5 entries, so sin at index i + n /
    // 4 is the cosine at i.
    double table[5];
    for (double& v : table) v = 99.0;  // every entry must be written
    MakeSinTable(table, 4);
    const double expected[5] = {0.0, 1.0, 0.0, -1.0, 0.0};
    // Exact equality is deliberate: std::sin(kPi) gives about 1.2e-16 instead of 0, so plain
    // library sines would not pass here.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(table[i], expected[i]) << i;
}

TEST(SinTable, holdsSinesToDoublePrecisionForLargeSizes)
{
    for (int n : {8, 64, 4096, 32768}) {
        std::vector<double> table(n + n / 4);
        MakeSinTable(table.data(), n);
        for (int i = 0; i < n + n / 4; ++i)
            ASSERT_NEAR(table[i], std::sin(2.0 * kPi * i / n), 1e-14) << "n " << n << " i " << i;
    }
}

TEST(BitReverseTable, reversesTheLowBits)
{
    int table[8];
    MakeBitReverseTable(table, 8);
    // With three bits, 1 = 001 becomes 100 = 4 and 3 = 011 becomes 110 = 6, while 0, 2, 5 and 7
    // read the same both ways.
    const int expected[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(table[i], expected[i]);
}

TEST(ComplexFft, ofAnImpulseIsFlatAndDividedByN)
{
    double re[4] = {1, 0, 0, 0};
    double im[4] = {0, 0, 0, 0};
    ASSERT_EQ(ComplexFft(re, im, 4, 0), 0);
    // The forward direction (last argument 0) carries the division by n, so an impulse of 1 gives
    // 1 / 4 in each bin.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(re[i], 0.25);
        EXPECT_EQ(im[i], 0.0);
    }
}

TEST(ComplexFft, ofASineOnBinKPeaksAtKAndItsMirror)
{
    const int n = 64, k = 5;
    std::vector<double> re(n), im(n, 0.0);
    // A cosine is half the sum of two opposite rotations, so bins 5 and 64 - 5 = 59 each receive
    // 0.5 and the imaginary parts cancel. A sine would put its peaks into im instead.
    for (int i = 0; i < n; ++i) re[i] = std::cos(2.0 * kPi * k * i / n);
    ASSERT_EQ(ComplexFft(re.data(), im.data(), n, 0), 0);
    for (int i = 0; i < n; ++i) {
        const double expected = (i == k || i == n - k) ? 0.5 : 0.0;
        EXPECT_NEAR(re[i], expected, 1e-14) << i;
        EXPECT_NEAR(im[i], 0.0, 1e-14) << i;
    }
}

TEST(ComplexFft, forwardThenInverseGivesTheInputBack)
{
    analysis_signals::Noise noise(3);
    // 32 is an odd power of two and the others are even powers, so both parities of the stage
    // count are covered.
    for (int n : {4, 32, 64, 256, 4096}) {
        std::vector<double> re(n), im(n);
        for (int i = 0; i < n; ++i) {
            re[i] = 1000.0 * noise.Next();
            im[i] = 1000.0 * noise.Next();
        }
        const std::vector<double> re0 = re, im0 = im;
        ASSERT_EQ(ComplexFft(re.data(), im.data(), n, 0), 0);
        // The inverse must not divide by n again, or the result would come back n times too small.
        ASSERT_EQ(ComplexFft(re.data(), im.data(), n, 1), 0);
        for (int i = 0; i < n; ++i) {
            ASSERT_NEAR(re[i], re0[i], 1e-9) << "n " << n;
            ASSERT_NEAR(im[i], im0[i], 1e-9) << "n " << n;
        }
    }
}

TEST(ComplexFft, refusesSizesItHasNoTablesForAndLeavesTheArrays)
{
    // 2 is refused although it is a power of two, as the smallest size is 4. For 100 the arrays
    // are far too short, so the refusal has to come before any element is touched.
    for (int n : {0, 2, 3, 6, 100, -8}) {
        double re[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        double im[8] = {8, 7, 6, 5, 4, 3, 2, 1};
        EXPECT_EQ(ComplexFft(re, im, n, 0), 1) << n;
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(re[i], i + 1.0);
            EXPECT_EQ(im[i], 8.0 - i);
        }
    }
    double re[4] = {1, 2, 3, 4};
    // A missing imaginary array is refused even with a valid size, before the real part changes.
    EXPECT_EQ(ComplexFft(re, nullptr, 4, 0), 1);
    EXPECT_EQ(re[1], 2.0);
}

TEST(ComplexFft, withPrebuiltTablesIsBitForBitTheSame)
{
    analysis_signals::Noise noise(11);
    for (int n : {4, 64, 1024}) {
        CFftTables tables;
        ASSERT_EQ(tables.Build(n), 0);
        for (int inverse : {0, 1}) {
            std::vector<double> re(n), im(n);
            for (int i = 0; i < n; ++i) {
                re[i] = noise.Next();
                im[i] = noise.Next();
            }
            std::vector<double> re2 = re, im2 = im;
            ASSERT_EQ(ComplexFft(re.data(), im.data(), n, inverse), 0);
            tables.Transform(re2.data(), im2.data(), inverse);
            // memcmp also tells 0.0 from -0.0, which EXPECT_EQ on doubles would treat as equal.
            EXPECT_EQ(std::memcmp(re.data(), re2.data(), n * sizeof(double)), 0);
            EXPECT_EQ(std::memcmp(im.data(), im2.data(), n * sizeof(double)), 0);
        }
    }
    CFftTables bad;
    // 12 is a multiple of 4 but no power of two; after the failed Build the object still reports
    // size 0.
    EXPECT_EQ(bad.Build(12), 1);
    EXPECT_EQ(bad.Size(), 0);
}

TEST(PowerAndPhase, ofAConstantFrameHasOnlyDc)
{
    const int n = 32;
    std::vector<double> re(n, 3.5), im(n, 0.0), power(n), phase(n);
    ASSERT_EQ(ComplexFft(re.data(), im.data(), n, 0), 0);
    int half = 0;
    PowerAndPhase(re.data(), im.data(), power.data(), phase.data(), n, half);
    EXPECT_EQ(half, 16);
    EXPECT_DOUBLE_EQ(re[0], 3.5);
    EXPECT_DOUBLE_EQ(power[0], 3.5 * 3.5);
    // Rounding may leave amplitudes near 1e-14 in the other bins, hence the bound of 1e-28 on
    // their squares.
    for (int i = 1; i < n; ++i) EXPECT_NEAR(power[i], 0.0, 1e-28) << i;
    // The phase can be exactly 0 only because bins of negligible power are given phase 0; the
    // angle of a rounding residue would be arbitrary.
    for (int i = 0; i < n; ++i) EXPECT_EQ(phase[i], 0.0) << i;
}

struct PhaseCase {
    const char* name;
    double re, im, phase;
};

TEST(PowerAndPhase, followsTheQuadrantRules)
{
    // Its square lies below the 1e-16 power floor, so these bins must report 0 where the plain
    // angle would be near -pi or -pi / 2.
    const double tiny = std::sqrt(1e-17);  // power 1e-17
    // The -0 row differs from std::atan2, which returns -pi for (-0.0, -1.0); here the negative
    // real axis gives +pi whatever the sign of zero.
    const PhaseCase cases[] = {
        {"positive imaginary axis", 0.0, 2.0, kPi / 2},
        {"negative imaginary axis", 0.0, -2.0, -kPi / 2},
        {"negative real axis", -1.0, 0.0, kPi},
        {"negative real axis, -0 imaginary", -1.0, -0.0, kPi},
        {"positive real axis", 1.0, 0.0, 0.0},
        {"second quadrant", -1.0, 1.0, 3 * kPi / 4},
        {"third quadrant", -1.0, -1.0, -3 * kPi / 4},
        {"fourth quadrant", 1.0, -1.0, -kPi / 4},
        {"power 1e-17, third quadrant", -tiny, -1e-30, 0.0},
        {"power 1e-17, imaginary axis", 0.0, -tiny, 0.0},
        {"power exactly 1e-16", 1e-8, 0.0, 0.0},
    };
    for (const PhaseCase& c : cases) {
        double power = 0, phase = 0;
        int half = 0;
        PowerAndPhase(&c.re, &c.im, &power, &phase, 1, half);
        EXPECT_DOUBLE_EQ(phase, c.phase) << c.name;
        EXPECT_EQ(power, c.re * c.re + c.im * c.im) << c.name;
        // the vectorised phase follows the same rules
        double fast = 0;
        PhasesOfBins(&c.re, &c.im, &fast, 1);
        EXPECT_DOUBLE_EQ(fast, c.phase) << c.name;
    }
}

TEST(PhasesOfBins, agreesWithTheArctangentOfTheLibrary)
{
    analysis_signals::Noise noise(5);
    const int n = 20000;
    std::vector<double> re(n), im(n), fast(n);
    for (int i = 0; i < n; ++i) {
        // magnitudes over many decades, all quadrants, ratios near 0, 1 and infinity
        re[i] = noise.Next() * std::pow(10.0, 6.0 * noise.Next());
        im[i] = noise.Next() * std::pow(10.0, 6.0 * noise.Next());
    }
    PhasesOfBins(re.data(), im.data(), fast.data(), n);
    for (int i = 0; i < n; ++i) {
        const double exact = BinPhase(re[i], im[i], re[i] * re[i] + im[i] * im[i]);
        // The error bound is relative, about 2.8e-15 for an angle near pi. The 1e-300 keeps a tiny
        // allowance when the exact phase is 0 and the relative part vanishes.
        ASSERT_NEAR(fast[i], exact, 4.0 * std::numeric_limits<double>::epsilon() * std::fabs(exact) + 1e-300)
            << re[i] << " " << im[i];
    }
}

TEST(ApplyWindow, hammingOfFivePoints)
{
    // Ones turn the result into the window itself. The cosine spans n - 1 = 4 steps, so both ends
    // get 0.54 - 0.46 = 0.08 and the centre 0.54 + 0.46 = 1.
    double v[5] = {1, 1, 1, 1, 1};
    ApplyWindow(v, 5, kWindowHamming);
    const double expected[5] = {0.08, 0.54, 1.0, 0.54, 0.08};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(v[i], expected[i], 1e-15) << i;
}

TEST(ApplyWindow, hannAndBlackmanEndAtZeroAndPeakAtOne)
{
    for (int type : {kWindowHann, kWindowBlackman}) {
        double v[5] = {2, 2, 2, 2, 2};
        ApplyWindow(v, 5, type);
        EXPECT_NEAR(v[0], 0.0, 1e-15);
        EXPECT_NEAR(v[4], 0.0, 1e-15);
        EXPECT_NEAR(v[2], 2.0, 1e-15);
        // At a quarter of the span the cosine is 0: Hann gives 0.5 and Blackman 0.42 - 0.08 =
        // 0.34, each multiplied by the input 2.
        EXPECT_NEAR(v[1], type == kWindowHann ? 1.0 : 2.0 * 0.34, 1e-15);
    }
}

TEST(ApplyWindow, leavesValuesForAnUnknownType)
{
    double v[4] = {1.5, -2.0, 3.25, 7.0};
    // Type 7 matches no window, and the exact checks below show that nothing is scaled.
    ApplyWindow(v, 4, 7);
    EXPECT_EQ(v[0], 1.5);
    EXPECT_EQ(v[1], -2.0);
    EXPECT_EQ(v[2], 3.25);
    EXPECT_EQ(v[3], 7.0);
}

}  // namespace
