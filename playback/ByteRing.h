// A single-producer, single-consumer byte ring without locks: one thread
// writes (the file reader), another reads (the audio callback).  Neither
// side ever blocks or allocates; the storage is allocated once.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace playback {

class ByteRing {
public:
    // capacity is rounded up to a power of two; Ok() is false when the
    // storage could not be had.
    explicit ByteRing(std::size_t capacity)
    {
        std::size_t size = 1;
        while (size < capacity)
            size <<= 1;
        m_data.reset(new (std::nothrow) uint8_t[size]);
        m_capacity = m_data ? size : 0;
    }

    bool Ok() const { return m_capacity != 0; }
    std::size_t Capacity() const { return m_capacity; }

    // ---- producer side
    std::size_t FreeSpace() const
    {
        return m_capacity - (m_write.load(std::memory_order_relaxed) -
                             m_read.load(std::memory_order_acquire));
    }
    // The contiguous free bytes at the write position (may be fewer than
    // FreeSpace() where the storage wraps).
    uint8_t* WritePointer(std::size_t& contiguous) const
    {
        const uint64_t w = m_write.load(std::memory_order_relaxed);
        const std::size_t at = static_cast<std::size_t>(w & (m_capacity - 1));
        contiguous = std::min(FreeSpace(), m_capacity - at);
        return m_data.get() + at;
    }
    // Publishes n bytes written at WritePointer().
    void CommitWrite(std::size_t n) { m_write.fetch_add(n, std::memory_order_release); }

    // ---- consumer side
    std::size_t Available() const
    {
        return static_cast<std::size_t>(m_write.load(std::memory_order_acquire) -
                                        m_read.load(std::memory_order_relaxed));
    }
    // Copies min(n, Available()) bytes out and returns how many.
    std::size_t Read(uint8_t* out, std::size_t n)
    {
        n = std::min(n, Available());
        const uint64_t r = m_read.load(std::memory_order_relaxed);
        const std::size_t at = static_cast<std::size_t>(r & (m_capacity - 1));
        const std::size_t first = std::min(n, m_capacity - at);
        std::memcpy(out, m_data.get() + at, first);
        std::memcpy(out + first, m_data.get(), n - first);
        m_read.store(r + n, std::memory_order_release);
        return n;
    }

    // Empties the ring; only while neither side is running.
    void Reset()
    {
        m_write.store(0, std::memory_order_relaxed);
        m_read.store(0, std::memory_order_relaxed);
    }

private:
    std::unique_ptr<uint8_t[]> m_data;
    std::size_t m_capacity = 0;
    alignas(64) std::atomic<uint64_t> m_write{0};
    alignas(64) std::atomic<uint64_t> m_read{0};
};

}  // namespace playback
