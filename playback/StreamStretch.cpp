/*
 * Plays a sound file at a changed speed through two rings and two threads. StreamSource's reader
 * fills the first ring; the worker in Work pulls from it through FileFrames, lets SpeechStretcher
 * render blocks and copies them to the second ring, which Pull empties. Start halts both threads
 * before resetting any state, then starts the reader ahead of the worker. The threads meet in
 * atomics: m_quit stops the worker, m_primed opens Pull, and m_ended lets Drained report the end.
 */
#include "playback/StreamStretch.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <vector>

#include "playback/SpeechStretcher.h"

namespace playback {

namespace {

// How long the worker sleeps when the reader is behind or the ring is full.
constexpr auto kWorkerNap = std::chrono::milliseconds(2);
// Output the callback waits for before the first frame sounds.
constexpr std::size_t kPrimeFrames = 4096;
// Priming 8 channels takes 4096 * 8 * 2 = 65536 bytes, exactly kChunk, the least ring size the
// constructor asks for. The ring must hold that much, since Pull takes nothing until priming is
// over.
constexpr int kMaxChannels = 8;
// The worker writes its 16-bit samples as they lie in memory.
static_assert(std::endian::native == std::endian::little);

// The file's samples, taken from the reader's ring and turned into planes.
class FileFrames : public StretchSource {
public:
    FileFrames(StreamSource& source, const std::atomic<bool>& quit) : m_source(source), m_quit(quit)
    {
        const PcmFormat& f = source.Format();
        m_bytesPerSample = f.bitsPerSample / 8;
        m_block = static_cast<std::size_t>(f.BlockAlign());
        m_bytes.resize(SpeechStretcher::kBlock * m_block);
    }
    int Channels() const override { return m_source.Format().channels; }

    std::size_t Read(float* const* planes, std::size_t frames, bool& ended) override
    {
        ended = false;
        // A stop is reported as the end of the data, so the stretcher does not go on asking for
        // frames.
        if (m_quit.load(std::memory_order_relaxed)) {
            ended = true;
            return 0;
        }
        // m_bytes holds kBlock frames, so a larger request is cut to that.
        frames = std::min(frames, SpeechStretcher::kBlock);
        const std::size_t got = m_source.Pull(m_bytes.data(), frames * m_block) / m_block;
        Decode(planes, got);
        // No frames alone may only mean that the reader is behind; the end needs Drained as well.
        // Data arriving after the Pull keeps Drained false and is taken by the next call.
        if (got == 0 && m_source.Drained())
            ended = true;
        return got;
    }

private:
    void Decode(float* const* planes, std::size_t frames) const
    {
        const PcmFormat& f = m_source.Format();
        const uint8_t* p = m_bytes.data();
        for (std::size_t i = 0; i < frames; ++i) {
            for (int c = 0; c < f.channels; ++c, p += m_bytesPerSample) {
                float v;
                if (f.bitsPerSample == 8) {
                    // Unsigned samples centre on 128: 0 becomes -1.0, 128 becomes 0.0 and 255
                    // about 0.992.
                    v = (int(p[0]) - 128) / 128.0f;
                } else {
                    const uint16_t u = f.bigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
                    v = static_cast<int16_t>(u) / 32768.0f;
                }
                planes[c][i] = v;
            }
        }
    }

    StreamSource& m_source;
    const std::atomic<bool>& m_quit;
    int m_bytesPerSample = 2;
    std::size_t m_block = 2;
    std::vector<uint8_t> m_bytes;
};

}  // namespace

bool CanStretch(const PcmFormat& f)
{
    return f.channels >= 1 && f.channels <= kMaxChannels && f.sampleRate > 0 &&
           ((f.bitsPerSample == 8 && !f.isSigned) || (f.bitsPerSample == 16 && f.isSigned));
}

StreamStretch::StreamStretch(std::FILE* file, const PcmFormat& format, int speed, std::size_t ringBytes)
    : m_source(file, format, ringBytes), m_speed(speed), m_ring(std::max(ringBytes, StreamSource::kChunk))
{
    m_output = format;
    m_output.bitsPerSample = 16;
    m_output.isSigned = true;
    m_output.bigEndian = false;
    m_ended.store(true);
}

StreamStretch::~StreamStretch() { Halt(); }

bool StreamStretch::Ok() const
{
    // The layout tested is the one StreamSource hands out, so a 24-bit WAVE file passes as 16-bit.
    return m_source.Ok() && m_ring.Ok() && CanStretch(m_source.Format()) && IsSpeed(m_speed);
}

void StreamStretch::Start(uint64_t offset)
{
    Halt();
    m_ring.Reset();
    m_pulled.store(0);
    m_primed.store(false);
    m_ended.store(false);
    const uint64_t block = static_cast<uint64_t>(std::max(m_source.Format().BlockAlign(), 1));
    offset = std::min(offset, m_source.Format().dataLength);
    // Rounds down to a whole frame, as StreamSource::Start does: with 4-byte frames, offset 10
    // gives frame 2.
    m_startFrame = offset / block;
    if (!Ok()) {
        m_ended.store(true);
        return;
    }
    m_source.Start(offset);
    // Halt left the flag set; it must be cleared before the thread starts, or Work would leave its
    // loop at once.
    m_quit.store(false);
    try {
        m_worker = std::thread(&StreamStretch::Work, this);
    } catch (const std::system_error&) {
        // Without a worker nothing would empty the reader's ring, so the reader stops too and
        // Drained turns true.
        m_source.Halt();
        m_ended.store(true);
    }
}

void StreamStretch::Halt()
{
    m_quit.store(true);
    if (m_worker.joinable())
        m_worker.join();
    m_source.Halt();
}

void StreamStretch::Work()
{
    FileFrames frames(m_source, m_quit);
    SpeechStretcher stretcher(frames, m_source.Format().sampleRate, m_speed);
    const std::size_t block = static_cast<std::size_t>(m_output.BlockAlign());
    std::vector<int16_t> chunk(SpeechStretcher::kBlock * static_cast<std::size_t>(m_output.channels));
    std::size_t produced = 0;
    while (stretcher.Ok() && !m_quit.load(std::memory_order_relaxed)) {
        const std::size_t n = stretcher.Render(chunk.data(), SpeechStretcher::kBlock);
        // Into the ring, waiting while the callback has not made room.
        std::size_t at = 0;
        const std::size_t bytes = n * block;
        const auto* data = reinterpret_cast<const uint8_t*>(chunk.data());
        while (at < bytes && !m_quit.load(std::memory_order_relaxed)) {
            std::size_t contiguous = 0;
            uint8_t* to = m_ring.WritePointer(contiguous);
            // Copies up to the ring's wrap at most; the next pass writes the remainder.
            const std::size_t k = std::min(contiguous, bytes - at);
            if (k == 0) {
                std::this_thread::sleep_for(kWorkerNap);
                continue;
            }
            std::copy_n(data + at, k, to);
            m_ring.CommitWrite(k);
            at += k;
        }
        produced += n;
        if (produced >= kPrimeFrames)
            m_primed.store(true, std::memory_order_release);
        if (stretcher.Finished())
            break;
        if (n == 0)
            std::this_thread::sleep_for(kWorkerNap);  // the reader is behind
    }
    // Sound shorter than kPrimeFrames never reaches the threshold above, so the end opens Pull
    // too.
    m_primed.store(true, std::memory_order_release);
    m_ended.store(true, std::memory_order_release);
}

uint64_t StreamStretch::SourceFrame() const
{
    const uint64_t frames = m_pulled.load(std::memory_order_acquire) /
                            static_cast<uint64_t>(std::max(m_output.BlockAlign(), 1));
    // Multiplying before dividing keeps the rounding loss below one frame: at one and a half times
    // kNormalSpeed, 1000 frames pulled stand for 1500 of the file.
    return m_startFrame + frames * static_cast<uint64_t>(m_speed) / kNormalSpeed;
}

std::size_t StreamStretch::Pull(uint8_t* out, std::size_t len)
{
    if (!m_primed.load(std::memory_order_acquire))
        return 0;
    const std::size_t block = static_cast<std::size_t>(std::max(m_output.BlockAlign(), 1));
    std::size_t n = std::min(len, m_ring.Available());
    n -= n % block;
    n = m_ring.Read(out, n);
    m_pulled.fetch_add(n, std::memory_order_acq_rel);
    return n;
}

bool StreamStretch::Drained() const
{
    // m_ended is published after the last write: once seen, every byte the
    // worker will ever write is visible.
    const std::size_t block = static_cast<std::size_t>(std::max(m_output.BlockAlign(), 1));
    return m_ended.load(std::memory_order_acquire) && m_ring.Available() < block;
}

}  // namespace playback
