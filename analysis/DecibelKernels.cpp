// The loops are written once as always-inline templates on eight-lane
// vectors and compiled three times (AVX-512, AVX2, baseline); a table of
// function pointers chosen at the first call picks the widest the processor
// has.  A range's last few values go through the same vector code with
// neutral filler lanes, so every value sees the same arithmetic.
#include "analysis/DecibelKernels.h"


#include "analysis/VectorMath.h"

namespace decibels {

namespace {

// The width is the same for every instruction set, because it fixes the order of the additions and
// with it the rounding of the sums.
constexpr int kLanes = 8;

// Sum in eight partial sums over consecutive groups of eight, added
// pairwise at the end (the order every caller relies on).
__attribute__((always_inline)) inline double SumBody(const double* values, std::size_t count)
{
    double lanes[kLanes] = {};
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes)
        for (int l = 0; l < kLanes; ++l) lanes[l] += values[i + l];
    // Leftovers continue in the lanes from 0 on: with 11 values, values 8, 9 and 10 go to lanes 0,
    // 1 and 2.
    for (int l = 0; i + l < count; ++l) lanes[l] += values[i + l];
    return ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) +
           ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
}

// The extremes in scan are both input and output, so several ranges can be scanned one after
// another into the same Scan. An empty range leaves it unchanged.
__attribute__((always_inline)) inline void ScanBody(const double* ps, const double* ar,
                                                    std::size_t count, Scan& scan)
{
    // Eight lanes of running extremes, so that the selections vectorise.
    double hiS[kLanes], loS[kLanes], hiR[kLanes];
    // Every lane starts from the extremes so far, so a lane that receives no value cannot disturb
    // the result.
    for (int l = 0; l < kLanes; ++l) {
        hiS[l] = scan.largestStd;
        loS[l] = scan.smallestPositiveStd;
        hiR[l] = scan.largestRecovery;
    }
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        for (int l = 0; l < kLanes; ++l) {
            const double s = ps[i + l];
            const double r = ar[i + l];
            hiS[l] = s > hiS[l] ? s : hiS[l];
            // The single & evaluates both comparisons without a branch. Zero and negative powers
            // never count as the smallest.
            loS[l] = ((s > 0.0) & (s < loS[l])) ? s : loS[l];
            hiR[l] = r > hiR[l] ? r : hiR[l];
        }
    }
    for (int l = 0; i + l < count; ++l) {
        const double s = ps[i + l];
        const double r = ar[i + l];
        hiS[l] = s > hiS[l] ? s : hiS[l];
        loS[l] = ((s > 0.0) & (s < loS[l])) ? s : loS[l];
        hiR[l] = r > hiR[l] ? r : hiR[l];
    }
    // Folds the eight lanes back into the three extremes. As each lane was seeded from scan, the
    // result can only widen the range found before.
    for (int l = 0; l < kLanes; ++l) {
        scan.largestStd = hiS[l] > scan.largestStd ? hiS[l] : scan.largestStd;
        scan.smallestPositiveStd = loS[l] < scan.smallestPositiveStd ? loS[l] : scan.smallestPositiveStd;
        scan.largestRecovery = hiR[l] > scan.largestRecovery ? hiR[l] : scan.largestRecovery;
    }
}

// The conversions come in the three forms the callers use, each with
// arrays the compiler knows apart (restrict) or the very same array, so
// that every form vectorises without a run-time overlap test: the rescaled
// values kept in place beside separate decibels; decibels beside untouched
// values; decibels written over the values.
__attribute__((always_inline)) inline double StdDb(double q, double floor)
{
    // When both sides of the selection are computed for a vector, the inner 1.0 keeps zero or
    // negative values away from Decibels. Its result is then dropped in favour of floor.
    return q > 0.0 ? vecmath::Decibels(q > 0.0 ? q : 1.0) : floor;
}

// Here p and d must be separate arrays, as restrict promises the compiler. The rescaled value
// replaces the power, and the decibels are taken from that same quotient.
__attribute__((always_inline)) inline void StdKeep(double* __restrict p, double* __restrict d,
                                                   std::size_t count, double ms, double floor)
{
    for (std::size_t i = 0; i < count; ++i) {
        const double q = p[i] / ms;
        p[i] = q;
        d[i] = StdDb(q, floor);
    }
}

__attribute__((always_inline)) inline void StdApart(const double* __restrict p,
                                                    double* __restrict d, std::size_t count,
                                                    double ms, double floor)
{
    for (std::size_t i = 0; i < count; ++i) d[i] = StdDb(p[i] / ms, floor);
}

// The form is chosen by comparing pointers, and a null scaled means that the rescaled values are
// not wanted. Arrays must be identical or fully apart: a partial overlap passes these tests but
// breaks the restrict promise of the separate forms.
__attribute__((always_inline)) inline double StandardBody(const double* ps, double* scaled,
                                                          double* ds, std::size_t count,
                                                          double ms, double floor)
{
    if (scaled != nullptr && scaled == ps && ds != ps) {
        StdKeep(scaled, ds, count, ms, floor);
    } else if (scaled == nullptr && ds == ps) {
        // Reading and writing through one pointer shows the compiler that each element depends
        // only on itself.
        double* io = ds;
        for (std::size_t i = 0; i < count; ++i) io[i] = StdDb(io[i] / ms, floor);
    } else if (scaled == nullptr) {
        StdApart(ps, ds, count, ms, floor);
    } else {  // any other arrangement, value by value
        // The quotient is formed before either store, so ps may be the same array as scaled or ds.
        // If scaled and ds are the same array, the decibels remain, being stored last.
        for (std::size_t i = 0; i < count; ++i) {
            const double q = ps[i] / ms;
            scaled[i] = q;
            ds[i] = StdDb(q, floor);
        }
    }
    // Summing in a separate pass gives the total the fixed eight-lane order, whichever form did
    // the conversion.
    return SumBody(ds, count);
}

// Positive values are scaled so that mr maps to logMax, then exponentiated. With logMax = 2 and mr
// = 4, a = 4 becomes Exp(2) and a = 2 becomes Exp(1). Zero and negative values stay as they are,
// and a positive value whose scaled t is not positive is stored as t itself.
__attribute__((always_inline)) inline void ExpBody(double* ar, std::size_t count, double logMax,
                                                   double mr, double& largest,
                                                   double& smallestPositive)
{
    for (std::size_t i = 0; i < count; ++i) {
        const double a = ar[i];
        const double t = logMax * a / mr;
        // The exponential is computed for every lane, so lanes that will not use it get the
        // harmless argument 0.
        const double e = vecmath::Exp(t > 0.0 ? t : 0.0);
        ar[i] = a > 0.0 ? (t > 0.0 ? e : t) : a;
    }
    // Local copies are used because the two references could refer to elements of ar as far as the
    // compiler knows, which would force a load and store at each step.
    double hi = largest, lo = smallestPositive;
    // The extremes are taken from the values just stored, not from the inputs, and continue from
    // what the caller passed in.
    for (std::size_t i = 0; i < count; ++i) {
        const double v = ar[i];
        hi = v > hi ? v : hi;
        lo = (v > 0.0 && v < lo) ? v : lo;
    }
    largest = hi;
    smallestPositive = lo;
}

// Values that are not positive pass into q undivided and yield floor. The shift applies to floor
// too: with floor = -100 and shift = 5 such a value becomes -105.
__attribute__((always_inline)) inline double RecDb(double a, double& q, double mr2, double floor,
                                                   double shift)
{
    q = a > 0.0 ? a / mr2 : a;
    return (q > 0.0 ? vecmath::Decibels(q > 0.0 ? q : 1.0) : floor) - shift;
}

// RecDb takes a[i] by value and hands the quotient back through q, so the element is overwritten
// only after its decibels are known.
__attribute__((always_inline)) inline void RecKeep(double* __restrict a, double* __restrict d,
                                                   std::size_t count, double mr2, double floor,
                                                   double shift)
{
    for (std::size_t i = 0; i < count; ++i) {
        double q;
        d[i] = RecDb(a[i], q, mr2, floor, shift);
        a[i] = q;
    }
}

// The quotient is needed only on the way to the decibels here, so it is discarded and the input
// stays untouched.
__attribute__((always_inline)) inline void RecApart(const double* __restrict a,
                                                    double* __restrict d, std::size_t count,
                                                    double mr2, double floor, double shift)
{
    for (std::size_t i = 0; i < count; ++i) {
        double q;
        d[i] = RecDb(a[i], q, mr2, floor, shift);
    }
}

// Chooses among the same four arrangements as StandardBody, with the same condition that arrays
// are identical or fully apart.
__attribute__((always_inline)) inline double RecoveryBody(const double* ar, double* scaled,
                                                          double* dr, std::size_t count,
                                                          double mr2, double floor, double shift)
{
    auto convert = [mr2, floor, shift](double a, double& q) { return RecDb(a, q, mr2, floor, shift); };
    if (scaled != nullptr && scaled == ar && dr != ar) {
        RecKeep(scaled, dr, count, mr2, floor, shift);
    } else if (scaled == nullptr && dr == ar) {
        double* io = dr;
        for (std::size_t i = 0; i < count; ++i) {
            double q;
            io[i] = convert(io[i], q);
        }
    } else if (scaled == nullptr) {
        RecApart(ar, dr, count, mr2, floor, shift);
    } else {
        // Both results are held in locals before the stores, so either output may be the input
        // array.
        for (std::size_t i = 0; i < count; ++i) {
            double q;
            const double d = convert(ar[i], q);
            scaled[i] = q;
            dr[i] = d;
        }
    }
    return SumBody(dr, count);
}

// With shift = 3 a level of 1 becomes -2, while a level of 5 would become 2 and is held at 0. No
// result is above 0.
__attribute__((always_inline)) inline void ClipBody(double* dr, std::size_t count, double shift)
{
    for (std::size_t i = 0; i < count; ++i) {
        const double v = dr[i] - shift;
        dr[i] = v < 0.0 ? v : 0.0;
    }
}

// The search starts from first, which is also the result for an empty range. Passing one call's
// result as the next call's first carries the maximum across ranges.
__attribute__((always_inline)) inline double LargestBody(const double* values, std::size_t count,
                                                         double first)
{
    double hi = first;
    for (std::size_t i = 0; i < count; ++i) hi = values[i] > hi ? values[i] : hi;
    return hi;
}

// The macro below fills this table by position, so a new member must be added at the same place in
// its initialiser.
struct Kernels {
    void (*scan)(const double*, const double*, std::size_t, Scan&);
    double (*standard)(const double*, double*, double*, std::size_t, double, double);
    void (*exponentiate)(double*, std::size_t, double, double, double&, double&);
    double (*recovery)(const double*, double*, double*, std::size_t, double, double, double);
    void (*clip)(double*, std::size_t, double);
    double (*largest)(const double*, std::size_t, double);
    double (*sum)(const double*, std::size_t);
};

// Each expansion creates one namespace with its own compiled copy of every body and a table
// pointing to them. The body is inlined into a wrapper that carries TARGET, which is what lets the
// compiler use the wider instructions. A new kernel needs a wrapper here and a member in Kernels.
#define LARKSPAN_DECIBEL_KERNELS(NS, TARGET)                                                      \
    namespace NS {                                                                                 \
    TARGET void ScanK(const double* ps, const double* ar, std::size_t n, Scan& s)                  \
    {                                                                                              \
        ScanBody(ps, ar, n, s);                                                                    \
    }                                                                                              \
    TARGET double StdK(const double* ps, double* sc, double* ds, std::size_t n, double ms,         \
                       double fl)                                                                  \
    {                                                                                              \
        return StandardBody(ps, sc, ds, n, ms, fl);                                                \
    }                                                                                              \
    TARGET void ExpK(double* ar, std::size_t n, double lm, double mr, double& hi, double& lo)       \
    {                                                                                              \
        ExpBody(ar, n, lm, mr, hi, lo);                                                            \
    }                                                                                              \
    TARGET double RecK(const double* ar, double* sc, double* dr, std::size_t n, double m2,         \
                       double fl, double sh)                                                       \
    {                                                                                              \
        return RecoveryBody(ar, sc, dr, n, m2, fl, sh);                                            \
    }                                                                                              \
    TARGET void ClipK(double* dr, std::size_t n, double sh) { ClipBody(dr, n, sh); }               \
    TARGET double MaxK(const double* v, std::size_t n, double f) { return LargestBody(v, n, f); } \
    TARGET double SumK(const double* v, std::size_t n) { return SumBody(v, n); }                   \
    constexpr Kernels kKernels{ScanK, StdK, ExpK, RecK, ClipK, MaxK, SumK};                        \
    }

// The features listed here must agree with the tests in Chosen. An empty TARGET builds for the
// compiler's default instruction set.
LARKSPAN_DECIBEL_KERNELS(avx512, __attribute__((target("avx512f,avx512dq"))))
LARKSPAN_DECIBEL_KERNELS(avx2, __attribute__((target("avx2"))))
LARKSPAN_DECIBEL_KERNELS(baseline, )

const Kernels& Chosen()
{
    // The widest set is tested first, since a processor with AVX-512 would also pass the AVX2
    // test. The choice is made once and then kept for the whole process.
    static const Kernels& chosen = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")
                                       ? avx512::kKernels
                                       : (__builtin_cpu_supports("avx2") ? avx2::kKernels
                                                                         : baseline::kKernels);
    return chosen;
}

}  // namespace

// The caller must fill scan before the first range. In particular smallestPositiveStd has to start
// above the expected powers, since only a smaller value replaces it.
void ScanPowers(const double* ps, const double* ar, std::size_t count, Scan& scan)
{
    Chosen().scan(ps, ar, count, scan);
}

// Returns the sum of the decibels written, floor values included, so a caller can form a mean
// without another pass. An empty range gives 0.
double StandardToDecibels(const double* ps, double* scaled, double* ds, std::size_t count,
                          double ms, double floor)
{
    return Chosen().standard(ps, scaled, ds, count, ms, floor);
}

// Overwrites ar, so applying it twice to the same range would exponentiate the values again.
void ExponentiateRecovery(double* ar, std::size_t count, double logMax, double mr,
                          double& largest, double& smallestPositive)
{
    Chosen().exponentiate(ar, count, logMax, mr, largest, smallestPositive);
}

// The returned sum is taken after shift has been subtracted.
double RecoveryToDecibels(const double* ar, double* scaled, double* dr, std::size_t count,
                          double mr2, double floor, double shift)
{
    return Chosen().recovery(ar, scaled, dr, count, mr2, floor, shift);
}

void LowerAndClip(double* dr, std::size_t count, double shift)
{
    Chosen().clip(dr, count, shift);
}

double Sum(const double* values, std::size_t count)
{
    return Chosen().sum(values, count);
}

// A single value goes through the same kernel as whole arrays, so it gets the same arithmetic. The
// divisor 1.0 leaves x unchanged, and a zero or negative x returns the floor of 0.0.
double DecibelsOf(double x)
{
    double d = 0.0;
    Chosen().standard(&x, nullptr, &d, 1, 1.0, 0.0);
    return d;
}

double Largest(const double* values, std::size_t count, double first)
{
    return Chosen().largest(values, count, first);
}

}  // namespace decibels
