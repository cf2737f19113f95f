#include "analysis/Pitch.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "analysis/Amplitudes.h"
#include "analysis/CWorkMemory.h"
#include "analysis/ParallelFor.h"

namespace {

constexpr double kFloorDb = -160.0;
constexpr double kVoicingDb = -30.0;      // quieter slices (relative to the loudest) get no pitch
constexpr double kOctaveDb = 40.0;        // octave step and second-harmonic tolerance
constexpr double kRecoveryHarmonicDb = 20.0;
constexpr double kStandardHarmonicDb = 6.0;
constexpr double kGateDb = -40.0;         // energy above 6 kHz from this level on: no pitch
constexpr double kLevelScale = 0.98;
// Below this many matrix values one thread is faster than starting more.
constexpr std::size_t kParallelMinimum = 1 << 16;

int BinOf(double hz, double binHz, int bins)
{
    return static_cast<int>(std::min(hz / binHz, static_cast<double>(bins)));
}

// Lowest bin of the largest value in v[begin..end-1]; begin < end.
int ArgMax(const double* v, int begin, int end)
{
    int best = begin;
    for (int j = begin + 1; j < end; ++j)
        if (v[j] > v[best]) best = j;
    return best;
}

// The largest of v[m-1], v[m], v[m+1] that lie inside 0..bins-1; -inf when
// none does.
double LargestAround(const double* v, int m, int bins)
{
    double largest = -std::numeric_limits<double>::infinity();
    for (int j = std::max(m - 1, 0); j <= m + 1 && j < bins; ++j) largest = std::max(largest, v[j]);
    return largest;
}

// What one slice yields before the voicing gate, which needs the loudest
// slice of the whole picture.
struct SliceResult {
    double power;     // sum of the standard amplitudes of bins 1..H-1
    double pitchHz;
    double level;     // dB, kFloorDb without pitch
    double harmonic;  // summed amplitude, kFloorDb without pitch
};

double HarmonicSum(const double* s, const double* r, int bins, int d, bool recoveryRule)
{
    double sum = 0.0;
    if (recoveryRule) {
        const double threshold = r[d] - kRecoveryHarmonicDb;
        for (int m = d; m < bins; m += d)
            if (LargestAround(r, m, bins) > threshold) sum += AmplitudeOf(LargestAround(s, m, bins));
    } else {
        const double threshold = s[d] - kStandardHarmonicDb;
        for (int m = d; m < bins; m += d) {
            const double level = LargestAround(s, m, bins);
            if (level > threshold) sum += AmplitudeOf(level);
        }
    }
    return sum;
}

SliceResult AnalyseSlice(const double* s, const double* r, int bins, const PitchBins& range,
                         bool recoveryRule)
{
    SliceResult out{SumOfAmplitudes(s + 1, bins - 1), 0.0, kFloorDb, kFloorDb};

    // The strongest recovery bin between 100 and 500 Hz ...
    const int lo = range.searchLo;
    int d = 0;
    double e = kFloorDb;
    if (lo < range.searchHi) {
        d = ArgMax(r, lo, range.searchHi);
        e = r[d];
    }
    // ... unless the strongest one up to 8 kHz lies above 2 kHz.
    if (lo < range.wideHi && ArgMax(r, lo, range.wideHi) > range.wideLimit) {
        d = 0;
        e = kFloorDb;
    }
    // Step an octave down while the bin there is within the tolerance.  Bin 0
    // halves to itself: the step ends there.
    while (d > 0 && d / 2 >= lo && r[d / 2] > e - kOctaveDb) {
        d /= 2;
        e = r[d];
    }
    // A pitch needs its second harmonic within the tolerance; bins beyond the
    // spectrum hold nothing.
    if (LargestAround(r, 2 * d, bins) <= e - kOctaveDb) return out;
    // Energy above 6 kHz (a fricative) rules the slice out.
    for (int j = range.gateLo; j < bins; ++j)
        if (r[j] >= kGateDb) return out;

    out.pitchHz = d * range.binHz;
    out.level = s[d];
    if (d != 0) out.harmonic = HarmonicSum(s, r, bins, d, recoveryRule);
    return out;
}

}  // namespace

PitchBins PitchSearchBins(int sampleRate, int bins)
{
    PitchBins range;
    if (sampleRate <= 0 || bins < 1) return range;
    const double b = static_cast<double>(sampleRate) / (2.0 * bins);
    range.binHz = b;
    range.searchLo = BinOf(100.0, b, bins);
    range.searchHi = BinOf(500.0, b, bins);
    range.wideHi = BinOf(8000.0, b, bins);
    range.wideLimit = 2000.0 / b;
    range.gateLo = BinOf(6000.0, b, bins);
    return range;
}

void ExtractPitchCurves(const double* stdDb, const double* recoveryDb, int sliceCount, int bins,
                        int sampleRate, int resultKind, const PitchCurves& out, int threads)
{
    if (!stdDb || !recoveryDb || !out.pitchHz || !out.level || !out.slicePower ||
        !out.harmonicPower || sliceCount < 1 || bins < 2 || sampleRate <= 0)
        return;
    const std::size_t h = static_cast<std::size_t>(bins);
    const std::size_t count = static_cast<std::size_t>(sliceCount);
    const PitchBins range = PitchSearchBins(sampleRate, bins);
    const bool recoveryRule = resultKind == kRecoveryShown;

    // Every slice on its own, in parallel; the results land in the output
    // arrays (power in slicePower) until the gates and scales below.
    const int parts = count * h < kParallelMinimum
                          ? 1
                          : std::clamp(threads, 1, static_cast<int>(std::min<std::size_t>(count, kMaxParts)));
    ParallelChunks(count, parts, [&](int, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            const SliceResult slice = AnalyseSlice(stdDb + k * h, recoveryDb + k * h, bins, range, recoveryRule);
            out.slicePower[k] = slice.power;
            out.pitchHz[k] = slice.pitchHz;
            out.level[k] = slice.level;
            out.harmonicPower[k] = slice.harmonic;
        }
    });

    // Slice power in dB relative to the loudest slice; quiet slices keep no
    // pitch.  (Without any power at all every slice counts as quiet.)
    const double loudest = *std::max_element(out.slicePower, out.slicePower + count);
    for (std::size_t k = 0; k < count; ++k) {
        const double ratio = loudest > 0.0 ? out.slicePower[k] / loudest : 0.0;
        const double db = ratio > 0.0 ? 20.0 * std::log10(ratio) : kFloorDb;
        if (!(db > kVoicingDb)) {
            out.pitchHz[k] = 0.0;
            out.level[k] = kFloorDb;
            out.harmonicPower[k] = kFloorDb;
        }
        out.slicePower[k] = (db - kFloorDb) / -kFloorDb;
    }

    // Harmonic power in dB relative to the largest sum, then to 0..1.
    const double strongest = *std::max_element(out.harmonicPower, out.harmonicPower + count);
    for (std::size_t k = 0; k < count; ++k) {
        double& v = out.harmonicPower[k];
        const double ratio = strongest > 0.0 ? v / strongest : 0.0;
        v = ratio > 0.0 ? 20.0 * std::log10(ratio) : kFloorDb;
        v = (v - kFloorDb) / -kFloorDb;
    }

    // Levels onto 0..0.98 between the lowest and the highest.
    const auto [lowest, highest] = std::minmax_element(out.level, out.level + count);
    const double lmin = *lowest, lmax = *highest;
    if (lmax == lmin)
        std::fill(out.level, out.level + count, 0.0);
    else if (lmin < 0.0)
        for (std::size_t k = 0; k < count; ++k) out.level[k] = (out.level[k] - lmin) / (lmax - lmin) * kLevelScale;
}

int ExtractPitchCurves(CWorkMemory& work, int sampleRate, int resultKind, int threadCount)
{
    if (!work.m_stdDb || !work.m_recoveryDb || !work.m_pitchHz || !work.m_pitchLevel ||
        !work.m_slicePower || !work.m_harmonicPower || work.m_sliceCount < 1 || work.Bins() < 2 ||
        sampleRate <= 0)
        return 2;
    const PitchCurves out{work.m_pitchHz.get(), work.m_pitchLevel.get(), work.m_slicePower.get(),
                          work.m_harmonicPower.get()};
    ExtractPitchCurves(work.m_stdDb.get(), work.m_recoveryDb.get(), work.m_sliceCount, work.Bins(),
                       sampleRate, resultKind, out, threadCount > 0 ? threadCount : AllCores());
    return 0;
}
