// Work split over the calling thread and the process's pool of threads.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "analysis/ParallelFor.h"

namespace {

TEST(ParallelChunks, coversEveryIndexOnceInTheSameChunksEveryTime)
{
    for (int parts : {1, 2, 7, 64, 200}) {
        SCOPED_TRACE(parts);
        for (std::size_t count : {std::size_t{0}, std::size_t{5}, std::size_t{1000}}) {
            std::vector<std::atomic<int>> seen(count);
            std::vector<std::pair<std::size_t, std::size_t>> chunks(kMaxParts, {1, 0});
            std::atomic<int> calls{0};
            ParallelChunks(count, parts, [&](int part, std::size_t begin, std::size_t end) {
                chunks[part] = {begin, end};
                ++calls;
                for (std::size_t i = begin; i < end; ++i) ++seen[i];
            });
            const int expected = std::min(parts, kMaxParts);
            EXPECT_EQ(calls, expected);
            for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(seen[i], 1) << i;
            for (int part = 0; part < expected; ++part) {
                EXPECT_EQ(chunks[part].first, count * part / expected);
                EXPECT_EQ(chunks[part].second, count * (part + 1) / expected);
            }
        }
    }
}

TEST(ParallelChunks, runsTheChunksAtTheSameTimeOnSeveralThreads)
{
    // Four chunks that each wait for all four to have started: only
    // finishes when they run at once.
    std::atomic<int> started{0};
    std::set<std::thread::id> threads;
    std::mutex lock;
    ParallelChunks(4, 4, [&](int, std::size_t, std::size_t) {
        ++started;
        while (started < 4) std::this_thread::yield();
        std::lock_guard<std::mutex> hold(lock);
        threads.insert(std::this_thread::get_id());
    });
    EXPECT_EQ(threads.size(), 4u);
}

TEST(ParallelChunks, allowsChunksThatSplitTheirOwnWorkAndCallersOnManyThreads)
{
    // Eight callers at once, each splitting into 16 chunks that each split
    // again into 16: far more chunks than pool threads, none may wait for
    // a free thread.
    std::atomic<long> total{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < 8; ++c)
        callers.emplace_back([&] {
            ParallelChunks(16, 16, [&](int, std::size_t, std::size_t) {
                ParallelChunks(160, 16, [&](int, std::size_t begin, std::size_t end) {
                    total += static_cast<long>(end - begin);
                });
            });
        });
    for (std::thread& t : callers) t.join();
    EXPECT_EQ(total, 8L * 16 * 160);
}

TEST(ParallelChunks, rethrowsTheCallersFailureOnceTheOtherChunksAreDone)
{
    std::atomic<int> finished{0};
    EXPECT_THROW(ParallelChunks(4, 4,
                                [&](int part, std::size_t, std::size_t) {
                                    if (part == 0) throw std::runtime_error("chunk 0");
                                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                    ++finished;
                                }),
                 std::runtime_error);
    // The chunks already claimed by pool threads ran to their end before the
    // call returned; none started after the failure.
    const int seen = finished;
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(finished, seen);
    EXPECT_LE(seen, 3);
}

}  // namespace
