/*
 * Turns a range of samples into one output buffer and feeds it to the audio callback, as a single
 * pass or as repeated passes with silence between them. At the normal speed the range is copied at
 * once; at other speeds a worker thread stretches it chunk by chunk. Worker and callback share
 * that buffer, a count of ready frames and a flag for a render that ended short. The buffer gets
 * its full size before the worker starts, so its address holds while the callback reads below the
 * ready count without a lock.
 */
#include "playback/RangeRender.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "playback/SpeechStretcher.h"

namespace playback {

bool RangeRender::Start(const int16_t* samples, int32_t count, int32_t rate, int speed)
{
    // The old worker must be joined before anything below changes: it reads m_input and writes
    // m_output, which the resize may move.
    Cancel();
    m_total = 0;
    m_ready.store(0, std::memory_order_release);
    m_stalled.store(false, std::memory_order_release);
    if (count < 0 || (count > 0 && !samples) || rate <= 0 || !IsSpeed(speed))
        return false;
    const auto n = static_cast<std::size_t>(count);
    const std::size_t total = static_cast<std::size_t>(StretchedFrames(n, speed));
    try {
        // Capacity stays from one range to the next: only a longer range
        // allocates.
        m_output.resize(total);
        if (speed != kNormalSpeed)
            m_input.assign(samples, samples + n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Set only once the buffers are there, so a failed allocation leaves Total() at 0.
    m_total = total;
    if (speed == kNormalSpeed) {
        std::copy_n(samples, n, m_output.data());
        m_ready.store(total, std::memory_order_release);
        return true;
    }
    // Cancel left the flag raised; a new worker would see it and quit before its first chunk.
    m_quit.store(false);
    try {
        m_worker = std::thread(&RangeRender::Work, this, rate, speed);
    } catch (const std::system_error&) {
        m_total = 0;
        return false;
    }
    return true;
}

void RangeRender::Cancel()
{
    m_quit.store(true);
    // A worker that finished by itself is still joinable, and assigning a new thread over a
    // joinable one would end the program.
    if (m_worker.joinable())
        m_worker.join();
}

void RangeRender::Work(int32_t rate, int speed)
{
    m_source.Reset(m_input.data(), m_input.size());
    std::unique_ptr<SpeechStretcher> stretcher;
    // The spare was built on m_source by reference, so the Reset above is enough to point it at
    // the new samples. One made for another rate or speed is dropped.
    if (m_spare && m_spareRate == rate && m_spareSpeed == speed)
        stretcher = std::move(m_spare);
    else
        stretcher = std::make_unique<SpeechStretcher>(m_source, rate, speed);
    m_spare.reset();
    std::size_t done = 0;
    while (stretcher->Ok() && done < m_total && !m_quit.load(std::memory_order_relaxed)) {
        const std::size_t n = stretcher->Render(m_output.data() + done, std::min(kChunk, m_total - done));
        if (n == 0)
            break;
        done += n;
        // Stored after the samples are written; the release pairs with the acquire in Ready(), so
        // a reader that sees the count also sees the frames below it.
        m_ready.store(done, std::memory_order_release);
    }
    if (done < m_total && !m_quit.load())
        m_stalled.store(true, std::memory_order_release);
    // The next range at this speed starts without waiting for a set-up.
    if (!m_quit.load(std::memory_order_relaxed)) {
        m_spare = std::make_unique<SpeechStretcher>(m_source, rate, speed);
        m_spareRate = rate;
        m_spareSpeed = speed;
    }
}

uint64_t RepeatPauseFrames(uint64_t heardFrames, int choice)
{
    // 48000 heard frames with choice 2 give 96000 silent ones; a choice of 7 is clamped to 2 as
    // well.
    return heardFrames * static_cast<uint64_t>(std::clamp(choice, 0, kRepeatPauseChoices - 1));
}

void RangeLoop::Reset(const RangeRender* render, bool repeat, uint64_t pauseFrames)
{
    m_render = render;
    m_repeat = repeat;
    m_pause = pauseFrames;
    m_position = 0;
    m_started = false;
    m_passes.store(0, std::memory_order_release);
    m_inPause.store(false, std::memory_order_release);
    // A missing or empty render counts as done at once, which keeps Fill from using a null
    // m_render.
    m_done.store(!render || render->Total() == 0, std::memory_order_release);
}

std::size_t RangeLoop::Fill(int16_t* out, std::size_t frames)
{
    if (m_done.load(std::memory_order_relaxed))
        return 0;
    const uint64_t total = m_render->Total();
    std::size_t written = 0;
    while (written < frames) {
        if (m_position < total) {
            const std::size_t ready = m_render->Ready();
            const bool stalled = m_render->Stalled();
            // Waits once per Reset, not per pass: a range of 1000 frames needs all 1000 ready, one
            // of 100000 needs 4096.
            if (!m_started) {
                if (ready < std::min<uint64_t>(total, kPrimeFrames) && !stalled)
                    break;
                m_started = true;
            }
            if (m_position == 0) {
                m_passes.fetch_add(1, std::memory_order_acq_rel);
                m_inPause.store(false, std::memory_order_release);
            }
            if (m_position >= ready) {
                if (!stalled)
                    break;  // the rendering is behind: silence until it catches up
                // What was rendered is all there is: the pass ends here.
                m_position = total;
                continue;
            }
            const std::size_t n =
                static_cast<std::size_t>(std::min<uint64_t>({frames - written, ready - m_position, total - m_position}));
            std::memcpy(out + written, m_render->Data() + m_position, n * sizeof(int16_t));
            written += n;
            m_position += n;
            continue;
        }
        // Reached only while the buffer has room. If the last frame fills it exactly, Done() turns
        // true on the next call.
        if (!m_repeat) {
            m_done.store(true, std::memory_order_release);
            break;
        }
        // With 1000 frames of sound and a pause of 2000, positions 1000 to 2999 are silent and
        // 3000 wraps to 0.
        const uint64_t period = total + m_pause;
        if (m_position < period) {
            m_inPause.store(true, std::memory_order_release);
            const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(frames - written, period - m_position));
            std::memset(out + written, 0, n * sizeof(int16_t));
            written += n;
            m_position += n;
        }
        if (m_position >= period)
            m_position = 0;  // the next pass
    }
    return written;
}

}  // namespace playback
