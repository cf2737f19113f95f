/*
 * Turns slices of sound into pairs of spectra: an ordinary windowed power spectrum, and a recovery
 * spectrum added up from the periodicities of short-time band signals. Both rest on one in-place
 * FFT. Spectrogram and SingleSpectrum allocate the work arrays and run both analyses, then scale
 * the powers in place and derive decibels from them; Spectrogram also matches each slice's
 * recovery level to its ordinary spectrum. The restoration's scratch arrays are shared by all
 * calls, so only one restoration may run at a time.
 */
#include "reference_analysis.h"

#include <cmath>
#include <memory>

namespace reference {

namespace {

const double kPi = 3.14159265358979323846;

// Fills t with sin(2*pi*i/n) for n + n/4 entries; the extra quarter lets t[h + n/4] serve as the
// cosine without wrapping the index. n must be a power of two, at least 4.
void MakeSinTable(double* t, int n)
{
    int half = n / 2, quarter = n / 4, eighth = n / 8;
    double x = std::sin(kPi / n);
    double dc = 2 * x * x;
    double ds = std::sqrt(dc * (2 - dc));
    double t2 = 2 * dc;
    double c = 1, s = 0;
    t[quarter] = 1;
    t[0] = 0;
    // Each pass turns sine and cosine on by 2*pi/n with additions and one factor, filling the
    // first quarter from both ends towards its middle.
    for (int i = 1; i < eighth; i++) {
        c = c - dc;
        dc = dc + t2 * c;
        s = s + ds;
        ds = ds - t2 * s;
        t[i] = s;
        t[quarter - i] = c;
    }
    // The loop stops short of the midpoint, sin(pi/4). For n = 4 eighth is 0, and without the test
    // t[0] would lose its 0.
    if (eighth != 0) t[eighth] = std::sqrt(0.5);
    for (int i = 0; i < quarter; i++) t[half - i] = t[i];
    // Must run upwards: from i = half on it reads entries this same loop has written. For n = 8,
    // t[9] = -t[5] = t[1], about 0.707.
    for (int i = 0; i < half + quarter; i++) t[i + half] = -t[i];
}

// Counts j up with the carry running from the top bit downwards, which gives the bit-reversed
// index without handling single bits. For n = 8, r becomes 0, 4, 2, 6, 1, 5, 3, 7.
void MakeBitReverseTable(int* r, int n)
{
    int i = 0, j = 0, k;
    for (;;) {
        r[i] = j;
        if (++i >= n) break;
        k = n / 2;
        while (k <= j) {
            j = j - k;
            k = k / 2;
        }
        j = j + k;
    }
}

// Scratch storage of the restoration, one set for the whole process.
std::unique_ptr<double[]> g_powerStore, g_phaseStore, g_matrixStore;
double* g_power = nullptr;
double* g_phase = nullptr;
double* g_matrix = nullptr;
// Room for one band transform: bandSize may not exceed 64, the widest that BandValues gives.
double g_bandRe[64], g_bandIm[64], g_bandPower[64], g_bandPhase[64];

void EnsureScratch()
{
    // g_power is set after all three allocations have succeeded, so it stands for the whole set.
    // The sizes allow n up to 32768 with 64 bands.
    if (g_power != nullptr) return;
    g_powerStore.reset(new double[32768]);
    g_phaseStore.reset(new double[32768]);
    g_matrixStore.reset(new double[32768 * 64]);
    g_power = g_powerStore.get();
    g_phase = g_phaseStore.get();
    g_matrix = g_matrixStore.get();
}

}  // namespace

// Radix-2 transform in place, for the same n as MakeSinTable. The forward direction divides by n
// and the inverse does not, so one after the other gives back the input.
int ComplexFft(double* re, double* im, int n, int inverse)
{
    std::unique_ptr<double[]> tStore(new double[n + n / 4]);
    std::unique_ptr<int[]> rStore(new int[n]);
    double* t = tStore.get();
    int* r = rStore.get();
    MakeSinTable(t, n);
    MakeBitReverseTable(r, n);
    for (int i = 0; i < n; i++) {
        int j = r[i];
        // The loop meets each pair from both ends; swapping at i < j exchanges it once, where a
        // second swap would undo the first.
        if (i < j) {
            double a = re[i];
            re[i] = re[j];
            re[j] = a;
            a = im[i];
            im[i] = im[j];
            im[j] = a;
        }
    }
    for (int k = 1; k < n; k = k * 2) {
        int k2 = 2 * k;
        int d = n / k2;
        int h = 0;
        for (int j = 0; j < k; j++) {
            // h is j * n / (2 * k), so c and s belong to the angle pi * j / k. dx and dy are the
            // upper element times c - i*s, or c + i*s for the inverse.
            double c = t[h + n / 4];
            double s = t[h];
            if (inverse != 0) s = -s;
            for (int i = j; i < n; i = i + k2) {
                int ik = i + k;
                double dx = s * im[ik] + c * re[ik];
                double dy = c * im[ik] - s * re[ik];
                re[ik] = re[i] - dx;
                re[i] = re[i] + dx;
                im[ik] = im[i] - dy;
                im[i] = im[i] + dy;
            }
            h = h + d;
        }
    }
    if (inverse == 0) {
        for (int i = 0; i < n; i++) {
            re[i] = re[i] / (double)n;
            im[i] = im[i] / (double)n;
        }
    }
    return 0;
}

void PowerAndPhase(const double* re, const double* im, double* power, double* phase, int n,
                   int* half)
{
    *half = n / 2;
    for (int i = 0; i < n; i++) {
        power[i] = re[i] * re[i] + im[i] * im[i];
        // Near-zero bins get phase 0, since their angle would be mere rounding noise.
        if (power[i] <= 1e-16) {
            phase[i] = 0;
        } else if (re[i] > 0) {
            phase[i] = std::atan(im[i] / re[i]);
        } else if (re[i] < 0) {
            // atan covers just the right half plane, so the left half is shifted by pi and brought
            // back into (-pi, pi]. For re = im = -1: pi/4 + pi = 5*pi/4, which becomes -3*pi/4.
            double a = std::atan(im[i] / re[i]) + kPi;
            if (a > kPi) a = a - 2 * kPi;
            phase[i] = a;
        } else {
            // re is 0 here, and im cannot be, as the power passed the threshold.
            if (im[i] > 0) phase[i] = kPi / 2;
            if (im[i] < 0) phase[i] = -kPi / 2;
        }
    }
}

void ApplyWindow(double* values, int n, int windowType)
{
    for (int i = 0; i < n; i++) {
        // Dividing by n - 1 puts both ends of the window on the first and last sample, so n must
        // be at least 2. Types 1, 2 and 3 are Hamming, Hann and Blackman; another type leaves the
        // values alone.
        double x = 2.0 * kPi * i / (n - 1);
        if (windowType == 1) values[i] = values[i] * (0.54 - 0.46 * std::cos(x));
        if (windowType == 2) values[i] = values[i] * (0.5 - 0.5 * std::cos(x));
        if (windowType == 3)
            values[i] = values[i] * (0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x));
    }
}

void StandardPower(const double* x, double* re, double* im, double* power, double* phase, int n)
{
    int half;
    for (int i = 0; i < n; i++) {
        re[i] = x[i];
        im[i] = 0;
    }
    ApplyWindow(re, n, 1);
    ComplexFft(re, im, n, 0);
    PowerAndPhase(re, im, power, phase, n, &half);
}

// Flattens the slice's spectrum while keeping its phases, goes back to time, splits the result
// into short-time bands and adds the power spectra of bands lo to hi in recovery. re and im are
// work space and are overwritten several times; x is only read.
void RestoreWidebandPhase(const double* x, double* re, double* im, int n, int bandSize, int hi,
                          int lo, double* recovery, int* half, double* bandSignal, double noise,
                          int kind)
{
    EnsureScratch();
    int h2;
    *half = n / 2;
    for (int i = 0; i < n; i++) recovery[i] = 0;
    for (int i = 0; i < n; i++) {
        re[i] = x[i];
        im[i] = 0;
    }
    double mx = x[0], mn = x[0];
    for (int i = 0; i < n; i++) {
        if (x[i] > mx) mx = x[i];
        if (x[i] < mn) mn = x[i];
    }
    // A nearly flat slice has nothing to restore. The -1 marks its bins, which ToDecibelPair
    // leaves out of peak and floor because they are not positive.
    if (mx - mn < 5.0) {
        for (int j = 0; j < *half; j++) recovery[j] = -1.0;
        return;
    }
    ApplyWindow(re, n, 1);
    ComplexFft(re, im, n, 0);
    PowerAndPhase(re, im, g_power, g_phase, n, &h2);
    double m = 0;
    for (int i = 1; i < *half; i++)
        if (g_power[i] > m) m = g_power[i];
    // With noise = 0.01, a bin at the peak power gets gain 0.995, one at a hundredth of it 0.707
    // and one at a ten-thousandth 0.1: strong bins become equal, weak ones stay suppressed.
    double lambda = m * noise;
    g_power[0] = 0;
    for (int i = 0; i < n; i++) {
        double g = std::sqrt(g_power[i] / (g_power[i] + lambda));
        re[i] = std::cos(g_phase[i]) * g;
        im[i] = std::sin(g_phase[i]) * g;
    }
    ComplexFft(re, im, n, 1);
    for (int m2 = 0; m2 < n; m2++) {
        for (int l = 0; l < bandSize; l++) {
            int idx = m2 + l;
            // Windows running past the end repeat the last sample, so that every sample has a full
            // band transform.
            if (idx >= n) idx = n - 1;
            g_bandRe[l] = re[idx];
            g_bandIm[l] = 0;
        }
        ComplexFft(g_bandRe, g_bandIm, bandSize, 0);
        PowerAndPhase(g_bandRe, g_bandIm, g_bandPower, g_bandPhase, bandSize, &h2);
        // Row l holds band l over time. All rows must be stored before the next loop, which reuses
        // re.
        for (int l = 0; l < bandSize; l++) {
            if (kind == 0)
                g_matrix[l * n + m2] = g_bandRe[l];
            else
                g_matrix[l * n + m2] = g_bandPhase[l];
        }
    }
    for (int l = lo; l <= hi; l++) {
        double* row = g_matrix + l * n;
        if (kind == 0) {
            for (int m2 = 0; m2 < n; m2++) bandSignal[m2] = row[m2];
        } else {
            bandSignal[0] = 0;
            int c = 0;
            for (int m2 = 1; m2 < n; m2++) {
                double p = row[m2 - 1];
                double q = row[m2];
                // The signal is the phase step between samples. An upward crossing of pi adds a
                // turn: p = 3.0 and q = -3.0 give a step of 0.283, not -6.
                double u = c * 2 * kPi + p;
                if (q < p && p > 0 && q < 0 && q + 2 * kPi - p < kPi) c = c + 1;
                bandSignal[m2] = (c * 2 * kPi + q) - u;
            }
        }
        for (int i = 0; i < n; i++) {
            re[i] = bandSignal[i];
            im[i] = 0;
        }
        ApplyWindow(re, n, 1);
        ComplexFft(re, im, n, 0);
        PowerAndPhase(re, im, g_power, g_phase, n, &h2);
        g_power[0] = 0;
        // The window spreads the row's mean into the lowest bins as well, so for kind 2 these take
        // the value of bin 3.
        if (kind == 2) {
            g_power[1] = g_power[3];
            g_power[2] = g_power[3];
        }
        // Band 0 has no mirror image in the band transform, while band 1 of 4 has one in band 3;
        // band 0 therefore counts half.
        double w = (l == 0) ? 0.5 : 1.0;
        for (int i = 0; i < n; i++) recovery[i] = recovery[i] + w * g_power[i];
    }
}

// Rewrites ps and ar in place as shares of their peaks and puts their decibels in ds and dr. Cells
// that are not positive get the level of the smallest positive cell, or 0 dB if there is none.
void ToDecibelPair(double* ps, double* ds, double* ar, double* dr, long count)
{
    if (ps == nullptr || ds == nullptr || ar == nullptr || dr == nullptr) return;
    double ms = 0;
    for (long i = 0; i < count; i++)
        if (ps[i] > ms) ms = ps[i];
    if (ms <= 0) ms = 1;
    for (long i = 0; i < count; i++) ps[i] = ps[i] / ms;
    double fs0 = 1.0;
    for (long i = 0; i < count; i++)
        if (ps[i] > 0 && ps[i] < fs0) fs0 = ps[i];
    for (long i = 0; i < count; i++) {
        if (ps[i] > 0)
            ds[i] = 20 * std::log10(ps[i]);
        else
            ds[i] = 20 * std::log10(fs0);
    }
    // Spreads the recovery values over the range of the ordinary peak, as ms to the power ar / mr.
    // With ms = 1000, a cell at half the recovery peak becomes 31.6, then 0.0316 of the peak, or
    // -30 dB.
    double l = std::log(ms);
    double mr = 0;
    for (long i = 0; i < count; i++)
        if (ar[i] > mr) mr = ar[i];
    if (mr <= 0) mr = 1;
    for (long i = 0; i < count; i++)
        if (ar[i] > 0) ar[i] = l * ar[i] / mr;
    for (long i = 0; i < count; i++)
        if (ar[i] > 0) ar[i] = std::exp(ar[i]);
    double mr2 = 0;
    for (long i = 0; i < count; i++)
        if (ar[i] > mr2) mr2 = ar[i];
    if (mr2 <= 0) mr2 = 1;
    for (long i = 0; i < count; i++)
        if (ar[i] > 0) ar[i] = ar[i] / mr2;
    double fr0 = 1.0;
    for (long i = 0; i < count; i++)
        if (ar[i] > 0 && ar[i] < fr0) fr0 = ar[i];
    for (long i = 0; i < count; i++) {
        if (ar[i] > 0)
            dr[i] = 20 * std::log10(ar[i]);
        else
            dr[i] = 20 * std::log10(fr0);
    }
}

void AlignRecoveryLevels(double* ds, double* dr, int sliceCount, int bins, int kind)
{
    if (kind == 2) {
        bool found = false;
        double g = 0;
        for (int k = 0; k < sliceCount; k++) {
            for (int j = 1; j < bins; j++) {
                double v = dr[(long)k * bins + j];
                // The first cell must count whatever its value, since all levels can lie below
                // zero.
                if (!found || v > g) {
                    g = v;
                    found = true;
                }
            }
        }
        if (found) {
            for (int k = 0; k < sliceCount; k++)
                for (int j = 1; j < bins; j++) dr[(long)k * bins + j] = dr[(long)k * bins + j] - g;
        }
    }
    for (int k = 0; k < sliceCount; k++) {
        double* s = ds + (long)k * bins;
        double* r = dr + (long)k * bins;
        double ms = 0, mr = 0;
        for (int j = 1; j < bins; j++) {
            ms = ms + s[j];
            mr = mr + r[j];
        }
        ms = ms / (bins - 1);
        mr = mr / (bins - 1);
        for (int j = 1; j < bins; j++) {
            // Moves the slice's mean, bin 0 left out, to that of the ordinary spectrum and cuts at
            // 0 dB. With means of -50 and -40 the shift is +10, so -20 becomes -10 and -5 becomes
            // 0.
            double v = r[j] - (mr - ms);
            r[j] = v < 0 ? v : 0;
        }
    }
}

namespace {

// hi stays below bandSize / 2, so no band is counted together with its mirror image.
void BandValues(int fftSize, int fine, int* bandSize, int* hi, int* lo)
{
    if (fine != 0) {
        *lo = 1;
        if (fftSize == 256) {
            *bandSize = 32;
            *hi = 15;
        } else {
            *bandSize = 64;
            *hi = 31;
        }
    } else {
        *bandSize = 4;
        *hi = 1;
        *lo = 0;
    }
}

}  // namespace

void Spectrogram(const double* frame, int fftSize, int hop, int sliceCount, int fine,
                 double noise, double* stdPower, double* recoveryPower, double* stdDb,
                 double* recoveryDb)
{
    int bandSize, hi, lo, half;
    BandValues(fftSize, fine, &bandSize, &hi, &lo);
    int kind = fine != 0 ? 2 : 0;
    int bins = fftSize / 2;
    std::unique_ptr<double[]> reStore(new double[fftSize]);
    double* re = reStore.get();
    std::unique_ptr<double[]> imStore(new double[fftSize]);
    double* im = imStore.get();
    std::unique_ptr<double[]> powerStore(new double[fftSize]);
    double* power = powerStore.get();
    std::unique_ptr<double[]> phaseStore(new double[fftSize]);
    double* phase = phaseStore.get();
    std::unique_ptr<double[]> recoveryStore(new double[fftSize]);
    double* recovery = recoveryStore.get();
    std::unique_ptr<double[]> bandSignalStore(new double[fftSize]);
    double* bandSignal = bandSignalStore.get();
    for (int k = 0; k < sliceCount; k++) {
        const double* x = frame + (long)k * hop;
        StandardPower(x, re, im, power, phase, fftSize);
        RestoreWidebandPhase(x, re, im, fftSize, bandSize, hi, lo, recovery, &half, bandSignal,
                             noise, kind);
        // Clears the constant part, and the -1 of a flat slice, so that bin 0 cannot set the
        // common peak.
        recovery[0] = 0;
        power[0] = 0;
        for (int j = 0; j < bins; j++) {
            stdPower[(long)k * bins + j] = power[j];
            recoveryPower[(long)k * bins + j] = recovery[j];
        }
    }
    // Runs after the last slice because peak and floor are taken over the whole matrix, which
    // keeps the slices comparable.
    ToDecibelPair(stdPower, stdDb, recoveryPower, recoveryDb, (long)sliceCount * bins);
    AlignRecoveryLevels(stdDb, recoveryDb, sliceCount, bins, kind);
}

// Does for one slice what Spectrogram does for many, but keeps power[0], which can therefore set
// the peak, and leaves the recovery level unaligned.
void SingleSpectrum(const double* slice, int fftSize, int fine, double noise, double* stdPower,
                    double* stdDb, double* recoveryPower, double* recoveryDb)
{
    int bandSize, hi, lo, half;
    BandValues(fftSize, fine, &bandSize, &hi, &lo);
    int kind = fine != 0 ? 2 : 0;
    int bins = fftSize / 2;
    std::unique_ptr<double[]> reStore(new double[fftSize]);
    double* re = reStore.get();
    std::unique_ptr<double[]> imStore(new double[fftSize]);
    double* im = imStore.get();
    std::unique_ptr<double[]> powerStore(new double[fftSize]);
    double* power = powerStore.get();
    std::unique_ptr<double[]> phaseStore(new double[fftSize]);
    double* phase = phaseStore.get();
    std::unique_ptr<double[]> recoveryStore(new double[fftSize]);
    double* recovery = recoveryStore.get();
    std::unique_ptr<double[]> bandSignalStore(new double[fftSize]);
    double* bandSignal = bandSignalStore.get();
    StandardPower(slice, re, im, power, phase, fftSize);
    RestoreWidebandPhase(slice, re, im, fftSize, bandSize, hi, lo, recovery, &half, bandSignal,
                         noise, kind);
    recovery[0] = 0;
    for (int j = 0; j < bins; j++) {
        stdPower[j] = power[j];
        recoveryPower[j] = recovery[j];
    }
    ToDecibelPair(stdPower, stdDb, recoveryPower, recoveryDb, bins);
}

}  // namespace reference
