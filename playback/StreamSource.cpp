#include "playback/StreamSource.h"

#include <algorithm>
#include <chrono>
#include <sys/types.h>

namespace playback {

namespace {

// How long the reader sleeps when the ring has no room for a chunk.
constexpr auto kReaderNap = std::chrono::milliseconds(5);

}  // namespace

StreamSource::StreamSource(std::FILE* file, const PcmFormat& format, std::size_t ringBytes)
    : m_file(file), m_format(format), m_ring(std::max(ringBytes, kChunk))
{
    m_eof.store(true);
}

StreamSource::~StreamSource() { Halt(); }

void StreamSource::Start(uint64_t offset)
{
    Halt();
    m_ring.Reset();
    const uint64_t block = static_cast<uint64_t>(m_format.BlockAlign());
    offset = std::min(offset, m_format.dataLength);
    if (block > 0)
        offset -= offset % block;
    m_fileNext = offset;
    m_position.store(offset, std::memory_order_release);
    const bool seekable = m_file && m_ring.Ok() &&
                          fseeko(m_file, static_cast<off_t>(m_format.dataOffset + offset), SEEK_SET) == 0;
    m_eof.store(!seekable || offset >= m_format.dataLength, std::memory_order_release);
    if (m_eof.load())
        return;

    // Fill the ring before the first callback can ask for data.
    Fill fill = Fill::Read;
    while (fill == Fill::Read)
        fill = FillOnce();
    if (fill == Fill::End)
        return;
    m_quit.store(false);
    m_reader = std::thread(&StreamSource::ReaderLoop, this);
}

void StreamSource::Halt()
{
    m_quit.store(true);
    if (m_reader.joinable())
        m_reader.join();
}

StreamSource::Fill StreamSource::FillOnce()
{
    const uint64_t left = m_format.dataLength - m_fileNext;
    const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(kChunk, left));
    if (m_ring.FreeSpace() < want)
        return Fill::Full;
    std::size_t contiguous = 0;
    uint8_t* at = m_ring.WritePointer(contiguous);
    const std::size_t n = std::min(want, contiguous);
    const std::size_t got = std::fread(at, 1, n, m_file);
    m_ring.CommitWrite(got);
    m_fileNext += got;
    // A short read is the end of what the file gives, whatever its header
    // promised.
    if (got < n || m_fileNext >= m_format.dataLength) {
        m_eof.store(true, std::memory_order_release);
        return Fill::End;
    }
    return Fill::Read;
}

void StreamSource::ReaderLoop()
{
    while (!m_quit.load()) {
        const Fill fill = FillOnce();
        if (fill == Fill::End)
            return;
        if (fill == Fill::Full)
            std::this_thread::sleep_for(kReaderNap);
    }
}

std::size_t StreamSource::Pull(uint8_t* out, std::size_t len)
{
    const std::size_t block = static_cast<std::size_t>(std::max(m_format.BlockAlign(), 1));
    std::size_t n = std::min(len, m_ring.Available());
    n -= n % block;
    n = m_ring.Read(out, n);
    m_position.fetch_add(n, std::memory_order_acq_rel);
    return n;
}

bool StreamSource::Drained() const
{
    // m_eof is published after the last write, so once it is seen every
    // byte the reader will ever write is visible.  A part frame left by a
    // file cut inside a frame is never handed out.
    const std::size_t block = static_cast<std::size_t>(std::max(m_format.BlockAlign(), 1));
    return m_eof.load(std::memory_order_acquire) && m_ring.Available() < block;
}

}  // namespace playback
