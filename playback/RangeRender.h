// A play range made ready for the sound device at a chosen speed, and the
// schedule that plays it once or again and again with a pause between the
// passes.  Toolkit-free.
//
// Threads: RangeRender::Start and Cancel belong to the controlling (GUI)
// thread; a worker thread of its own stretches the range into the output a
// chunk at a time and publishes how far it got.  RangeLoop::Fill belongs to
// the audio callback and only copies and counts; Reset only while the
// callback does not run.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "playback/SpeechStretcher.h"

namespace playback {

class RangeRender {
public:
    RangeRender() = default;
    ~RangeRender() { Cancel(); }
    RangeRender(const RangeRender&) = delete;
    RangeRender& operator=(const RangeRender&) = delete;

    // Output frames rendered per step of the worker.
    static constexpr std::size_t kChunk = 2048;

    // Ends any render in progress, then makes `count` mono samples ready at
    // `speed`: at the normal speed they are copied at once; otherwise the
    // worker stretches them (the samples are copied first, so they need not
    // outlive the call).  The buffers are kept and reused by later ranges.
    // false, with nothing to play, when the stretcher cannot be had.
    bool Start(const int16_t* samples, int32_t count, int32_t rate, int speed);
    // Stops the worker (returns within one chunk's work).
    void Cancel();

    // Frames of the whole output, and of the part ready now.
    std::size_t Total() const { return m_total; }
    std::size_t Ready() const { return m_ready.load(std::memory_order_acquire); }
    // The worker stopped before the end (the stretcher gave out): no more
    // frames will come.
    bool Stalled() const { return m_stalled.load(std::memory_order_acquire); }
    const int16_t* Data() const { return m_output.data(); }

private:
    void Work(int32_t rate, int speed);

    // The worker's source, and a new stretcher it sets up after each range
    // for the next one at the same rate and speed, so that a play does not
    // wait for the engine's set-up.  Both belong to the worker while it runs.
    SamplesSource m_source{nullptr, 0};
    std::unique_ptr<SpeechStretcher> m_spare;
    int32_t m_spareRate = 0;
    int m_spareSpeed = 0;
    std::vector<int16_t> m_input;
    std::vector<int16_t> m_output;
    std::size_t m_total = 0;
    std::atomic<std::size_t> m_ready{0};
    std::atomic<bool> m_stalled{false};
    std::atomic<bool> m_quit{false};
    std::thread m_worker;
};

// Pause after each pass of a repeated range: 0, once or twice the length of
// the range as heard.
inline constexpr int kRepeatPauseChoices = 3;
uint64_t RepeatPauseFrames(uint64_t heardFrames, int choice);

class RangeLoop {
public:
    // The callback waits for this many frames (or the whole range when it is
    // shorter) before the first one sounds, so that a stretch that has just
    // begun is not heard in pieces.
    static constexpr std::size_t kPrimeFrames = 4096;

    // Plays `render` from its start: once, or until stopped with `pause`
    // silent frames after every pass.
    void Reset(const RangeRender* render, bool repeat, uint64_t pauseFrames);

    // Writes up to `frames` mono frames (sound, or silence in a pause) and
    // returns how many; the caller silences the rest.  Fewer than asked while
    // the rendering is behind, and after the last frame of a single pass.
    std::size_t Fill(int16_t* out, std::size_t frames);

    // Passes begun so far (the first frame of each has been handed out).
    uint32_t Passes() const { return m_passes.load(std::memory_order_acquire); }
    // Handing out the silence between two passes.
    bool InPause() const { return m_inPause.load(std::memory_order_acquire); }
    // The single pass has been handed out completely.
    bool Done() const { return m_done.load(std::memory_order_acquire); }

private:
    const RangeRender* m_render = nullptr;
    bool m_repeat = false;
    uint64_t m_pause = 0;
    uint64_t m_position = 0;  // within sound + pause; callback side only
    bool m_started = false;
    std::atomic<uint32_t> m_passes{0};
    std::atomic<bool> m_inPause{false};
    std::atomic<bool> m_done{false};
};

}  // namespace playback
