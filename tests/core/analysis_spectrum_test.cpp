// Short-time spectrum, wideband phase restoration and decibel conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <sched.h>
#include <numbers>
#include <vector>

#include "analysis/DecibelKernels.h"
#include "analysis/Fft.h"
#include "analysis/ParallelFor.h"
#include "analysis/VectorMath.h"
#include "analysis/SliceWorkspace.h"
#include "analysis/Spectrum.h"
#include "analysis_signals.h"

namespace {

constexpr double kPi = std::numbers::pi;

// The first glottal pulse comes only after about 400 samples at 110 Hz, so an offset beyond that
// puts the slice inside the voiced part. SpeechLike scales by the peak of the whole run, offset
// included, so slices with different offsets are not cut from one identical signal.
std::vector<double> Speech(int length, int offset = 0)
{
    std::vector<double> s = analysis_signals::SpeechLike(length + offset, 44100);
    return std::vector<double>(s.begin() + offset, s.end());
}

TEST(SenseModeBands, followsTheSenseModeTable)
{
    struct Row {
        int fftSize, fine, n, lo, hi, kind;
    };
    // In each row the highest band is n/2 - 1, for example 15 of 32 or 31 of 64, so the band at
    // half the sampling rate is left out. The fine mode also leaves out band 0, and its transform
    // shrinks from 64 to 32 points at the smallest FFT size.
    const Row rows[] = {
        {256, 0, 4, 0, 1, 0},   {4096, 0, 4, 0, 1, 0},    {32768, 0, 4, 0, 1, 0},
        {256, 1, 32, 1, 15, 2}, {512, 1, 64, 1, 31, 2},   {4096, 1, 64, 1, 31, 2},
    };
    for (const Row& r : rows) {
        const SenseBands b = SenseModeBands(r.fftSize, r.fine);
        EXPECT_EQ(b.bandSize, r.n) << r.fftSize << " " << r.fine;
        EXPECT_EQ(b.bandLo, r.lo);
        EXPECT_EQ(b.bandHi, r.hi);
        EXPECT_EQ(b.kind, r.kind);
    }
}

TEST(UnwrappedIncrement, unwrapsOnlyAForwardCrossingOfPi)
{
    struct Row {
        const char* name;
        double p, q, increment;
        int wraps;
    };
    // The rule is to add 2 pi to a falling phase only if the resulting forward step stays below
    // pi. From 3 to -3 that step is 2 pi - 6 = 0.28, so it is taken; from 0.5 to -2 it would be
    // 3.78, so the plain difference of -2.5 stays. A rise is never unwrapped downwards, which is
    // why -3 to +3 gives the full 6.0.
    const Row rows[] = {
        {"+3 to -3 crosses +pi forward", 3.0, -3.0, 2 * kPi - 6.0, 1},
        {"-3 to +3 is not unwrapped", -3.0, 3.0, 6.0, 0},
        {"small forward step", 1.0, 1.5, 0.5, 0},
        {"small backward step", 1.5, 1.0, -0.5, 0},
        {"+0.5 to -2: forward distance above pi, no unwrap", 0.5, -2.0, -2.5, 0},
        {"+1 to -2.5: forward distance below pi, unwrapped", 1.0, -2.5, 2 * kPi - 3.5, 1},
    };
    for (const Row& r : rows) {
        int wraps = 0;
        EXPECT_NEAR(UnwrappedIncrement(r.p, r.q, wraps), r.increment, 1e-12) << r.name;
        EXPECT_EQ(wraps, r.wraps) << r.name;
    }
    // The wrap count is read and increased, not reset, so callers can carry it from one sample to
    // the next.
    int wraps = 4;  // a running count only shifts both phases alike
    EXPECT_NEAR(UnwrappedIncrement(3.0, -3.0, wraps), 2 * kPi - 6.0, 1e-12);
    EXPECT_EQ(wraps, 5);
}

TEST(RestoreWidebandPhase, marksASilentSliceInEveryBin)
{
    const int f = 256;
    // Silence is judged by how much the samples vary and not by their level: a constant 1000
    // counts as silent just as zeros do.
    std::vector<std::vector<double>> slices = {std::vector<double>(f, 0.0),
                                               std::vector<double>(f, 1000.0)};
    std::vector<double> wobble(f);
    for (int i = 0; i < f; ++i) wobble[i] = 1000.0 + (i % 2 == 0 ? 2.45 : -2.45);  // span 4.9
    slices.push_back(wobble);
    for (int fine : {0, 1}) {
        for (const auto& slice : slices) {
            CSliceWorkspace workspace;
            const SenseBands b = SenseModeBands(f, fine);
            // The prefilled 5.0 shows up any bin that the call leaves unwritten; a silent slice
            // must give the mark -1 in all of them while still returning 0 and a valid half.
            std::vector<double> recovery(f / 2, 5.0);
            int half = 0;
            // The upper band is passed before the lower one, the reverse of the order bandLo,
            // bandHi used for the rows above.
            ASSERT_EQ(RestoreWidebandPhase(workspace, slice.data(), f, b.bandSize, b.bandHi,
                                           b.bandLo, recovery.data(), half, 0.0005, b.kind),
                      0);
            EXPECT_EQ(half, f / 2);
            for (double v : recovery) ASSERT_EQ(v, -1.0);

            std::vector<double> ps(f / 2), ds(f / 2), ar(f / 2), dr(f / 2);
            ASSERT_EQ(SingleSpectrum(workspace, slice.data(), f, fine, 0.0005, ps.data(),
                                     ds.data(), ar.data(), dr.data()),
                      0);
            // Comparing with the first value also catches a result that is not a number, because
            // such a value does not equal even itself.
            for (double v : dr) EXPECT_EQ(v, dr[0]) << "a silent slice shows at the floor";
        }
    }
}

TEST(RestoreWidebandPhase, repeatsTheLastWhitenedSampleAtTheBandWindowEdge)
{
    const int f = 1024;
    const std::vector<double> slice = Speech(f, 3000);
    std::vector<double> recovery(f / 2);
    int half = 0;

    // normal mode, 4-point bands: at m = F-1 all four inputs are w[F-1]
    CSliceWorkspace normal;
    // The band transform at sample m reads w[m] to w[m+3] with the index held at F-1. Four equal
    // inputs give band 0 their mean, w[F-1], and let band 1 cancel to zero.
    ASSERT_EQ(RestoreWidebandPhase(normal, slice.data(), f, 4, 1, 0, recovery.data(), half,
                                   0.0005, 0),
              0);
    const double last = normal.Whitened()[f - 1];
    // Without a nonzero last sample the edge checks below could pass on zeros alone.
    ASSERT_NE(last, 0.0);
    EXPECT_EQ(normal.BandValue(0, f - 1), last);
    EXPECT_EQ(normal.BandValue(1, f - 1), 0.0);
    // At F-2 the inputs are w[F-2] and three times the last sample. In band 1 the factors are 1,
    // -j, -1 and j, so the second and fourth inputs cancel and (w[F-2] - last) / 4 remains.
    EXPECT_EQ(normal.BandValue(1, f - 2), (normal.Whitened()[f - 2] - last) * 0.25);

    // fine mode: at F-1 every band above 0 is empty (phase 0); at F-2 it is
    // real, so its phase is exactly 0 or +pi, never -pi
    CSliceWorkspace fine;
    ASSERT_EQ(RestoreWidebandPhase(fine, slice.data(), f, 64, 31, 1, recovery.data(), half,
                                   0.0005, 2),
              0);
    // With inputs a, b, b and so on, every band above 0 sums to a - b, since the other 63 factors
    // add up to -1. The phase is therefore 0 for a >= b and pi for a < b. The sign of a zero
    // imaginary part matters: atan2 would turn a negative zero into -pi.
    const double expected = fine.Whitened()[f - 2] < fine.Whitened()[f - 1] ? kPi : 0.0;
    for (int band = 1; band <= 31; ++band) {
        EXPECT_EQ(fine.BandValue(band, f - 1), 0.0) << band;
        EXPECT_EQ(fine.BandValue(band, f - 2), expected) << band;
    }
}

TEST(RestoreWidebandPhase, givesPhaseIncrementBandsBinsOneAndTwoFromBinThree)
{
    const int f = 512;
    const std::vector<double> slice = Speech(f, 1000);
    CSliceWorkspace workspace;
    std::vector<double> recovery(f / 2);
    int half = 0;
    // Lower and upper band are both 5, so the result comes from a single phase band and the
    // filling of the low bins is not blurred by a sum over bands.
    ASSERT_EQ(RestoreWidebandPhase(workspace, slice.data(), f, 64, 5, 5, recovery.data(), half,
                                   0.0005, 2),
              0);
    EXPECT_EQ(recovery[0], 0.0);
    // Bin 3 must be positive, or the two equalities below could hold merely because all three bins
    // are zero. Bin 4 differs, which shows that the copying stops at bin 2.
    EXPECT_GT(recovery[3], 0.0);
    EXPECT_EQ(recovery[1], recovery[3]);
    EXPECT_EQ(recovery[2], recovery[3]);
    EXPECT_NE(recovery[4], recovery[3]);
}

TEST(RestoreWidebandPhase, weightsBandZeroByOneHalf)
{
    const int f = 512;
    const std::vector<double> slice = Speech(f, 500);
    CSliceWorkspace workspace;
    std::vector<double> recovery(f / 2);
    int half = 0;
    // Upper and lower band are both 0, so recovery holds the contribution of band 0 alone and can
    // be rebuilt step by step from the whitened samples.
    ASSERT_EQ(RestoreWidebandPhase(workspace, slice.data(), f, 4, 0, 0, recovery.data(), half,
                                   0.0005, 0),
              0);
    // band 0 of a 4-point transform: the mean of the 4 window values
    const double* w = workspace.Whitened();
    std::vector<double> re(f), im(f, 0.0), power(f), phase(f);
    // This is a moving average over four samples with the index held at the end: for m = 510 it
    // adds w[510] and three times w[511]. It has to repeat the last sample as the band transform
    // does, or the upper bins would differ.
    for (int m = 0; m < f; ++m) {
        double sum = 0;
        for (int l = 0; l < 4; ++l) sum += w[std::min(m + l, f - 1)];
        re[m] = sum / 4;
    }
    ApplyWindow(re.data(), f, kWindowHamming);
    ASSERT_EQ(ComplexFft(re.data(), im.data(), f, 0), 0);
    PowerAndPhase(re.data(), im.data(), power.data(), phase.data(), f, half);
    EXPECT_EQ(recovery[0], 0.0);
    // The tolerance has a part fixed by power[1] because weak bins carry rounding errors from the
    // strong ones, so a purely relative limit would be too tight for them.
    for (int i = 1; i < f / 2; ++i)
        ASSERT_NEAR(recovery[i], 0.5 * power[i], 1e-9 * power[1] + 1e-12 * recovery[i]) << i;
}

TEST(RestoreWidebandPhase, staysFiniteForANoiseParameterOfZeroOrBelow)
{
    const int f = 1024;
    const std::vector<double> slice = Speech(f, 2000);
    // NaN is in the list because it fails every ordered comparison, so a check for values below or
    // equal to zero alone would let it through.
    for (double noise : {0.0, -0.0005, -1.0, std::nan("")}) {
        for (int fine : {0, 1}) {
            CSliceWorkspace workspace;
            std::vector<double> ps(f / 2), ds(f / 2), ar(f / 2), dr(f / 2);
            ASSERT_EQ(SingleSpectrum(workspace, slice.data(), f, fine, noise, ps.data(),
                                     ds.data(), ar.data(), dr.data()),
                      0);
            for (int j = 0; j < f / 2; ++j) {
                ASSERT_TRUE(std::isfinite(ds[j])) << noise;
                ASSERT_TRUE(std::isfinite(dr[j])) << noise;
                ASSERT_TRUE(std::isfinite(ar[j])) << noise;
            }
            // no noise floor: whitening leaves every bin with power at unit magnitude
            const double* w = workspace.Whitened();
            double energy = 0;
            for (int m = 0; m < f; ++m) energy += w[m] * w[m];
            // By Parseval's relation, F-1 bins of magnitude 1 and an empty bin 0 give a sum of
            // squares of F * (F-1) when the inverse transform has no 1/F factor. Divided by F =
            // 1024 that is 1023. A bin left out or weighted differently would change the sum.
            EXPECT_NEAR(energy / f, f - 1, 1e-6 * f) << "bins 1..F-1 all of magnitude 1";
        }
    }
}

TEST(RestoreWidebandPhase, refusesUnusableSizes)
{
    // A constant slice is silent and gives 0 with usable sizes, so a nonzero result here can only
    // come from the sizes: 6 is not a power of two, and band 64 lies beyond the bands 0 to 63 of a
    // 64-point transform.
    const std::vector<double> slice(256, 1.0);
    std::vector<double> recovery(128, 7.0);
    CSliceWorkspace workspace;
    int half = 0;
    EXPECT_NE(RestoreWidebandPhase(workspace, slice.data(), 256, 6, 1, 0, recovery.data(), half,
                                   0.0005, 0),
              0);
    // The refused call still overwrites the 7.0 with the silence mark, so a caller that goes on
    // does not show old values.
    EXPECT_EQ(recovery[5], -1.0);
    EXPECT_NE(RestoreWidebandPhase(workspace, slice.data(), 256, 64, 64, 1, recovery.data(),
                                   half, 0.0005, 2),
              0);
}

TEST(ToDecibelPair, forOneValue)
{
    // ps and ar are both input and output: each is divided by its own maximum, so a single value
    // becomes 1 and lands at 0 dB.
    double ps = 4, ds = 99, ar = 2, dr = 99;
    ToDecibelPair(&ps, &ds, &ar, &dr, 1);
    EXPECT_EQ(ps, 1.0);
    EXPECT_EQ(ds, 0.0);
    EXPECT_DOUBLE_EQ(ar, 1.0);
    EXPECT_NEAR(dr, 0.0, 1e-12);
}

TEST(ToDecibelPair, mapsRecoveryOntoTheStandardRangeWithFloors)
{
    // ms = 100: a recovery value a ends at 20*log10(100)*(a/mr - 1) dB
    double ps[4] = {100, 1, 0, 0.01};
    double ar[4] = {8, 4, 0, -1};
    double ds[4], dr[4];
    ToDecibelPair(ps, ds, ar, dr, 4);
    EXPECT_DOUBLE_EQ(ds[0], 0.0);
    EXPECT_DOUBLE_EQ(ds[1], -40.0);
    EXPECT_DOUBLE_EQ(ds[2], -80.0) << "zero power shows at the smallest positive value";
    EXPECT_DOUBLE_EQ(ds[3], -80.0);
    EXPECT_NEAR(dr[0], 0.0, 1e-12);
    EXPECT_NEAR(dr[1], -20.0, 1e-12);
    EXPECT_NEAR(dr[2], -20.0, 1e-12) << "0 and -1 show at the recovery floor";
    EXPECT_NEAR(dr[3], -20.0, 1e-12);
}

TEST(ToDecibelPair, fallsBackToScaleOneForZeroOrQuietPower)
{
    // With no positive power there is no maximum to divide by and no floor to take, so the scale
    // falls back to 1, whose logarithm of 0 puts both outputs at 0 dB.
    double ps[3] = {0, 0, 0}, ar[3] = {3, 1, 0}, ds[3], dr[3];
    ToDecibelPair(ps, ds, ar, dr, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ds[i], 0.0);
        EXPECT_EQ(dr[i], 0.0);
    }
    // A maximum of 0.5 would give a negative range of 20*log10(0.5) = -6 dB and turn the recovery
    // upside down, with the weaker value 1 at +4 dB. The fallback flattens it to 0 instead.
    double quiet[2] = {0.5, 0.25}, qar[2] = {3, 1}, qds[2], qdr[2];
    ToDecibelPair(quiet, qds, qar, qdr, 2);
    EXPECT_EQ(qdr[0], 0.0);
    EXPECT_EQ(qdr[1], 0.0);
}

TEST(ToDecibelPair, doesNothingWhenAnArrayIsMissing)
{
    double ps[2] = {4, 2}, ar[2] = {2, 1}, ds[2] = {7, 7};
    // The check for missing arrays has to come before any work, since ps and ar are changed in
    // place and would otherwise be left half converted.
    ToDecibelPair(ps, ds, ar, nullptr, 2);
    EXPECT_EQ(ps[0], 4.0);
    EXPECT_EQ(ar[0], 2.0);
    EXPECT_EQ(ds[0], 7.0);
}

TEST(ToDecibelPair, givesTheSameBitsOnAnyNumberOfThreads)
{
    const std::size_t count = 300000;
    analysis_signals::Noise noise(9);
    std::vector<double> ps(count), ar(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The powers span 16 decades and every 97th recovery value is the silence mark, so the
        // maxima and floors found by each thread have to be combined correctly.
        ps[i] = std::pow(10.0, 8.0 * noise.Next());
        ar[i] = i % 97 == 0 ? -1.0 : std::fabs(noise.Next()) * 1e5;
    }
    // The second run needs its own copies, as the first one overwrites ps and ar.
    std::vector<double> ps2 = ps, ar2 = ar, ds(count), dr(count), ds2(count), dr2(count);
    ToDecibelPair(ps.data(), ds.data(), ar.data(), dr.data(), count, 1);
    // 300000 does not divide evenly by 7, so the threads cannot all get equal shares.
    ToDecibelPair(ps2.data(), ds2.data(), ar2.data(), dr2.data(), count, 7);
    EXPECT_EQ(std::memcmp(ds.data(), ds2.data(), count * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(dr.data(), dr2.data(), count * sizeof(double)), 0);
}

TEST(AlignRecoveryLevels, movesEachColumnToTheStandardMeanAndClipsAtZero)
{
    const int bins = 4;
    // column 0: standard bins 1..3 average -60, recovery -20 -> lowered by 40
    // column 1: standard mean -10, recovery mean -20 -> raised by 10, clipped
    std::vector<double> ds = {5, -60, -50, -70, 5, -10, -10, -10};
    std::vector<double> dr = {3, -20, -10, -30, 3, -30, 0, -30};
    AlignRecoveryLevels(ds.data(), dr.data(), 2, bins, 0);
    const std::vector<double> expected = {3, -60, -50, -70, 3, -20, 0, -20};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(dr[i], expected[i], 1e-12) << i;
}

TEST(AlignRecoveryLevels, forPhaseIncrementBandsFirstMovesTheMaximumToZero)
{
    std::vector<double> ds = {0, -60, -60, -60};
    std::vector<double> dr = {9, -10, -30, 4};  // bin 0 is never looked at or changed
    std::vector<double> kind0 = dr;
    // For kind 2 the maximum 4 first moves to 0, giving -14, -34 and 0 with mean -16; the shift of
    // -44 then leaves -58, -78 and -44. Kind 0 reaches the same values by a single shift of -48.
    AlignRecoveryLevels(ds.data(), dr.data(), 1, 4, 2);
    AlignRecoveryLevels(ds.data(), kind0.data(), 1, 4, 0);
    EXPECT_EQ(dr[0], 9.0);
    // the global shift vanishes in the per-column mean alignment
    for (int j = 1; j < 4; ++j) EXPECT_NEAR(dr[j], kind0[j], 1e-12);
    std::vector<double> ds2 = {0, -1, -1, -1, 0, -1, -1, -1};
    std::vector<double> dr2 = {0, -10, -30, 4, 0, -100, -100, -100};
    AlignRecoveryLevels(ds2.data(), dr2.data(), 2, 4, 2);
    // The global shift leaves this bin at 0, and raising its column mean from -16 to -1 would take
    // it to 15, so the cut at zero decides the result.
    EXPECT_NEAR(dr2[3], 0.0, 1e-12);
}

TEST(SpectrumOfASlice, clearsBinZeroInTheColumnButKeepsItInTheSingleSpectrum)
{
    const int f = 512;
    std::vector<double> slice = Speech(f, 700);
    // The offset makes bin 0 the strongest of all, so keeping or clearing it changes the maximum
    // that both decibel scales depend on.
    for (double& v : slice) v += 3000.0;  // a large DC offset
    CSliceWorkspace workspace;
    std::vector<double> ps(f / 2), ds(f / 2), ar(f / 2), dr(f / 2), col(f / 2), rcol(f / 2);
    ASSERT_EQ(SingleSpectrum(workspace, slice.data(), f, 0, 0.0005, ps.data(), ds.data(),
                             ar.data(), dr.data()),
              0);
    ASSERT_EQ(SpectrogramColumn(workspace, slice.data(), f, 0, 0.0005, col.data(), rcol.data()),
              0);
    EXPECT_EQ(col[0], 0.0);
    EXPECT_EQ(rcol[0], 0.0);
    EXPECT_EQ(ps[0], 1.0) << "bin 0 of the single spectrum is its maximum";
    // The column is converted by hand on copies. Its maximum now comes from a bin of the speech
    // itself, so the range 20*log10(maximum) is smaller than in the single spectrum, and bin 40
    // moves with it.
    std::vector<double> ps2 = col, ds2(f / 2), ar2 = rcol, dr2(f / 2);
    ToDecibelPair(ps2.data(), ds2.data(), ar2.data(), dr2.data(), f / 2);
    EXPECT_GT(std::fabs(dr2[40] - dr[40]), 1.0) << "the DC bin sets a different scale";
}

}  // namespace

namespace {

// The vectorised logarithm and exponential against the library, over the
// ranges the decibel conversion meets (subnormal powers included).
TEST(VectorMath, decibelsAndExponentialAgreeWithTheLibrary)
{
    struct Row {
        const char* name;
        double from, to;  // log10 of the range of x
    };
    const Row rows[] = {{"subnormal", -322.0, -308.0}, {"tiny", -300.0, -20.0},
                        {"around one", -3.0, 3.0},     {"large", 3.0, 300.0}};
    for (const Row& r : rows) {
        for (int i = 0; i <= 10000; ++i) {
            const double x = std::pow(10.0, r.from + (r.to - r.from) * i / 10000.0);
            const double expected = 20.0 * std::log10(x);
            // Near x = 1 the logarithm approaches zero and a relative limit would shrink to
            // nothing, so the tolerance is absolute below 1 dB and relative above it.
            EXPECT_NEAR(decibels::DecibelsOf(x), expected, 1e-12 * std::max(1.0, std::fabs(expected)))
                << r.name << " x " << x;
        }
    }
    for (int i = 0; i <= 10000; ++i) {
        // The range stops short of about 709.8, where exp overflows a double, and of the subnormal
        // results at the lower end. The limit of 4e-16 is less than two steps of double precision.
        const double t = -700.0 + 1400.0 * i / 10000.0;
        const double e = vecmath::Exp(t);
        EXPECT_NEAR(e, std::exp(t), 4e-16 * std::exp(t)) << t;
    }
}

TEST(FinishSpectrogram, inPlaceGivesTheBitsOfTheConversionIntoSeparateMatrices)
{
    const int columns = 40, bins = 257;
    const std::size_t count = static_cast<std::size_t>(columns) * bins;
    analysis_signals::Noise noise(4);
    std::vector<double> ps(count), ar(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Bin 0 of each column is zero, as SpectrogramColumn leaves it, and some recovery values
        // carry the silence mark, so the floors take part in the comparison.
        ps[i] = i % bins == 0 ? 0.0 : std::pow(10.0, 6.0 * noise.Next());
        ar[i] = i % bins == 0 ? 0.0 : (i % 501 == 7 ? -1.0 : std::fabs(noise.Next()) * 1e4);
    }
    for (int kind : {0, 2}) {
        std::vector<double> ps1 = ps, ar1 = ar, ds(count), dr(count);
        FinishSpectrogram(ps1.data(), ds.data(), ar1.data(), dr.data(), columns, bins, kind, 3);
        std::vector<double> inStd = ps, inRec = ar;
        // Input and output are the same matrix here, so each value must be read before its result
        // is stored over it. The thread counts, 3 and 1, differ as well, so equal bits also show
        // that the division of work has no influence.
        FinishSpectrogram(inStd.data(), inStd.data(), inRec.data(), inRec.data(), columns, bins,
                          kind, 1);
        EXPECT_EQ(std::memcmp(ds.data(), inStd.data(), count * sizeof(double)), 0) << kind;
        EXPECT_EQ(std::memcmp(dr.data(), inRec.data(), count * sizeof(double)), 0) << kind;
    }
}

TEST(AllCores, countsTheCoresThisThreadMayRunOn)
{
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    // The first core of the present mask is used, because core 0 may not be among those this
    // thread is allowed to run on.
    int first = 0;
    while (!CPU_ISSET(first, &before)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int cores = AllCores();
    // The mask is restored before the expectations, so that the tests that follow are not confined
    // to one core.
    sched_setaffinity(0, sizeof before, &before);
    EXPECT_EQ(cores, 1);
    // The second call must see the restored mask, so the count cannot be remembered from an
    // earlier call.
    EXPECT_EQ(AllCores(), CPU_COUNT(&before));
}

}  // namespace
