// Branch-free logarithm, exponential and arctangent of one double, written
// so that the compiler can vectorise the loops that call them: no branches,
// no library calls, selections the compiler if-converts (the files that use
// them are built with -fno-trapping-math), bit work on 64-bit integers.
// A loop compiled for AVX-512, AVX2 or the baseline performs the same
// roundings in every lane, so each instruction set gives the same bits.
// Accuracy: a few units in the last place.
#pragma once

#include <bit>
#include <cstdint>
#include <numbers>

namespace vecmath {

// Natural logarithm of positive, finite x (subnormals included).  The
// reduction x = 2^k * m with m in [sqrt(1/2), sqrt(2)) and the polynomial of
// log((1 + s)/(1 - s)) are the classic ones (about 1 ulp).
__attribute__((always_inline)) inline double Log(double x)
{
    const bool tiny = x < 2.2250738585072014e-308;  // subnormal: scale up by 2^54 first
    x = tiny ? x * 18014398509481984.0 : x;
    std::int64_t bits = std::bit_cast<std::int64_t>(x);
    bits += static_cast<std::int64_t>(0x3ff00000 - 0x3fe6a09e) << 32;
    const std::int64_t k = (bits >> 52) - 0x3ff - (tiny ? 54 : 0);
    bits = (bits & 0x000fffffffffffffLL) + (static_cast<std::int64_t>(0x3fe6a09e) << 32);
    const double m = std::bit_cast<double>(bits);
    // k as a double without a 64-bit conversion instruction: |k| < 2^51.
    const double dk = std::bit_cast<double>(k + 0x4338000000000000LL) - 6755399441055744.0;
    const double f = m - 1.0;
    const double hfsq = 0.5 * f * f;
    const double s = f / (2.0 + f);
    const double z = s * s;
    const double w = z * z;
    const double t1 = w * (3.999999999940941908e-01 +
                           w * (2.222219843214978396e-01 + w * 1.531383769920937332e-01));
    const double t2 = z * (6.666666666666735130e-01 +
                           w * (2.857142874366239149e-01 +
                                w * (1.818357216161805012e-01 + w * 1.479819860511658591e-01)));
    const double r = t2 + t1;
    constexpr double kLn2Hi = 6.93147180369123816490e-01;
    constexpr double kLn2Lo = 1.90821492927058770002e-10;
    return s * (hfsq + r) + dk * kLn2Lo - hfsq + f + dk * kLn2Hi;
}

// 20 * log10(x) for positive, finite x: decibels of a power ratio.
__attribute__((always_inline)) inline double Decibels(double x)
{
    constexpr double kScale = 20.0 / std::numbers::ln10;
    return Log(x) * kScale;
}

// e^x for x in [-700, 700]: x = k ln2 + r with |r| <= ln2/2, e^r by its
// Taylor polynomial to degree 13 (remainder below 1e-17), 2^k by the
// exponent bits.
__attribute__((always_inline)) inline double Exp(double x)
{
    constexpr double kShift = 6755399441055744.0;  // 1.5 * 2^52: rounds to an integer
    constexpr double kLn2Hi = 6.93147180369123816490e-01;
    constexpr double kLn2Lo = 1.90821492927058770002e-10;
    const double shifted = x * std::numbers::log2e + kShift;
    const double kd = shifted - kShift;
    const std::int64_t k = std::bit_cast<std::int64_t>(shifted) - 0x4338000000000000LL;
    const double r = (x - kd * kLn2Hi) - kd * kLn2Lo;
    double p = 1.0 / 6227020800.0;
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
    return std::bit_cast<double>(std::bit_cast<std::int64_t>(p) + k * (std::int64_t{1} << 52));
}

// Arctangent of y/x for any y and non-zero x, by argument reduction to
// |r| <= tan(pi/8) and a rational approximation (relative error about
// 2e-16).  The reduction works on |x| and |y| directly, which saves the
// division y/x.  The sign is that of x*y.
__attribute__((always_inline)) inline double AtanOfRatio(double y, double x)
{
    constexpr double kTan3Pi8 = 2.41421356237309504880;
    constexpr double kTanPi8Bound = 0.66;
    constexpr double kMoreBits = 6.123233995736765886130e-17;  // pi/2 - double(pi/2)
    constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
    const double ax = std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) & ~kSign);
    const double ay = std::bit_cast<double>(std::bit_cast<std::uint64_t>(y) & ~kSign);
    const bool big = ay > kTan3Pi8 * ax;
    const bool middle = !big && ay > kTanPi8Bound * ax;
    const double num = big ? -ax : (middle ? ay - ax : ay);
    const double den = big ? ay : (middle ? ay + ax : ax);
    const double r = num / den;
    const double base = big ? std::numbers::pi / 2.0 : (middle ? std::numbers::pi / 4.0 : 0.0);
    const double more = big ? kMoreBits : (middle ? 0.5 * kMoreBits : 0.0);
    const double z = r * r;
    const double p = (((-8.750608600031904122785e-1 * z - 1.615753718733365076637e1) * z -
                       7.500855792314704667340e1) * z - 1.228866684490136173410e2) * z -
                     6.485021904942025371773e1;
    const double q = ((((z + 2.485846490142306297962e1) * z + 1.650270098316988542046e2) * z +
                      4.328810604912902668951e2) * z + 4.853903996359136964868e2) * z +
                     1.945506571482613964425e2;
    const double magnitude = base + ((r * (z * p / q) + r) + more);
    const std::uint64_t sign = std::bit_cast<std::uint64_t>(x * y) & kSign;
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(magnitude) | sign);
}

// Phase of a bin by the rules of PowerAndPhase: 0 where re^2 + im^2 <=
// 1e-16, otherwise the four-quadrant angle in (-pi, pi] (+-pi/2 on the
// imaginary axis, +pi on the negative real axis).
__attribute__((always_inline)) inline double BinPhase(double re, double im)
{
    constexpr double kPi = std::numbers::pi;
    const double power = re * re + im * im;
    const double a = AtanOfRatio(im, re);
    const double left = a + kPi;
    const double quadrant = re > 0.0 ? a : (left > kPi ? left - 2.0 * kPi : left);
    const double axis = im > 0.0 ? kPi / 2.0 : -kPi / 2.0;
    const double angle = re == 0.0 ? axis : quadrant;
    return power <= 1e-16 ? 0.0 : angle;
}

}  // namespace vecmath
