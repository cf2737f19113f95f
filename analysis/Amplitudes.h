// Linear amplitudes of decibel values, 10^(dB/20), for loops over many bins:
// the exponential is computed branch-free so that such loops vectorise (with
// AVX2 where the processor has it; both paths give the same bits).  The
// result lies within a few ulps of 10^(dB/20) (the rounding of dB*ln(10)/20
// adds up to about |dB|/8 ulps); results below the smallest subnormal are 0,
// above the largest double +inf.
#pragma once

double AmplitudeOf(double db);

// Sum of 10^(db[i]/20) for i in [0, count), added in eight interleaved
// partial sums (the order is fixed, so the sum is the same on every call).
double SumOfAmplitudes(const double* db, int count);
