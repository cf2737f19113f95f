// Splits [0, count) into `parts` contiguous chunks and runs body(part, begin,
// end) for each, on its own thread where one can be started (the calling
// thread takes the first chunk and any chunk whose thread could not start).
// Returns when every chunk is done.  Chunks are the same for the same count
// and parts, so per-chunk partial results combine deterministically.
#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

template <typename Body>
void ParallelChunks(std::size_t count, int parts, const Body& body)
{
    parts = std::max(1, parts);
    const std::size_t p = static_cast<std::size_t>(parts);
    auto bounds = [&](std::size_t part) { return count * part / p; };
    std::vector<std::thread> threads;
    std::vector<int> unstarted;
    for (int part = 1; part < parts; ++part) {
        try {
            threads.emplace_back(body, part, bounds(part), bounds(part + 1));
        } catch (...) {
            unstarted.push_back(part);
        }
    }
    body(0, bounds(0), bounds(1));
    for (int part : unstarted) body(part, bounds(part), bounds(part + 1));
    for (std::thread& thread : threads) thread.join();
}

// Number of threads for "all cores" (at least 1).
inline int AllCores()
{
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}
