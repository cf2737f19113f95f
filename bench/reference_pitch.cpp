/*
 * Derives four curves from a pair of decibel spectrograms: pitch, level at the pitch, slice power
 * and harmonic power. Slice powers come first, because they decide which slices are searched for a
 * pitch. The search takes the strongest low recovery bin, steps it down by octaves and drops it if
 * its second harmonic is weak or the high bins are strong. The last three curves are scaled at the
 * end, when the extremes over all slices are known; sliceCount must be at least 1.
 */
#include "reference_pitch.h"

#include <cmath>

namespace reference {

void ExtractPitch(const double* stdDb, const double* recoveryDb, int sliceCount, int bins,
                  int sampleRate, int resultKind, double* pitchHz, double* level,
                  double* slicePower, double* harmonicPower)
{
    const int K = sliceCount, H = bins;
    // Width of a bin in Hz: 44100 Hz with 256 bins gives 86.1, so 100 to 500 Hz becomes bins 1 to
    // 4.
    const double b = (double)sampleRate / (2 * bins);
    for (int k = 0; k < K; k++) {
        pitchHz[k] = 0;
        level[k] = -160;
        slicePower[k] = -160;
        harmonicPower[k] = -160;
    }
    // slice power
    double pmax = 0;
    for (int k = 0; k < K; k++) {
        const double* S = stdDb + (long)k * H;
        double p = 0;
        for (int j = 1; j < H; j++) p += std::pow(10.0, S[j] / 20.0);
        slicePower[k] = p;
        if (k == 0 || p > pmax) pmax = p;
    }
    for (int k = 0; k < K; k++) {
        double v = pmax > 0 ? slicePower[k] / pmax : 0;
        slicePower[k] = v > 0 ? 20 * std::log10(v) : -160;
    }
    // pitch of the voiced slices
    for (int k = 0; k < K; k++) {
        // Slices 30 dB or more below the loudest keep the reset values.
        if (!(slicePower[k] > -30)) continue;
        const double* S = stdDb + (long)k * H;
        const double* R = recoveryDb + (long)k * H;
        int lo = (int)(100 / b), hi = (int)(500 / b), w = (int)(8000 / b);
        if (hi > H) hi = H;
        if (w > H) w = H;
        int d = 0;
        double e = -160;
        for (int j = lo; j < hi; j++)
            if (j == lo || R[j] > e) {
                d = j;
                e = R[j];
            }
        int f = -1;
        for (int j = lo; j < w; j++)
            if (f < 0 || R[j] > R[f]) f = j;
        // With the strongest bin above 2000 Hz the slice has no pitch; d = 0 also skips the octave
        // step and the harmonic sum.
        if (f >= 0 && f > 2000 / b) {
            d = 0;
            e = -160;
        }
        // bin 0 halves to itself: the octave step stops there
        while (d > 0 && d / 2 >= lo && R[d / 2] > e - 40) {
            d = d / 2;
            e = R[d];
        }
        // bins beyond the spectrum hold nothing
        double g = -HUGE_VAL;
        if (2 * d < H) g = R[2 * d];
        if (2 * d - 1 >= 0 && 2 * d - 1 < H && R[2 * d - 1] > g) g = R[2 * d - 1];
        if (2 * d + 1 < H && R[2 * d + 1] > g) g = R[2 * d + 1];
        if (g <= e - 40) continue;
        pitchHz[k] = d * b;
        level[k] = S[d];
        if (d != 0) {
            double sum = 0;
            // Looks one bin to either side, as the true harmonics drift off the multiples of a
            // rounded d. The spectrum shown decides what counts, but the sum is of standard
            // amplitudes.
            for (int m = d; m < H; m += d) {
                double r = R[m], s = S[m];
                if (m - 1 >= 0 && R[m - 1] > r) r = R[m - 1];
                if (m + 1 < H && R[m + 1] > r) r = R[m + 1];
                if (m - 1 >= 0 && S[m - 1] > s) s = S[m - 1];
                if (m + 1 < H && S[m + 1] > s) s = S[m + 1];
                if (resultKind == 2 ? r > R[d] - 20 : s > S[d] - 6) sum += std::pow(10.0, s / 20.0);
            }
            harmonicPower[k] = sum;
        }
        int u = (int)(6000 / b);
        if (u < H) {
            for (int j = u; j < H; j++)
                if (R[j] >= -40) {
                    pitchHz[k] = 0;
                    level[k] = -160;
                    harmonicPower[k] = -160;
                    break;
                }
        }
    }
    for (int k = 0; k < K; k++) slicePower[k] = (slicePower[k] + 160) / 160;
    // harmonic power
    double hmax = harmonicPower[0];
    for (int k = 1; k < K; k++)
        if (harmonicPower[k] > hmax) hmax = harmonicPower[k];
    for (int k = 0; k < K; k++) {
        if (hmax > 0) {
            // Slices without harmonics still hold -160, so v is negative and they end at 0 after
            // scaling.
            double v = harmonicPower[k] / hmax;
            harmonicPower[k] = v > 0 ? 20 * std::log10(v) : -160;
        } else {
            harmonicPower[k] = -160;
        }
        harmonicPower[k] = (harmonicPower[k] + 160) / 160;
    }
    // level
    double lmin = level[0], lmax = level[0];
    for (int k = 1; k < K; k++) {
        if (level[k] < lmin) lmin = level[k];
        if (level[k] > lmax) lmax = level[k];
    }
    // Equal levels would divide 0 by 0.
    if (lmax == lmin) {
        for (int k = 0; k < K; k++) level[k] = 0;
    } else if (lmin < 0) {
        for (int k = 0; k < K; k++) level[k] = (level[k] - lmin) / (lmax - lmin) * 0.98;
    }
}

}  // namespace reference
