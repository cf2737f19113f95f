// The loops are written once as always-inline functions whose inner loops
// over the 32 lanes of a position the compiler vectorises, and compiled for
// AVX-512, AVX2 and the baseline; the widest the processor has is chosen at
// the first call.
#include "analysis/BandPhases.h"

#include <cmath>
#include <numbers>

#include "analysis/VectorMath.h"

namespace bandphases {

namespace {

constexpr double kPi = std::numbers::pi;

// Rotation e^(2 pi i k/n) of every lane (lanes without a band: 1).
struct Rotation {
    // Lanes from count on get the identity rotation, so the sliding loop can run over the full
    // lane width without testing for unused lanes.
    double cos[kLanes];
    double sin[kLanes];
    Rotation(int n, int lo, int count)
    {
        for (int j = 0; j < kLanes; ++j) {
            // With n = 256, lo = 4 and j = 2 the angle is 2 pi * 6 / 256, about 0.147 radians per
            // position.
            const double angle = 2.0 * kPi * (lo + j) / n;
            cos[j] = j < count ? std::cos(angle) : 1.0;
            sin[j] = j < count ? std::sin(angle) : 0.0;
        }
    }
};

// Each block of kAnchorStep positions starts afresh from a directly computed spectrum and then
// advances by the recurrence, so rounding errors accumulate over at most 63 steps. With f = 150
// the blocks are 0..63, 64..127 and 128..149, which needs three anchors.
__attribute__((always_inline)) inline void SlideBody(const double* w, int f, int n, int lo,
                                                     int count, const fftw_complex* anchors,
                                                     double* phases)
{
    const Rotation rotation(n, lo, count);
    const double scale = 1.0 / n;  // exact: n is a power of two
    const int bins = n / 2 + 1;
    alignas(64) double re[kLanes];
    alignas(64) double im[kLanes];
    for (int start = 0; start < f; start += kAnchorStep) {
        const fftw_complex* anchor = anchors + static_cast<std::ptrdiff_t>(start / kAnchorStep) * bins;
        for (int j = 0; j < kLanes; ++j) {
            // The test on count also guards the read: lo + j may lie beyond the anchor's bins for
            // an unused lane.
            re[j] = j < count ? anchor[lo + j][0] * scale : 0.0;
            im[j] = j < count ? anchor[lo + j][1] * scale : 0.0;
        }
        const int end = start + kAnchorStep < f ? start + kAnchorStep : f;
        for (int m = start;; ++m) {
            double* out = phases + static_cast<std::ptrdiff_t>(m) * kLanes;
            for (int j = 0; j < kLanes; ++j) out[j] = vecmath::BinPhase(re[j], im[j]);
            // Leaving before the update matters at the end of the data: at m = f - 1 the update
            // would read w[f + n - 1], one past the last sample. At the end of other blocks the
            // next anchor replaces the values anyway.
            if (m + 1 == end) break;
            // One real difference serves all lanes, because the joining sample lies exactly n
            // positions after the leaving one and so has the same phase factor in every bin.
            const double d = (w[m + n] - w[m]) * scale;
            for (int j = 0; j < kLanes; ++j) {
                // Both old parts are copied first, since the new imaginary part still needs the
                // old real part.
                const double a = re[j] + d;
                const double b = im[j];
                re[j] = rotation.cos[j] * a - rotation.sin[j] * b;
                im[j] = rotation.sin[j] * a + rotation.cos[j] * b;
            }
        }
    }
}

// The turn count of each lane runs through all positions, so positions must be taken in order and
// cannot be split into independent ranges. The restrict qualifiers require that signal overlaps
// neither input.
__attribute__((always_inline)) inline void UnwrapBody(const double* __restrict phases, const double* __restrict window,
                                                      int f, double* __restrict signal)
{
    constexpr double kTwoPi = 2.0 * kPi;
    alignas(64) double turns[kLanes];
    for (int j = 0; j < kLanes; ++j) {
        turns[j] = 0.0;
        signal[j] = 0.0;
    }
    for (int m = 1; m < f; ++m) {
        const double* before = phases + static_cast<std::ptrdiff_t>(m - 1) * kLanes;
        const double* now = phases + static_cast<std::ptrdiff_t>(m) * kLanes;
        double* out = signal + static_cast<std::ptrdiff_t>(m) * kLanes;
        const double weight = window[m];
        for (int j = 0; j < kLanes; ++j) {
            const double p = before[j];
            const double q = now[j];
            // The previous phase is paired with the count before this step's update, otherwise a
            // new turn would cancel out of the difference.
            const double u = turns[j] * kTwoPi + p;
            // For p = 3.0 and q = -3.0 the step across +pi is 0.283, so a turn is added and the
            // increment is +0.283 instead of -6. For p = 1 and q = -1 the forward way would be
            // 4.283, above pi, so the increment stays -2.
            const bool wrap = q < p && p > 0.0 && q < 0.0 && (q + kTwoPi) - p < kPi;
            turns[j] = wrap ? turns[j] + 1.0 : turns[j];
            // Reducing this to q - p when no turn is added would change low bits, as both terms
            // are rounded at the size of the running total.
            out[j] = ((turns[j] * kTwoPi + q) - u) * weight;
        }
    }
}

struct Kernels {
    void (*slide)(const double*, int, int, int, int, const fftw_complex*, double*);
    void (*unwrap)(const double*, const double*, int, double*);
};

// The always-inline bodies are compiled for the instruction set of the wrapper they are inlined
// into, so TARGET belongs on the wrappers.
#define LARKSPAN_BAND_KERNELS(NS, TARGET)                                                         \
    namespace NS {                                                                                \
    TARGET void SlideK(const double* w, int f, int n, int lo, int count, const fftw_complex* a,   \
                       double* p)                                                                 \
    {                                                                                             \
        SlideBody(w, f, n, lo, count, a, p);                                                      \
    }                                                                                             \
    TARGET void UnwrapK(const double* p, const double* win, int f, double* s)                     \
    {                                                                                             \
        UnwrapBody(p, win, f, s);                                                                 \
    }                                                                                             \
    constexpr Kernels kKernels{SlideK, UnwrapK};                                                  \
    }

LARKSPAN_BAND_KERNELS(avx512, __attribute__((target("avx512f,avx512dq"))))
LARKSPAN_BAND_KERNELS(avx2, __attribute__((target("avx2"))))
LARKSPAN_BAND_KERNELS(baseline, )

const Kernels& Chosen()
{
    // The features tested must cover those named in the target attributes, or an unsupported
    // instruction could be executed. The static is initialised once, even with concurrent first
    // calls.
    static const Kernels& chosen = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")
                                       ? avx512::kKernels
                                       : (__builtin_cpu_supports("avx2") ? avx2::kKernels
                                                                         : baseline::kKernels);
    return chosen;
}

}  // namespace

void SlidePhases(const double* whitened, int f, int n, int lo, int count,
                 const fftw_complex* anchors, double* phases)
{
    Chosen().slide(whitened, f, n, lo, count, anchors, phases);
}

// Position 0 is written whatever f is, so signal needs room for at least 32 values.
void UnwrapPhases(const double* phases, const double* window, int f, double* signal)
{
    Chosen().unwrap(phases, window, f, signal);
}

}  // namespace bandphases
