/*
 * Computes radix-2 Fourier transforms, bin powers and phases, and window weights on plain arrays.
 * A transform needs its sine and bit-reversal tables first: ComplexFft allocates and fills them
 * for a single call, while CFftTables keeps them for repeated use, and both then run the same
 * butterfly routine in place. The phase and window functions need no tables.
 */
#include "analysis/Fft.h"

#include <cmath>
#include <new>
#include <numbers>
#include <utility>

namespace {

constexpr double kPi = std::numbers::pi;

// Decimation-in-time butterflies over bit-reversed input.  sinTable has
// n + n/4 entries, bitReverse n entries.
void RunTransform(const double* sinTable, const int* bitReverse, double* re, double* im, int n,
                  int inverse)
{
    for (int i = 0; i < n; ++i) {
        const int j = bitReverse[i];
        // Exchanging only when i < j swaps each pair once; without the test the second visit would
        // undo the first.
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    const int quarter = n / 4;
    for (int k = 1; k < n; k *= 2) {
        const int k2 = 2 * k;
        // Stepping h by d gives the angle pi*j/k: for n = 8 and k = 2, d is 2, so j = 1 reads its
        // sine at entry 2 (1) and its cosine at entry 4 (0).
        const int d = n / k2;
        int h = 0;
        for (int j = 0; j < k; ++j) {
            const double c = sinTable[h + quarter];
            const double s = inverse != 0 ? -sinTable[h] : sinTable[h];
            for (int i = j; i < n; i += k2) {
                const int ik = i + k;
                const double dx = s * im[ik] + c * re[ik];
                const double dy = c * im[ik] - s * re[ik];
                re[ik] = re[i] - dx;
                re[i] = re[i] + dx;
                im[ik] = im[i] - dy;
                im[i] = im[i] + dy;
            }
            h += d;
        }
    }
    if (inverse == 0) {
        const double scale = static_cast<double>(n);
        for (int i = 0; i < n; ++i) {
            re[i] = re[i] / scale;
            im[i] = im[i] / scale;
        }
    }
}

}  // namespace

bool IsFftSize(int n)
{
    return n >= 4 && (n & (n - 1)) == 0;
}

void MakeSinTable(double* table, int n)
{
    const int half = n / 2;
    const int quarter = n / 4;
    const int eighth = n / 8;
    const double t = std::sin(kPi / n);
    // dc and ds start as 1 - cos(2*pi/n) and sin(2*pi/n); taking dc from the half angle avoids
    // subtracting two nearly equal numbers.
    double dc = 2.0 * t * t;
    double ds = std::sqrt(dc * (2.0 - dc));
    const double t2 = 2.0 * dc;
    double c = 1.0;
    double s = 0.0;
    table[quarter] = 1.0;
    table[0] = 0.0;
    for (int i = 1; i < eighth; ++i) {
        c -= dc;
        dc += t2 * c;
        s += ds;
        ds -= t2 * s;
        table[i] = s;
        table[quarter - i] = c;
    }
    // For n = 4 eighth is 0, and the test keeps table[0] at 0.
    if (eighth != 0) table[eighth] = std::sqrt(0.5);
    for (int i = 0; i < quarter; ++i) table[half - i] = table[i];
    // Must run upwards: from i = half on it reads entries this same loop wrote earlier.
    for (int i = 0; i < half + quarter; ++i) table[i + half] = -table[i];
}

void MakeBitReverseTable(int* table, int n)
{
    int i = 0;
    int j = 0;
    for (;;) {
        table[i] = j;
        // Leaves before j = n - 1 is advanced, since k would then reach 0 and the inner loop would
        // not end.
        if (++i >= n) break;
        int k = n / 2;
        // Adds one to j with the carry running from the top bit down; n = 8 gives 0, 4, 2, 6, 1,
        // 5, 3, 7.
        while (k <= j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }
}

int ComplexFft(double* re, double* im, int n, int inverse)
{
    if (re == nullptr || im == nullptr || !IsFftSize(n)) return 1;
    std::unique_ptr<double[]> sinTable(new (std::nothrow) double[n + n / 4]);
    std::unique_ptr<int[]> bitReverse(new (std::nothrow) int[n]);
    if (!sinTable || !bitReverse) return 1;
    MakeSinTable(sinTable.get(), n);
    MakeBitReverseTable(bitReverse.get(), n);
    RunTransform(sinTable.get(), bitReverse.get(), re, im, n, inverse);
    return 0;
}

double BinPhase(double re, double im, double power)
{
    if (power <= kPhasePowerFloor) return 0.0;
    if (re > 0.0) return std::atan(im / re);
    if (re < 0.0) {
        // The sum lies between pi/2 and 3*pi/2: re = im = -1 gives 5*pi/4, which the next line
        // turns into -3*pi/4.
        const double a = std::atan(im / re) + kPi;
        return a > kPi ? a - 2.0 * kPi : a;
    }
    // re == 0: power > 0 implies im != 0.
    return im > 0.0 ? kPi / 2.0 : -kPi / 2.0;
}

void PowerAndPhase(const double* re, const double* im, double* power, double* phase, int n,
                   int& half)
{
    half = n / 2;
    for (int i = 0; i < n; ++i) {
        power[i] = re[i] * re[i] + im[i] * im[i];
        phase[i] = BinPhase(re[i], im[i], power[i]);
    }
}

double WindowWeight(int i, int n, int windowType)
{
    const double x = 2.0 * kPi * i / (n - 1);
    switch (windowType) {
    case kWindowHamming:
        return 0.54 - 0.46 * std::cos(x);
    case kWindowHann:
        return 0.5 - 0.5 * std::cos(x);
    case kWindowBlackman:
        return 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x);
    default:
        return 1.0;
    }
}

void ApplyWindow(double* values, int n, int windowType)
{
    if (windowType < kWindowHamming || windowType > kWindowBlackman || n < 2) return;
    for (int i = 0; i < n; ++i) values[i] *= WindowWeight(i, n, windowType);
}

int CFftTables::Build(int n)
{
    if (n == m_size) return 0;
    // The size is cleared first and set last, so after a failed build Transform does nothing.
    // Rebuilding for another size frees the tables, so no thread may be transforming meanwhile.
    m_size = 0;
    m_sin.reset();
    m_bitReverse.reset();
    if (!IsFftSize(n)) return 1;
    m_sin.reset(new (std::nothrow) double[n + n / 4]);
    m_bitReverse.reset(new (std::nothrow) int[n]);
    if (!m_sin || !m_bitReverse) {
        m_sin.reset();
        m_bitReverse.reset();
        return 1;
    }
    MakeSinTable(m_sin.get(), n);
    MakeBitReverseTable(m_bitReverse.get(), n);
    m_size = n;
    return 0;
}

void CFftTables::Transform(double* re, double* im, int inverse) const
{
    if (m_size == 0) return;
    RunTransform(m_sin.get(), m_bitReverse.get(), re, im, m_size, inverse);
}
