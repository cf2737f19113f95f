// Splits [0, count) into `parts` contiguous chunks (at most kMaxParts) and
// runs body(part, begin, end) for each: the calling thread takes the first
// chunk and any left unclaimed, threads of a pool kept for the whole
// process take the others (starting a thread costs about 0.1 ms on a
// virtual machine, and a command-line run splits its work a few times
// over).  Returns when every chunk is done.  The chunks are the same for the
// same count and parts, so per-chunk partial results combine
// deterministically.  A body may itself split its work; the calling thread
// can always finish its own chunks alone, so nothing waits for a busy pool.
// Never throws on its own account.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

inline constexpr int kMaxParts = 64;

// Runs run(context, part) for part 0..parts-1 (at most kMaxParts), each
// exactly once, part 0 and any part no pool thread has claimed on the
// calling thread; returns when all are done.  An exception from a part on
// the calling thread stops further parts from starting and is rethrown once
// the parts already started have finished; one on a pool thread ends the
// process, as on any thread.
void RunParts(int parts, void (*run)(void* context, int part), void* context);

template <typename Body>
void ParallelChunks(std::size_t count, int parts, const Body& body)
{
    parts = std::clamp(parts, 1, kMaxParts);
    const std::size_t p = static_cast<std::size_t>(parts);
    auto chunk = [&](int part) {
        body(part, count * static_cast<std::size_t>(part) / p, count * static_cast<std::size_t>(part + 1) / p);
    };
    if (parts == 1) {
        chunk(0);
        return;
    }
    RunParts(parts, [](void* context, int part) { (*static_cast<decltype(chunk)*>(context))(part); }, &chunk);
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
