#include "playback/StreamSource.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <new>
#include <sys/types.h>

namespace playback {

namespace {

// How long the reader sleeps when the ring has no room for a chunk.
constexpr auto kReaderNap = std::chrono::milliseconds(5);

}  // namespace

namespace {

// What the stored format is handed out as: WAVE samples other than 16-bit
// become 16-bit signed little-endian ones.
PcmFormat HandedOut(const PcmFormat& source)
{
    if (source.type != SoundFileType::Wave || EncodingOf(source) == wavfile::SampleEncoding::Int16)
        return source;
    PcmFormat out = source;
    out.bitsPerSample = 16;
    out.isSigned = true;
    out.isFloat = false;
    out.bigEndian = false;
    const uint64_t frames = source.BlockAlign() > 0 ? source.dataLength / source.BlockAlign() : 0;
    out.dataLength = frames * out.BlockAlign();
    return out;
}

}  // namespace

StreamSource::StreamSource(std::FILE* file, const PcmFormat& format, std::size_t ringBytes)
    : m_file(file), m_source(format), m_format(HandedOut(format)), m_ring(std::max(ringBytes, kChunk))
{
    m_convert = m_format.bitsPerSample != m_source.bitsPerSample || m_format.isFloat != m_source.isFloat;
    if (m_convert && m_format.BlockAlign() > 0) {
        // One chunk of handed-out frames, as stored.
        m_scratchNeeded = kChunk / m_format.BlockAlign() * m_source.BlockAlign();
        try {
            m_scratch.resize(m_scratchNeeded);
        } catch (const std::bad_alloc&) {
            m_scratch.clear();
        }
    }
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
    m_position.store(offset, std::memory_order_release);
    const uint64_t frame = block > 0 ? offset / block : 0;
    m_fileNext = frame * static_cast<uint64_t>(m_source.BlockAlign());
    const bool seekable = m_file && Ok() &&
                          fseeko(m_file, static_cast<off_t>(m_source.dataOffset + m_fileNext), SEEK_SET) == 0;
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
    if (m_convert)
        return FillConverted();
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

StreamSource::Fill StreamSource::FillConverted()
{
    // Whole frames only: the ring's size is a power of two and so is a
    // handed-out frame (2 or 4 bytes), so a frame never straddles its wrap.
    const std::size_t outBlock = static_cast<std::size_t>(m_format.BlockAlign());
    const std::size_t inBlock = static_cast<std::size_t>(m_source.BlockAlign());
    const uint64_t framesLeft = (m_source.dataLength - std::min(m_fileNext, m_source.dataLength)) / inBlock;
    const std::size_t wantFrames = static_cast<std::size_t>(std::min<uint64_t>(kChunk / outBlock, framesLeft));
    if (m_ring.FreeSpace() < wantFrames * outBlock)
        return Fill::Full;
    std::size_t contiguous = 0;
    uint8_t* at = m_ring.WritePointer(contiguous);
    const std::size_t frames = std::min(wantFrames, contiguous / outBlock);
    const std::size_t got = std::fread(m_scratch.data(), inBlock, frames, m_file);
    const std::size_t samples = got * static_cast<std::size_t>(m_format.channels);
    // The values go out little endian, as the handed-out format says.
    auto* values = reinterpret_cast<int16_t*>(at);
    wavfile::ConvertToInt16(EncodingOf(m_source), m_scratch.data(), samples, values);
    if constexpr (std::endian::native == std::endian::big)
        for (std::size_t i = 0; i < samples; ++i)
            values[i] = static_cast<int16_t>(static_cast<uint16_t>(values[i]) << 8 |
                                             static_cast<uint16_t>(values[i]) >> 8);
    m_ring.CommitWrite(got * outBlock);
    m_fileNext += got * inBlock;
    if (got < frames || m_fileNext + inBlock > m_source.dataLength) {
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
