#include "playback/TourPlan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "memo/CMemoStore.h"
#include "playback/SpeechStretcher.h"

namespace playback {

namespace {

int64_t WholeMs(double ms)
{
    if (!(ms >= 0.0))  // negative or NaN
        return 0;
    constexpr double kMax = std::numeric_limits<int32_t>::max();
    return static_cast<int64_t>(std::min(std::floor(ms), kMax));
}

// A pause of ms milliseconds in slices, ending early on a stop request.
void Pause(TourHooks& hooks, int64_t ms)
{
    while (ms > 0 && !hooks.StopRequested()) {
        const int64_t slice = std::min<int64_t>(ms, kTourPauseSliceMs);
        hooks.Sleep(slice);
        ms -= slice;
    }
}

// Seconds of sound that last `seconds` when played at `speed`.
double HeardSeconds(double seconds, int speed)
{
    return IsSpeed(speed) ? seconds * 100.0 / speed : seconds;
}

}  // namespace

int64_t TourPauseMs(double frameSeconds, bool mute, int speed)
{
    if (mute)
        return WholeMs(frameSeconds * 300.0 + 500.0);
    return WholeMs(HeardSeconds(frameSeconds, speed) * 1000.0 + 500.0);
}

int64_t TourBlankMs(double frameSeconds, int speed)
{
    return WholeMs(HeardSeconds(frameSeconds, speed) * 1000.0 + 500.0);
}

int TourStartIndex(int currentPosition, int n)
{
    if (currentPosition < 0 || currentPosition + 1 >= n)
        return 0;
    return currentPosition + 1;
}

std::vector<TourStep> PlanTour(const CMemoStore& store, int start, int priorLimit)
{
    const int n = store.Count();
    std::vector<TourStep> steps;
    if (n <= 0)
        return steps;
    start = ((start % n) + n) % n;
    for (int i = 0; i < n; ++i) {
        const int c = (start + i) % n;
        const std::optional<bool> passes = store.PassesPriorityFilter(c, priorLimit);
        if (!passes)
            steps.push_back({c, 0, true});
        else if (*passes)
            steps.push_back({c, store.m_titleSubMemos[c].m_id, false});
    }
    return steps;
}

void RunTour(const std::vector<TourStep>& steps, const TourOptions& options, TourHooks& hooks)
{
    // `held` follows the lock so that every way out leaves it exactly once.
    bool held = hooks.EnterLock();
    bool first = true;
    for (const TourStep& step : steps) {
        if (!held || hooks.StopRequested())
            break;
        if (step.noRecord) {
            hooks.LogNoRecord();
            continue;
        }
        if (first)
            first = false;
        else
            Pause(hooks, TourPauseMs(hooks.FrameSeconds(), options.mute, hooks.PlaySpeed()));
        if (hooks.StopRequested())
            break;

        // The window takes the lock itself to show the memo (and keeps it
        // for a computation until that ends).
        hooks.LeaveLock();
        held = false;
        hooks.PostMemo(step.memoId, options.includePicture);
        if (options.includePicture) {
            hooks.Sleep(kTourComputeSleepMs);
            hooks.AwaitHandled();
        } else {
            hooks.Sleep(kTourShowSleepMs);
            hooks.AwaitHandled();
            held = hooks.EnterLock();
            if (!held)
                break;
            if (!options.mute && options.blank)
                Pause(hooks, TourBlankMs(hooks.FrameSeconds(), hooks.PlaySpeed()));
            if (hooks.StopRequested())
                break;
            hooks.LeaveLock();
            held = false;
        }
        // Waits here while a computation asked for above runs.
        held = hooks.EnterLock();
    }
    if (held)
        hooks.LeaveLock();
}

}  // namespace playback
