// The samples of a sound file, read ahead by a small reader thread into a
// lock-free ring so that the audio callback can take them without ever
// waiting on the disk.  WAVE samples of 8, 24 or 32 bits and float samples
// are converted to 16-bit ones on the way, exactly as the reader converts
// them (wavfile::ConvertToInt16), so that what is heard is what is analysed.
// Toolkit-free.
//
// Threads: Start, Halt and Position belong to the controlling (GUI) thread;
// Pull and Drained to the audio callback.  Start and Halt must only be called
// while the callback does not run (the output device paused or locked).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "playback/ByteRing.h"
#include "playback/SoundFormat.h"

namespace playback {

class StreamSource {
public:
    // The file stays owned by the caller and must outlive the source.  The
    // ring holds at least one chunk.
    StreamSource(std::FILE* file, const PcmFormat& format, std::size_t ringBytes = kDefaultRing);
    ~StreamSource();
    StreamSource(const StreamSource&) = delete;
    StreamSource& operator=(const StreamSource&) = delete;

    static constexpr std::size_t kDefaultRing = std::size_t{1} << 20;
    // Largest single read of the reader thread.
    static constexpr std::size_t kChunk = std::size_t{64} << 10;

    bool Ok() const { return m_ring.Ok() && m_scratch.size() >= m_scratchNeeded; }
    // The samples as Pull hands them out: the file's own format, or 16-bit
    // signed little-endian ones of the same rate and channels when the file
    // stores other samples.  Offsets and positions below count these bytes.
    const PcmFormat& Format() const { return m_format; }
    // The format as the file stores it.
    const PcmFormat& SourceFormat() const { return m_source; }

    // Restarts at byte `offset` of the samples (cut to a whole frame and to
    // the data length): fills the ring once here, then leaves the rest to
    // the reader thread.
    void Start(uint64_t offset);
    // Stops the reader thread (returns within a few milliseconds).
    void Halt();
    // Bytes of samples from the start of the data up to the next byte Pull
    // hands out.
    uint64_t Position() const { return m_position.load(std::memory_order_acquire); }

    // Copies up to len bytes, whole frames only, and returns how many; fewer
    // than asked when the reader is behind or the data ends.  Never blocks.
    std::size_t Pull(uint8_t* out, std::size_t len);
    // Every byte up to the end of the data has been pulled.
    bool Drained() const;

private:
    enum class Fill { Read, Full, End };
    Fill FillOnce();
    Fill FillConverted();
    void ReaderLoop();

    std::FILE* m_file;
    PcmFormat m_source;       // as stored in the file
    PcmFormat m_format;       // as handed out
    bool m_convert = false;   // the stored samples are not the ones handed out
    std::size_t m_scratchNeeded = 0;
    std::vector<uint8_t> m_scratch;  // stored bytes of one chunk being converted
    ByteRing m_ring;
    uint64_t m_fileNext = 0;  // next data byte of the file to read; reader side only
    std::atomic<uint64_t> m_position{0};
    std::atomic<bool> m_eof{false};
    std::atomic<bool> m_quit{false};
    std::thread m_reader;
};

}  // namespace playback
