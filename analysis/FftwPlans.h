// Process-wide cache of FFTW plans.  FFTW's planner is not thread-safe, so
// every plan of the analysis is created here, once per shape, under one
// mutex; a plan is never changed afterwards and may be executed from any
// thread with the new-array execute functions.  Arrays handed to a plan must
// come from AllocateDoubles/AllocateComplex (FFTW's SIMD alignment).
#pragma once

#include <fftw3.h>

#include <cstddef>
#include <memory>

struct FftwDeleter {
    void operator()(void* p) const { fftw_free(p); }
};
using FftwDoubles = std::unique_ptr<double[], FftwDeleter>;
using FftwComplexes = std::unique_ptr<fftw_complex[], FftwDeleter>;

// Null on allocation failure.
FftwDoubles AllocateDoubles(std::size_t count);
FftwComplexes AllocateComplex(std::size_t count);

// Real-to-complex forward transform of n points (n/2 + 1 outputs, unscaled).
fftw_plan RealForwardPlan(int n);
// Complex-to-real inverse transform of n points (input destroyed, unscaled).
fftw_plan RealInversePlan(int n);
// count real-to-complex transforms of n points whose inputs start one sample
// apart (in, in + 1, ..., in + count - 1; the input is preserved) and whose
// outputs lie n/2 + 1 complex values apart.
fftw_plan SlidingForwardPlan(int n, int count);
// count real-to-complex transforms of n points whose inputs start distance
// samples apart (the input is preserved), outputs n/2 + 1 values apart.
fftw_plan SpacedForwardPlan(int n, int count, int distance);
// count real-to-complex transforms of n points over interleaved inputs:
// transform j reads in[j], in[j + stride], in[j + 2*stride], ...; outputs
// n/2 + 1 values apart.
fftw_plan InterleavedForwardPlan(int n, int count, int stride);
