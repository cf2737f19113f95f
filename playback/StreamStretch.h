// Continuous play at a speed other than the normal one: the samples of a
// sound file, read ahead by a StreamSource, stretched by a worker thread into
// a lock-free ring of 16-bit little-endian frames (same rate and channels as
// the file) that the audio callback only copies from.  Toolkit-free.
//
// Threads: Start, Halt and the position queries belong to the controlling
// (GUI) thread; Pull and Drained to the audio callback.  Start and Halt must
// only be called while the callback does not run.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <thread>

#include "playback/ByteRing.h"
#include "playback/SoundFormat.h"
#include "playback/StreamSource.h"

namespace playback {

// Whether the stretcher can read samples of this layout (8-bit unsigned or
// 16-bit signed PCM of either byte order, 1 to 8 channels).
bool CanStretch(const PcmFormat& format);

class StreamStretch {
public:
    // The file stays owned by the caller and must outlive this object.
    StreamStretch(std::FILE* file, const PcmFormat& format, int speed,
                  std::size_t ringBytes = StreamSource::kDefaultRing);
    ~StreamStretch();
    StreamStretch(const StreamStretch&) = delete;
    StreamStretch& operator=(const StreamStretch&) = delete;

    bool Ok() const;
    int Speed() const { return m_speed; }
    const PcmFormat& SourceFormat() const { return m_source.Format(); }
    // What Pull hands out: 16-bit signed little-endian PCM.
    const PcmFormat& OutputFormat() const { return m_output; }

    // Restarts at byte `offset` of the file's samples (cut to a whole frame
    // and to the data length).  The callback hands out nothing until the
    // worker has a little ready, so a stretch that has just begun is not
    // heard in pieces.
    void Start(uint64_t offset);
    // Stops the worker and the reader.
    void Halt();
    // Frames of the file (from the start of its data) that the output handed
    // out so far stands for.
    uint64_t SourceFrame() const;

    // Copies up to len bytes, whole frames only; never blocks.
    std::size_t Pull(uint8_t* out, std::size_t len);
    // Every output frame has been pulled.
    bool Drained() const;

private:
    void Work();

    StreamSource m_source;
    PcmFormat m_output;
    int m_speed;
    ByteRing m_ring;
    uint64_t m_startFrame = 0;
    std::atomic<uint64_t> m_pulled{0};  // output bytes handed out since Start
    std::atomic<bool> m_primed{false};
    std::atomic<bool> m_ended{false};   // the worker wrote its last frame
    std::atomic<bool> m_quit{false};
    std::thread m_worker;
};

}  // namespace playback
