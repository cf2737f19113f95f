// What the window and a running memo tour tell each other across threads:
// the window asks the tour to stop and reports each memo it has handled; the
// tour sleeps and waits on these, waking at once when asked to stop.
// Toolkit-free and safe to use from any thread; shared by the window and the
// tour thread, so it lives as long as either needs it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace playback {

class TourSignal {
public:
    explicit TourSignal(long serial = 0) : m_serial(serial) {}

    // Tells events of this tour from those of an earlier one.
    long Serial() const { return m_serial; }

    void RequestStop();
    bool StopRequested() const;

    // Sleeps up to ms milliseconds; returns at once, or as soon as a stop is
    // requested.  true when a stop was requested.
    bool WaitForStop(int64_t ms);

    // The window has handled one more memo of the tour.
    void MarkHandled();
    // Waits until `count` memos have been handled or a stop is requested;
    // true when they have been handled.
    bool WaitHandled(uint64_t count);

private:
    const long m_serial;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stop = false;
    uint64_t m_handled = 0;
};

}  // namespace playback
