// Splits [0, count) into `parts` contiguous chunks (at most kMaxParts) and
// runs body(part, begin, end) for each, on its own thread where one can be
// started; the calling thread takes the first chunk and every chunk whose
// thread could not start.  Returns when every chunk is done.  The chunks are
// the same for the same count and parts, so per-chunk partial results
// combine deterministically.  Never throws on its own account.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

inline constexpr int kMaxParts = 64;

template <typename Body>
void ParallelChunks(std::size_t count, int parts, const Body& body)
{
    parts = std::clamp(parts, 1, kMaxParts);
    const std::size_t p = static_cast<std::size_t>(parts);
    auto bounds = [&](int part) { return count * static_cast<std::size_t>(part) / p; };
    std::vector<std::thread> threads;
    std::array<bool, kMaxParts> started{};
    try {
        threads.reserve(parts - 1);
        for (int part = 1; part < parts; ++part) {
            threads.emplace_back(body, part, bounds(part), bounds(part + 1));
            started[part] = true;
        }
    } catch (...) {
        // the chunks without a thread run below
    }
    body(0, bounds(0), bounds(1));
    for (int part = 1; part < parts; ++part)
        if (!started[part]) body(part, bounds(part), bounds(part + 1));
    for (std::thread& thread : threads) thread.join();
}

// Number of threads for "all cores": the cores this process may run on (its
// affinity mask, as set by taskset or a container), at least 1.
inline int AllCores()
{
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}
