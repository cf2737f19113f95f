/*
 * Keeps a stop flag and a count of handled memos under one mutex, with one condition variable
 * waking the waiters of both, so each wait tests its own condition again when woken.
 */
#include "playback/TourSignal.h"

#include <chrono>

namespace playback {

void TourSignal::RequestStop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
}

bool TourSignal::StopRequested() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stop;
}

bool TourSignal::WaitForStop(int64_t ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (ms > 0)
        m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop; });
    return m_stop;
}

void TourSignal::MarkHandled()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_handled;
    }
    m_changed.notify_all();
}

bool TourSignal::WaitHandled(uint64_t count)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // A stop ends this wait too, so the result comes from the count alone.
    m_changed.wait(lock, [this, count] { return m_stop || m_handled >= count; });
    return m_handled >= count;
}

}  // namespace playback
