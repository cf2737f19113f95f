// The memo tour without the toolkit: which memos a tour visits and in which
// order, how long it pauses between them, and the pacing loop that the tour
// thread runs.  The loop reaches the lock, the clock and the main window only
// through TourHooks, so it runs here under a fake as well as on the thread.
#pragma once

#include <cstdint>
#include <vector>

class CMemoStore;

namespace playback {

// Pauses sleep in slices of at most this long, and a stop request ends them
// between slices.
inline constexpr int kTourPauseSliceMs = 500;
// The thread's sleeps after posting a memo: with the picture computed first
// (time for the window to take the computation lock), and without.
inline constexpr int kTourComputeSleepMs = 1000;
inline constexpr int kTourShowSleepMs = 100;

// The pause before each memo after the first: the integer part of
// frameSeconds * 1000 + 500 ms (the time to hear the frame, and a little
// more), or of frameSeconds * 300 + 500 ms when the tour is silent.  0 for
// a negative or NaN length; at most INT32_MAX.  A frame heard at a play
// speed other than 100 % lasts frameSeconds * 100 / speed, so the heard part
// of the pause (not the silent one) is stretched by the same factor.
int64_t TourPauseMs(double frameSeconds, bool mute, int speed = 100);
// The extra silence after a memo heard with "&無音部分を設ける": the integer
// part of frameSeconds * 1000 + 500 ms, clamped and stretched as above.
int64_t TourBlankMs(double frameSeconds, int speed = 100);

// Where a tour "from the memo after the current one" starts: one past the
// current memo's list position, or 0 when no memo is current (position -1)
// or the current memo is the last of n.
int TourStartIndex(int currentPosition, int n);

// One position of the tour's visiting order.
struct TourStep {
    int position = 0;         // list position c of the memo
    int32_t memoId = 0;       // m_id of its overview record
    bool noRecord = false;    // the position has no overview record: logged, not visited
};

// The memos a tour from `start` visits, in order: positions (start + i) mod n
// for i = 0 .. n - 1, n the number of memos, keeping those that pass the
// priority filter `priorLimit` (0 high only, 1 high and middle, 2 all).  A
// position without overview record stays in the order marked noRecord.  The
// store must not change while the plan is used; empty when there are no
// memos.
std::vector<TourStep> PlanTour(const CMemoStore& store, int start, int priorLimit);

// The options a tour copies from the check boxes when it starts.
struct TourOptions {
    bool includePicture = false;  // "&時間-周波数表示を含む": compute each memo's picture first
    bool blank = false;           // "&無音部分を設ける": extra silence after each memo
    bool mute = false;            // "消音": visit without sound, shorter pauses
};

// What the pacing loop needs from the thread that runs it.
class TourHooks {
public:
    virtual ~TourHooks() = default;
    // Has the tour been asked to stop?
    virtual bool StopRequested() = 0;
    // Takes the computation lock, waiting while someone else holds it.
    // false (and the lock not taken) when a stop request ends the wait.
    virtual bool EnterLock() = 0;
    virtual void LeaveLock() = 0;
    // Sleeps ms milliseconds; may return early once a stop is requested.
    virtual void Sleep(int64_t ms) = 0;
    // The frame length in seconds as the window shows it now.
    virtual double FrameSeconds() = 0;
    // The play speed in percent as the window has it now.
    virtual int PlaySpeed() { return 100; }
    // Asks the window to show and play memo memoId, computing its picture
    // first when compute is set.
    virtual void PostMemo(int32_t memoId, bool compute) = 0;
    // Waits until the window has handled the memo last posted, or until a
    // stop is requested.
    virtual void AwaitHandled() = 0;
    // Reports a position without overview record.
    virtual void LogNoRecord() = 0;
};

// Visits the steps of a plan.  The computation lock is held while the loop
// paces and released around each post, so a computation that the window
// starts for a memo holds the tour back until it ends.  The first memo is
// posted at once, every later one after TourPauseMs of the frame seconds
// read at that moment.  A stop request is honoured before every post and
// after every wait; the loop then returns having posted nothing more.  The
// lock is left as it was found (not held) whichever way the loop ends.
void RunTour(const std::vector<TourStep>& steps, const TourOptions& options, TourHooks& hooks);

}  // namespace playback
