#include "analysis/Spectrum.h"

#include <algorithm>
#include <cmath>
#include <array>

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

// Smallest positive value of a range, starting from 1.
double SmallestPositive(const double* values, std::size_t begin, std::size_t end)
{
    double smallest = 1.0;
    for (std::size_t i = begin; i < end; ++i)
        if (values[i] > 0.0 && values[i] < smallest) smallest = values[i];
    return smallest;
}

double Largest(const double* values, std::size_t begin, std::size_t end)
{
    double largest = 0.0;
    for (std::size_t i = begin; i < end; ++i) largest = std::max(largest, values[i]);
    return largest;
}

// Below this many values the passes run on the calling thread only.
constexpr std::size_t kParallelMinimum = 1 << 16;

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
    const int parts = count < kParallelMinimum ? 1 : std::clamp(threads, 1, kMaxParts);
    std::array<double, kMaxParts> partA{}, partB{};
    auto largestOf = [&](const std::array<double, kMaxParts>& part) {
        return *std::max_element(part.begin(), part.begin() + parts);
    };
    auto smallestOf = [&](const std::array<double, kMaxParts>& part) {
        return *std::min_element(part.begin(), part.begin() + parts);
    };

    // maxima of both arrays
    ParallelChunks(count, parts, [&](int part, std::size_t begin, std::size_t end) {
        partA[part] = Largest(ps, begin, end);
        partB[part] = Largest(ar, begin, end);
    });
    const double ms = PositiveOrOne(largestOf(partA));
    const double mr = PositiveOrOne(largestOf(partB));
    // The positive recovery values are mapped linearly onto the standard
    // decibel range: a -> exp(ln(ms) * a / mr), later normalised to 1.
    const double logMax = std::log(ms);
    ParallelChunks(count, parts, [&](int part, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) ps[i] = ps[i] / ms;
        partA[part] = SmallestPositive(ps, begin, end);
        for (std::size_t i = begin; i < end; ++i) {
            if (ar[i] > 0.0) {
                const double scaled = logMax * ar[i] / mr;
                ar[i] = scaled > 0.0 ? std::exp(scaled) : scaled;
            }
        }
        partB[part] = Largest(ar, begin, end);
    });
    const double stdFloor = 20.0 * std::log10(smallestOf(partA));
    const double mr2 = PositiveOrOne(largestOf(partB));
    ParallelChunks(count, parts, [&](int part, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            ds[i] = ps[i] > 0.0 ? 20.0 * std::log10(ps[i]) : stdFloor;
        for (std::size_t i = begin; i < end; ++i)
            if (ar[i] > 0.0) ar[i] = ar[i] / mr2;
        partB[part] = SmallestPositive(ar, begin, end);
    });
    const double recoveryFloor = 20.0 * std::log10(smallestOf(partB));
    ParallelChunks(count, parts, [&](int, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            dr[i] = ar[i] > 0.0 ? 20.0 * std::log10(ar[i]) : recoveryFloor;
    });
}

void AlignRecoveryLevels(const double* ds, double* dr, int sliceCount, int bins, int kind,
                         int threads)
{
    if (ds == nullptr || dr == nullptr || sliceCount < 1 || bins < 2) return;
    const std::size_t h = static_cast<std::size_t>(bins);
    const std::size_t columns = static_cast<std::size_t>(sliceCount);
    const int parts = columns * h < kParallelMinimum ? 1 : std::clamp(threads, 1, kMaxParts);
    double top = 0.0;
    if (kind == 2) {
        std::array<double, kMaxParts> partTop;
        partTop.fill(dr[1]);
        ParallelChunks(columns, parts, [&](int part, std::size_t begin, std::size_t end) {
            for (std::size_t k = begin; k < end; ++k)
                for (std::size_t j = 1; j < h; ++j) partTop[part] = std::max(partTop[part], dr[k * h + j]);
        });
        top = *std::max_element(partTop.begin(), partTop.begin() + parts);
    }
    ParallelChunks(columns, parts, [&](int, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            const double* s = ds + k * h;
            double* r = dr + k * h;
            if (kind == 2)
                for (std::size_t j = 1; j < h; ++j) r[j] = r[j] - top;
            double ms = 0.0;
            double mr = 0.0;
            for (std::size_t j = 1; j < h; ++j) {
                ms = ms + s[j];
                mr = mr + r[j];
            }
            ms = ms / (bins - 1);
            mr = mr / (bins - 1);
            for (std::size_t j = 1; j < h; ++j) r[j] = std::min(r[j] - (mr - ms), 0.0);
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
    workspace.StandardPower(slice, stdPower, stdPhase);
    workspace.Restore(slice, noise, fine != 0 ? 2 : 0, recoveryPower);
    recoveryPower[0] = 0.0;
    ToDecibelPair(stdPower, stdDb, recoveryPower, recoveryDb, half);
    return 0;
}

int SpectrogramColumn(CSliceWorkspace& workspace, const double* slice, int fftSize, int fine,
                      double noise, double* stdColumn, double* recoveryColumn)
{
    const int result = SetupFor(workspace, fftSize, fine);
    if (result != 0) return result;
    workspace.StandardPower(slice, stdColumn, nullptr);
    workspace.Restore(slice, noise, fine != 0 ? 2 : 0, recoveryColumn);
    recoveryColumn[0] = 0.0;
    stdColumn[0] = 0.0;
    return 0;
}

void FinishSpectrogram(double* stdPower, double* stdDb, double* recoveryPower, double* recoveryDb,
                       int sliceCount, int bins, int kind, int threads)
{
    if (sliceCount < 1 || bins < 1) return;
    ToDecibelPair(stdPower, stdDb, recoveryPower, recoveryDb,
                  static_cast<std::size_t>(sliceCount) * static_cast<std::size_t>(bins), threads);
    AlignRecoveryLevels(stdDb, recoveryDb, sliceCount, bins, kind, threads);
}
