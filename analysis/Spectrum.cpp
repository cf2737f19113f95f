#include "analysis/Spectrum.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <vector>

#include "analysis/DecibelKernels.h"
#include "analysis/ParallelFor.h"

namespace {

int SetupFor(CSliceWorkspace& workspace, int fftSize, int fine)
{
    const SenseBands bands = SenseModeBands(fftSize, fine);
    return workspace.Setup(fftSize, bands.bandSize, bands.bandLo, bands.bandHi);
}

// Positive maximum of a set: the largest value starting from 0, and 1 when
// none is positive.
double PositiveOrOne(double largest)
{
    return largest <= 0.0 ? 1.0 : largest;
}

// Below this many values the passes run on the calling thread only.
constexpr std::size_t kParallelMinimum = 1 << 16;

int PartsFor(std::size_t values, int threads)
{
    return values < kParallelMinimum ? 1 : std::clamp(threads, 1, kMaxParts);
}

// The scale of one decibel conversion, found by the scans.
struct DecibelScale {
    double ms = 1.0;         // standard maximum (1 when none is positive)
    double mr = 1.0;         // recovery maximum
    double logMax = 0.0;     // ln(ms)
    double stdFloor = 0.0;   // 20 log10 of the smallest positive normalised standard power
    double mr2 = 1.0;        // maximum after the exponential mapping
    double recoveryFloor = 0.0;
};

// Scan of both arrays: the two maxima, and the standard floor.  The smallest
// positive quotient ps[i]/ms is the quotient of the smallest positive ps[i]
// (division by a positive number keeps the order), unless it underflows.
// (scanned: the scan already made, which the scan pass is then spared.)
template <typename Ranges>
DecibelScale ScanScale(const double* ps, const double* ar, int parts, const Ranges& ranges,
                       const decibels::Scan* scanned = nullptr)
{
    decibels::Scan all;
    if (scanned != nullptr) {
        all = *scanned;
    } else {
        std::array<decibels::Scan, kMaxParts> scans{};
        ParallelChunks(ranges.count, parts, [&](int part, std::size_t begin, std::size_t end) {
            ranges.Each(begin, end, [&](std::size_t b, std::size_t e) {
                decibels::ScanPowers(ps + b, ar + b, e - b, scans[part]);
            });
        });
        for (int part = 0; part < parts; ++part) decibels::MergeScan(all, scans[part]);
    }
    DecibelScale scale;
    scale.ms = PositiveOrOne(all.largestStd);
    scale.mr = PositiveOrOne(all.largestRecovery);
    scale.logMax = std::log(scale.ms);
    double fs0 = 1.0;
    if (all.smallestPositiveStd != __builtin_inf()) {
        fs0 = std::min(1.0, all.smallestPositiveStd / scale.ms);
        if (!(fs0 > 0.0)) {  // underflow: the smallest positive quotient itself
            fs0 = 1.0;
            ranges.Each(0, ranges.count, [&](std::size_t b, std::size_t e) {
                for (std::size_t i = b; i < e; ++i) {
                    const double q = ps[i] / scale.ms;
                    if (q > 0.0 && q < fs0) fs0 = q;
                }
            });
        }
    }
    scale.stdFloor = decibels::DecibelsOf(fs0);
    return scale;
}

// The recovery maximum after the exponential mapping and the recovery
// floor, from the per-part results of that pass.
void RecoveryScale(DecibelScale& scale, const std::array<double, kMaxParts>& largest,
                   const std::array<double, kMaxParts>& smallest, int parts)
{
    double top = 0.0, low = __builtin_inf();
    for (int part = 0; part < parts; ++part) {
        top = std::max(top, largest[part]);
        low = std::min(low, smallest[part]);
    }
    scale.mr2 = PositiveOrOne(top);
    // as for the standard floor: the smallest positive quotient
    const double fr0 = low == __builtin_inf() ? 1.0 : std::min(1.0, low / scale.mr2);
    scale.recoveryFloor = decibels::DecibelsOf(fr0 > 0.0 ? fr0 : 1.0);
}

// Whole columns of h values: chunks of columns as element ranges.
struct ColumnRanges {
    std::size_t count, h;
    template <typename F>
    void Each(std::size_t begin, std::size_t end, const F& f) const
    {
        if (begin < end) f(begin * h, end * h);
    }
};

// The whole array as one range (ToDecibelPair), split evenly.
struct FlatRanges {
    std::size_t count;
    template <typename F>
    void Each(std::size_t begin, std::size_t end, const F& f) const
    {
        if (begin < end) f(begin, end);
    }
};

}  // namespace

int StandardPower(CSliceWorkspace& workspace, const double* slice, int fftSize, double* power,
                  double* phase)
{
    const int result = workspace.FftSize() == fftSize ? 0 : SetupFor(workspace, fftSize, 0);
    if (result != 0) {
        if (fftSize > 0) std::fill(power, power + fftSize / 2, 0.0);
        return result;
    }
    workspace.StandardPower(slice, power, phase);
    return 0;
}

int RestoreWidebandPhase(CSliceWorkspace& workspace, const double* slice, int fftSize,
                         int bandSize, int hi, int lo, double* recovery, int& half, double noise,
                         int kind)
{
    half = fftSize / 2;
    const int result = workspace.Setup(fftSize, bandSize, lo, hi);
    if (result != 0 || (kind != 0 && kind != 2)) {
        if (half > 0) std::fill(recovery, recovery + half, -1.0);
        return result != 0 ? result : 2;
    }
    workspace.Restore(slice, noise, kind, recovery);
    return 0;
}

void ToDecibelPair(double* ps, double* ds, double* ar, double* dr, std::size_t count,
                   int threads)
{
    if (ps == nullptr || ds == nullptr || ar == nullptr || dr == nullptr) return;
    const int parts = PartsFor(count, threads);
    const FlatRanges ranges{count};
    DecibelScale scale = ScanScale(ps, ar, parts, ranges);

    // Standard decibels, and the exponential mapping of the positive
    // recovery values onto the standard range.
    std::array<double, kMaxParts> largest{}, smallest{};
    ParallelChunks(count, parts, [&](int part, std::size_t begin, std::size_t end) {
        decibels::StandardToDecibels(ps + begin, ps + begin, ds + begin, end - begin, scale.ms,
                                     scale.stdFloor);
        largest[part] = 0.0;
        smallest[part] = __builtin_inf();
        decibels::ExponentiateRecovery(ar + begin, end - begin, scale.logMax, scale.mr,
                                       largest[part], smallest[part]);
    });
    RecoveryScale(scale, largest, smallest, parts);
    ParallelChunks(count, parts, [&](int, std::size_t begin, std::size_t end) {
        decibels::RecoveryToDecibels(ar + begin, ar + begin, dr + begin, end - begin, scale.mr2,
                                     scale.recoveryFloor, 0.0);
    });
}

void AlignRecoveryLevels(const double* ds, double* dr, int sliceCount, int bins, int kind,
                         int threads)
{
    if (ds == nullptr || dr == nullptr || sliceCount < 1 || bins < 2) return;
    const std::size_t h = static_cast<std::size_t>(bins);
    const std::size_t columns = static_cast<std::size_t>(sliceCount);
    const int parts = PartsFor(columns * h, threads);
    double top = 0.0;
    if (kind == 2) {
        std::array<double, kMaxParts> partTop;
        partTop.fill(dr[1]);
        ParallelChunks(columns, parts, [&](int part, std::size_t begin, std::size_t end) {
            for (std::size_t k = begin; k < end; ++k)
                partTop[part] = decibels::Largest(dr + k * h + 1, h - 1, partTop[part]);
        });
        top = *std::max_element(partTop.begin(), partTop.begin() + parts);
    }
    ParallelChunks(columns, parts, [&](int, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            double* r = dr + k * h;
            const double ms = decibels::Sum(ds + k * h + 1, h - 1) / (bins - 1);
            if (kind == 2)
                for (std::size_t j = 1; j < h; ++j) r[j] = r[j] - top;
            const double mr = decibels::Sum(r + 1, h - 1) / (bins - 1);
            decibels::LowerAndClip(r + 1, h - 1, mr - ms);
        }
    });
}

int SingleSpectrum(CSliceWorkspace& workspace, const double* slice, int fftSize, int fine,
                   double noise, double* stdPower, double* stdDb, double* recoveryPower,
                   double* recoveryDb, double* stdPhase)
{
    const int result = SetupFor(workspace, fftSize, fine);
    if (result != 0) return result;
    const int half = fftSize / 2;
    workspace.Analyse(slice, noise, fine != 0 ? 2 : 0, stdPower, stdPhase, recoveryPower);
    recoveryPower[0] = 0.0;
    ToDecibelPair(stdPower, stdDb, recoveryPower, recoveryDb, half);
    return 0;
}

int SpectrogramColumn(CSliceWorkspace& workspace, const double* slice, int fftSize, int fine,
                      double noise, double* stdColumn, double* recoveryColumn)
{
    const int result = SetupFor(workspace, fftSize, fine);
    if (result != 0) return result;
    workspace.Analyse(slice, noise, fine != 0 ? 2 : 0, stdColumn, nullptr, recoveryColumn);
    recoveryColumn[0] = 0.0;
    stdColumn[0] = 0.0;
    return 0;
}

void FinishSpectrogram(double* stdPower, double* stdDb, double* recoveryPower, double* recoveryDb,
                       int sliceCount, int bins, int kind, int threads, const decibels::Scan* scanned)
{
    if (sliceCount < 1 || bins < 1) return;
    if (!stdPower || !stdDb || !recoveryPower || !recoveryDb) return;
    const std::size_t h = static_cast<std::size_t>(bins);
    const std::size_t columns = static_cast<std::size_t>(sliceCount);
    if (bins < 2) {  // no bins to align
        ToDecibelPair(stdPower, stdDb, recoveryPower, recoveryDb, columns * h, threads);
        return;
    }
    // Converting in place (decibels written over the powers) leaves no
    // rescaled powers to keep.
    double* const stdScaled = stdDb == stdPower ? nullptr : stdPower;
    double* const recoveryScaled = recoveryDb == recoveryPower ? nullptr : recoveryPower;
    const int parts = PartsFor(columns * h, threads);

    // The scans, the conversions and the alignment go column by column, so
    // that a column is still in the processor cache when its means are
    // taken.  Three passes: maxima; standard decibels with their column
    // sums and the exponential mapping of the recovery values; recovery
    // decibels with the alignment of each column.
    DecibelScale scale = ScanScale(stdPower, recoveryPower, parts, ColumnRanges{columns, h}, scanned);

    std::vector<double> stdSums(columns);
    std::array<double, kMaxParts> largest{}, smallest{}, largestAbove0{};
    ParallelChunks(columns, parts, [&](int part, std::size_t begin, std::size_t end) {
        largest[part] = largestAbove0[part] = 0.0;
        smallest[part] = __builtin_inf();
        for (std::size_t k = begin; k < end; ++k) {
            const std::size_t at = k * h;
            auto scaled = [&](double* base) { return base ? base + at : nullptr; };
            decibels::StandardToDecibels(stdPower + at, scaled(stdScaled), stdDb + at, 1, scale.ms,
                                         scale.stdFloor);
            stdSums[k] = decibels::StandardToDecibels(stdPower + at + 1,
                                                      stdScaled ? stdScaled + at + 1 : nullptr,
                                                      stdDb + at + 1, h - 1, scale.ms, scale.stdFloor);
            decibels::ExponentiateRecovery(recoveryPower + at, 1, scale.logMax, scale.mr,
                                           largest[part], smallest[part]);
            decibels::ExponentiateRecovery(recoveryPower + at + 1, h - 1, scale.logMax, scale.mr,
                                           largestAbove0[part], smallest[part]);
        }
    });
    std::array<double, kMaxParts> largestAll{};
    double above0 = 0.0;
    for (int part = 0; part < parts; ++part) {
        largestAll[part] = std::max(largest[part], largestAbove0[part]);
        above0 = std::max(above0, largestAbove0[part]);
    }
    RecoveryScale(scale, largestAll, smallest, parts);

    // Kind 2 first moves the largest recovery value of bins 1..H-1 to 0 dB;
    // bins that hold no positive value sit at the floor.
    double top = 0.0;
    if (kind == 2) {
        const double q = above0 / scale.mr2;
        top = q > 0.0 ? std::max(decibels::DecibelsOf(q), scale.recoveryFloor) : scale.recoveryFloor;
    }
    const double norm = static_cast<double>(bins - 1);
    ParallelChunks(columns, parts, [&](int, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            const std::size_t at = k * h;
            decibels::RecoveryToDecibels(recoveryPower + at,
                                         recoveryScaled ? recoveryScaled + at : nullptr,
                                         recoveryDb + at, 1, scale.mr2, scale.recoveryFloor, 0.0);
            const double sum = decibels::RecoveryToDecibels(
                recoveryPower + at + 1, recoveryScaled ? recoveryScaled + at + 1 : nullptr,
                recoveryDb + at + 1, h - 1, scale.mr2, scale.recoveryFloor, top);
            const double ms = stdSums[k] / norm;
            const double mr = sum / norm;
            decibels::LowerAndClip(recoveryDb + at + 1, h - 1, mr - ms);
        }
    });
}
