// The element passes of the decibel conversion and the level alignment,
// vectorised (AVX-512, AVX2 or the baseline, chosen once at run time; all
// give the same bits).  Each works on one contiguous range; the callers in
// Spectrum.cpp split the matrices into ranges for their threads and combine
// the results.  20*log10 and exp are computed to a few units in the last
// place (see VectorMath.h), far inside 1e-6 dB of the library functions.
#pragma once

#include <algorithm>
#include <cstddef>

namespace decibels {

// Largest standard power (from 0), smallest positive standard power (from
// +infinity) and largest recovery value (from 0) of a range, folded into
// the values passed in.
struct Scan {
    double largestStd = 0.0;
    double smallestPositiveStd = __builtin_inf();
    double largestRecovery = 0.0;
};
void ScanPowers(const double* ps, const double* ar, std::size_t count, Scan& scan);
// Adds the scan of other values into scan: as one scan over both sets.
inline void MergeScan(Scan& scan, const Scan& other)
{
    scan.largestStd = std::max(scan.largestStd, other.largestStd);
    scan.smallestPositiveStd = std::min(scan.smallestPositiveStd, other.smallestPositiveStd);
    scan.largestRecovery = std::max(scan.largestRecovery, other.largestRecovery);
}

// ps[i] / ms in scaled (which may be ps itself, or null to leave the powers
// as they are) and ds[i] = 20 log10(ps[i] / ms), or floor where that
// quotient is not positive; ds may be ps.  Returns the sum of the ds values
// written (in a fixed order of eight partial sums).
double StandardToDecibels(const double* ps, double* scaled, double* ds, std::size_t count,
                          double ms, double floor);

// For every positive ar[i]: t = logMax * ar[i] / mr, ar[i] = exp(t) when t
// is positive, else t.  Folds the largest result (from 0) into largest and
// the smallest positive result into smallestPositive.
void ExponentiateRecovery(double* ar, std::size_t count, double logMax, double mr,
                          double& largest, double& smallestPositive);

// ar[i] / mr2 for positive ar[i] into scaled (ar itself, or null to leave
// ar as it is) and dr[i] = 20 log10(ar[i] / mr2) - shift, or floor - shift
// where ar[i] is not positive; dr may be ar.  Returns the sum of the dr
// values written.
double RecoveryToDecibels(const double* ar, double* scaled, double* dr, std::size_t count,
                          double mr2, double floor, double shift);

// dr[i] = min(dr[i] - shift, 0).
void LowerAndClip(double* dr, std::size_t count, double shift);

// Sum of a range in the order the conversions above use (eight partial
// sums over consecutive groups of eight, then added pairwise).
double Sum(const double* values, std::size_t count);

// 20 log10(x) by the same arithmetic as the passes above (x > 0).
double DecibelsOf(double x);

// Largest value of a range, starting from first.
double Largest(const double* values, std::size_t count, double first);

}  // namespace decibels
