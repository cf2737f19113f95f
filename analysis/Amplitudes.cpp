// Built with -fno-trapping-math (see CMakeLists.txt) so that the compiler
// may if-convert the clamping below and vectorise the sum; neither changes
// a value.
#include "analysis/Amplitudes.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace {

constexpr double kLn10Over20 = 0.11512925464970229;  // ln(10)/20
constexpr double kLog2e = 1.4426950408889634;
constexpr double kLn2Hi = 6.93147180369123816490e-01;  // ln 2 with 11 trailing zero bits
constexpr double kLn2Lo = 1.90821492927058770002e-10;  // ln 2 - kLn2Hi
// Adding it rounds a double below 2^51 in magnitude to a whole number and
// leaves that number (plus 2^51) in the low bits of the sum.
constexpr double kRoundMagic = 6755399441055744.0;  // 1.5 * 2^52

// 2^n for a whole n in [-1022, 1023] given as a double.
inline double PowerOfTwo(double n)
{
    const double biased = n + (kRoundMagic + 1023.0);
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(biased) << 52);
}

// e^x: x = k ln2 + r with |r| <= ln2/2 (Cody and Waite's split of ln 2, so
// k ln2 is exact), e^r by its Taylor series to r^13 (truncation below
// 5e-18), then 2^k applied in two halves so that subnormal results come out
// right.
__attribute__((always_inline)) inline double Exp(double x)
{
    x = std::min(std::max(x, -746.0), 709.8);
    const double k = (x * kLog2e + kRoundMagic) - kRoundMagic;
    const double r = (x - k * kLn2Hi) - k * kLn2Lo;
    double p = 1.0 / 6227020800.0;  // 1/13!
    p = p * r + 1.0 / 479001600.0;
    p = p * r + 1.0 / 39916800.0;
    p = p * r + 1.0 / 3628800.0;
    p = p * r + 1.0 / 362880.0;
    p = p * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;
    p = p * r + 1.0;
    p = p * r + 1.0;
    const double half = (k * 0.5 + kRoundMagic) - kRoundMagic;
    return p * PowerOfTwo(half) * PowerOfTwo(k - half);
}

__attribute__((always_inline)) inline double SumLoop(const double* db, int count)
{
    constexpr int kLanes = 8;
    double partial[kLanes] = {};
    int i = 0;
    for (; i + kLanes <= count; i += kLanes)
        for (int l = 0; l < kLanes; ++l) partial[l] += Exp(db[i + l] * kLn10Over20);
    for (int l = 0; i < count; ++i, ++l) partial[l] += Exp(db[i] * kLn10Over20);
    return ((partial[0] + partial[1]) + (partial[2] + partial[3])) +
           ((partial[4] + partial[5]) + (partial[6] + partial[7]));
}

__attribute__((target("avx512f"))) double SumAvx512(const double* db, int count)
{
    return SumLoop(db, count);
}

__attribute__((target("avx2"))) double SumAvx2(const double* db, int count)
{
    return SumLoop(db, count);
}

double SumBaseline(const double* db, int count)
{
    return SumLoop(db, count);
}

}  // namespace

double AmplitudeOf(double db)
{
    return Exp(db * kLn10Over20);
}

double SumOfAmplitudes(const double* db, int count)
{
    static const int width = __builtin_cpu_supports("avx512f") ? 8 : __builtin_cpu_supports("avx2") ? 4 : 2;
    return width == 8 ? SumAvx512(db, count) : width == 4 ? SumAvx2(db, count) : SumBaseline(db, count);
}
