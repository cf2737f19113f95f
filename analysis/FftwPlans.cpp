/*
 * Hands out FFTW plans for five input layouts, creating each on first request and returning the
 * stored one afterwards. The public plan functions only translate their arguments into a key; the
 * lookup, the planning and the insertion all happen under the cache's mutex. Failures of
 * allocation or planning come back as a null plan.
 */
#include "analysis/FftwPlans.h"

#include <map>
#include <mutex>
#include <tuple>

namespace {

enum class PlanShape { RealForward, RealInverse, Sliding, Spaced, Interleaved };
// shape, n, count, and the distance or stride of the last two shapes
using PlanKey = std::tuple<PlanShape, int, int, int>;

// The mutex guards the planner as well as the map. The cache owns the plans: a caller that
// destroyed one would leave a dangling entry.
struct PlanCache {
    std::mutex mutex;
    std::map<PlanKey, fftw_plan> plans;
};

// The cache lives as long as the process and is never destroyed: a worker
// thread that is still running while the program exits may go on executing
// its plans.
PlanCache& Cache()
{
    // Initialisation of a local static is thread-safe, so first callers may race here before there
    // is a mutex to lock.
    static PlanCache* cache = new PlanCache;
    return *cache;
}

// The arrays allocated here serve planning only and are freed on return, so a plan must be
// executed on the caller's own arrays.
fftw_plan CreatePlan(PlanShape shape, int n, int count, int spacing)
{
    // FFTW_ESTIMATE keeps planning cheap and the choice of algorithm, and so
    // the rounding of every result, the same from run to run.
    const unsigned flags = FFTW_ESTIMATE;
    const std::size_t bins = static_cast<std::size_t>(n) / 2 + 1;
    switch (shape) {
    case PlanShape::RealForward: {
        FftwDoubles in = AllocateDoubles(n);
        FftwComplexes out = AllocateComplex(bins);
        if (!in || !out) return nullptr;
        return fftw_plan_dft_r2c_1d(n, in.get(), out.get(), flags);
    }
    case PlanShape::RealInverse: {
        FftwComplexes in = AllocateComplex(bins);
        FftwDoubles out = AllocateDoubles(n);
        if (!in || !out) return nullptr;
        return fftw_plan_dft_c2r_1d(n, in.get(), out.get(), flags);
    }
    case PlanShape::Sliding: {
        // The last transform ends at sample count - 1 + n, so this leaves one to spare: n = 8 and
        // count = 4 need 11 and get 12.
        FftwDoubles in = AllocateDoubles(static_cast<std::size_t>(n) + count);
        FftwComplexes out = AllocateComplex(bins * count);
        if (!in || !out) return nullptr;
        int size = n;
        // Neighbouring inputs overlap, so a transform that used its input as scratch space would
        // spoil the others; hence FFTW_PRESERVE_INPUT.
        return fftw_plan_many_dft_r2c(1, &size, count, in.get(), nullptr, 1, 1, out.get(),
                                      nullptr, 1, static_cast<int>(bins),
                                      flags | FFTW_PRESERVE_INPUT);
    }
    case PlanShape::Spaced: {
        FftwDoubles in = AllocateDoubles(static_cast<std::size_t>(spacing) * count + n);
        FftwComplexes out = AllocateComplex(bins * count);
        if (!in || !out) return nullptr;
        int size = n;
        return fftw_plan_many_dft_r2c(1, &size, count, in.get(), nullptr, 1, spacing, out.get(),
                                      nullptr, 1, static_cast<int>(bins),
                                      flags | FFTW_PRESERVE_INPUT);
    }
    case PlanShape::Interleaved: {
        // Covers the last sample read, (n - 1) * spacing + count - 1, as long as count does not
        // exceed spacing.
        FftwDoubles in = AllocateDoubles(static_cast<std::size_t>(spacing) * n);
        FftwComplexes out = AllocateComplex(bins * count);
        if (!in || !out) return nullptr;
        int size = n;
        return fftw_plan_many_dft_r2c(1, &size, count, in.get(), nullptr, spacing, 1, out.get(),
                                      nullptr, 1, static_cast<int>(bins),
                                      flags | FFTW_PRESERVE_INPUT);
    }
    }
    return nullptr;
}

fftw_plan GetPlan(PlanShape shape, int n, int count, int spacing = 0)
{
    try {
        PlanCache& cache = Cache();
        std::lock_guard<std::mutex> lock(cache.mutex);
        const PlanKey key{shape, n, count, spacing};
        auto found = cache.plans.find(key);
        if (found != cache.plans.end()) return found->second;
        fftw_plan plan = CreatePlan(shape, n, count, spacing);
        // A failure is not stored, so a later request for the same shape tries again.
        if (plan == nullptr) return nullptr;
        try {
            cache.plans.emplace(key, plan);
        } catch (...) {
            // Without an entry nothing would own the plan. The lock is still held here, which
            // matters because destroying a plan is not thread-safe in FFTW either.
            fftw_destroy_plan(plan);
            return nullptr;
        }
        return plan;
    } catch (...) {
        return nullptr;  // no memory for the cache, or the lock failed
    }
}

}  // namespace

FftwDoubles AllocateDoubles(std::size_t count)
{
    // The memory is uninitialised, and a failed fftw_malloc simply yields an empty pointer.
    return FftwDoubles(static_cast<double*>(fftw_malloc(sizeof(double) * count)));
}

FftwComplexes AllocateComplex(std::size_t count)
{
    return FftwComplexes(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * count)));
}

fftw_plan RealForwardPlan(int n)
{
    return GetPlan(PlanShape::RealForward, n, 1);
}

fftw_plan RealInversePlan(int n)
{
    return GetPlan(PlanShape::RealInverse, n, 1);
}

fftw_plan SlidingForwardPlan(int n, int count)
{
    return GetPlan(PlanShape::Sliding, n, count);
}

fftw_plan SpacedForwardPlan(int n, int count, int distance)
{
    // The distance is part of the key, so each different spacing gets a plan of its own.
    return GetPlan(PlanShape::Spaced, n, count, distance);
}

fftw_plan InterleavedForwardPlan(int n, int count, int stride)
{
    return GetPlan(PlanShape::Interleaved, n, count, stride);
}
