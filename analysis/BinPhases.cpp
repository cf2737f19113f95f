// Phases of many bins at once.  Built with -fno-trapping-math (see
// CMakeLists.txt) so that the compiler may if-convert the selections below
// and vectorise the loop (with AVX2 where the processor has it); neither
// changes a value.
#include <cmath>
#include <numbers>

#include "analysis/Fft.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Arctangent of y/x, for y/x of any size, by argument reduction to
// |r| <= tan(pi/8) and a rational approximation (relative error about 2e-16),
// branch-free.  The reduction works on |x| and |y| directly, which saves the
// division y/x.
inline double AtanOfRatio(double y, double x)
{
    constexpr double kTan3Pi8 = 2.41421356237309504880;
    constexpr double kTanPi8Bound = 0.66;
    constexpr double kMoreBits = 6.123233995736765886130e-17;  // pi/2 - double(pi/2)
    const double ax = std::fabs(x);
    const double ay = std::fabs(y);
    const bool big = ay > kTan3Pi8 * ax;
    const bool middle = !big && ay > kTanPi8Bound * ax;
    const double num = big ? -ax : (middle ? ay - ax : ay);
    const double den = big ? ay : (middle ? ay + ax : ax);
    const double r = num / den;
    const double base = big ? kPi / 2.0 : (middle ? kPi / 4.0 : 0.0);
    const double more = big ? kMoreBits : (middle ? 0.5 * kMoreBits : 0.0);
    const double z = r * r;
    const double p = (((-8.750608600031904122785e-1 * z - 1.615753718733365076637e1) * z -
                        7.500855792314704667340e1) * z - 1.228866684490136173410e2) * z -
                     6.485021904942025371773e1;
    const double q = ((((z + 2.485846490142306297962e1) * z + 1.650270098316988542046e2) * z +
                       4.328810604912902668951e2) * z + 4.853903996359136964868e2) * z +
                     1.945506571482613964425e2;
    const double magnitude = base + ((r * (z * p / q) + r) + more);
    return std::copysign(magnitude, x * y);
}

// The loop, compiled once for the baseline instruction set and once for AVX2
// (four lanes; no FMA, so both give the same bits).
__attribute__((always_inline)) inline void PhasesLoop(const double* re, const double* im,
                                                      double* phase, int count)
{
    for (int i = 0; i < count; ++i) {
        const double x = re[i];
        const double y = im[i];
        const double power = x * x + y * y;
        const double a = AtanOfRatio(y, x);
        const double left = a + kPi;
        const double quadrant = x > 0.0 ? a : (left > kPi ? left - 2.0 * kPi : left);
        const double axis = y > 0.0 ? kPi / 2.0 : -kPi / 2.0;
        const double angle = x == 0.0 ? axis : quadrant;
        phase[i] = power <= kPhasePowerFloor ? 0.0 : angle;
    }
}

__attribute__((target("avx2"))) void PhasesAvx2(const double* re, const double* im,
                                                double* phase, int count)
{
    PhasesLoop(re, im, phase, count);
}

void PhasesBaseline(const double* re, const double* im, double* phase, int count)
{
    PhasesLoop(re, im, phase, count);
}

}  // namespace

void PhasesOfBins(const double* re, const double* im, double* phase, int count)
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        PhasesAvx2(re, im, phase, count);
    else
        PhasesBaseline(re, im, phase, count);
}
