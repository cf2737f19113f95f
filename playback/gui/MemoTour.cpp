// The memo tour: a thread of its own (MyThread) paces the visits and posts
// each memo to the main window, which shows and plays it (event 5055) or
// first computes its time-frequency picture (event 5054).  The order, the
// pauses and the pacing loop are toolkit-free (playback/TourPlan.h); this
// file is the thread, the window's handlers, and starting and stopping.
//
// Who waits for whom, and why stopping never deadlocks:
//
// * The computation lock (MyApp::m_computationLock) is a wxCriticalSection.
//   Outside Windows that is a wxMutex of kind wxMUTEX_RECURSIVE, a recursive
//   pthread mutex: the thread that owns it may enter it again at once, any
//   other thread waits.  The tour thread holds it while it paces; the GUI
//   thread holds it while it shows a memo, and from the start of a
//   computation (the 5054 handler) until OnWorkerEvent has handled its end.
//
// * The tour thread never blocks on something only the GUI thread can end.
//   It takes the computation lock by polling TryEnter, and each of its
//   sleeps and waits (pauses, the sleep after a post, the wait for the
//   window to handle a memo, the wait for the lock) returns as soon as a
//   stop is requested (playback::TourSignal).  So a thread asked to stop
//   ends within milliseconds whatever the GUI thread does meanwhile: also
//   while the GUI thread owns the lock for a running or cancelled
//   computation, and also while the window is being destroyed and handles
//   no events at all.
//
// * The GUI thread never waits for the tour thread inside a handler: the
//   thread leaves the lock before it posts a memo and takes it again only
//   after the window has reported that memo handled (TourSignal::
//   MarkHandled), so the 5054 and 5055 handlers find the lock free.  The
//   report also keeps one "compute" event from being handled while the
//   computation of the previous one still runs: the GUI thread already
//   owns the recursive lock then, the handler would enter it at once and
//   re-size the work memory under the worker.
//
// * StopTour asks the thread to stop, then waits on the GUI thread until the
//   thread has left the thread list and no computation is running, handling
//   queued events as it waits: the computation's progress (whose dialog
//   keeps its Cancel button working) and its end, which leaves the lock and
//   plays.  Only then does it stop the sound, so nothing the tour started
//   is heard after the stop.  A computation always ends by itself, and the
//   thread ends without the GUI thread, so the wait ends.  Tour events that
//   arrive after the stop request are dropped: the tour is over.
//
//   Where a stop finds the two threads, and how each case ends:
//   - thread pausing with the lock, or sleeping after a post, or waiting
//     for its memo to be handled: it wakes at once, leaves the lock if it
//     holds it, and ends;
//   - thread waiting for the lock while the GUI thread owns it for a
//     computation (the stop button, or a stop from code): the thread gives
//     up waiting and ends without the lock; the GUI thread goes on owning
//     it until StopTour's wait has handled the computation's end;
//   - the computation was cancelled: OnWorkerEvent leaves the lock first,
//     then calls StopTour, which finds the thread in any of the places
//     above;
//   - cancelled while StopTour already waits for the computation (StopTour
//     -> event -> OnWorkerEvent -> StopTour): the inner call only stops the
//     sound; the outer one sees the computation gone and finishes the stop.
//
// * The thread list (MyApp::m_tourThreads) is only touched under its own
//   lock.  A thread removes itself in OnExit, after which the toolkit
//   deletes it, so a thread is only looked at while it is in the list.
//   Threads delete themselves (detached), so "has ended" means "is no
//   longer in the list": nothing of ours runs on the thread after that.
//
// * The window's destructor stops the tour and waits for its thread without
//   handling events (EndTourForClose): that wait needs nothing from the GUI
//   thread, and no thread is left posting to, or reading, a dead window.
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include <wx/app.h>
#include <wx/log.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include "app/IdList.h"
#include "app/MyApp.h"
#include "app/MyFrame.h"
#include "canvas/gui/myCanvasPanel.h"
#include "memo/MemoMessages.h"
#include "playback/TourPlan.h"
#include "playback/TourSignal.h"

namespace {

// How often a tour thread that waits for the computation lock looks again,
// and how often StopTour looks for the thread's end between events.
constexpr int kLockPollMs = 5;
constexpr int kStopPollMs = 2;

// Numbers the tours of this run; events carry their tour's number.
long g_tourSerial = 0;

// Paces one tour: runs the plan made at its start and posts each memo to the
// window.  It only sleeps, takes and leaves the computation lock and posts
// events; every window belongs to the GUI thread.
class MyThread : public wxThread {
public:
    // steps: the visiting order from the tour's start index (PlanTour).
    MyThread(MyFrame* frame, std::vector<playback::TourStep> steps, const playback::TourOptions& options,
             std::shared_ptr<playback::TourSignal> signal)
        : wxThread(wxTHREAD_DETACHED), m_frame(frame), m_steps(std::move(steps)), m_options(options),
          m_signal(std::move(signal))
    {
    }

    MyFrame* Frame() const { return m_frame; }

protected:
    ExitCode Entry() override;
    // Runs on the thread after Entry, just before the toolkit deletes it.
    void OnExit() override;

private:
    MyFrame* const m_frame;
    const std::vector<playback::TourStep> m_steps;
    const playback::TourOptions m_options;
    const std::shared_ptr<playback::TourSignal> m_signal;
};

// The pacing loop's view of the thread, the lock and the window.
class ThreadHooks : public playback::TourHooks {
public:
    ThreadHooks(MyFrame& frame, playback::TourSignal& signal) : m_frame(frame), m_signal(signal) {}

    bool StopRequested() override { return m_signal.StopRequested(); }

    bool EnterLock() override
    {
        wxCriticalSection& lock = TheApp().m_computationLock;
        while (!lock.TryEnter()) {
            if (m_signal.WaitForStop(kLockPollMs))
                return false;
        }
        return true;
    }

    void LeaveLock() override { TheApp().m_computationLock.Leave(); }

    void Sleep(int64_t ms) override { m_signal.WaitForStop(ms); }

    double FrameSeconds() override { return m_frame.m_frameSeconds.load(); }

    int PlaySpeed() override { return m_frame.m_playSpeedNow.load(); }

    void PostMemo(int32_t memoId, bool compute) override
    {
        auto* event = new wxCommandEvent(wxEVT_MENU, compute ? ID_TOUR_COMPUTE : ID_TOUR_SHOW);
        event->SetInt(memoId);
        event->SetExtraLong(m_signal.Serial());
        wxQueueEvent(&m_frame, event);
        ++m_posted;
    }

    void AwaitHandled() override { m_signal.WaitHandled(m_posted); }

    void LogNoRecord() override
    {
        // Log lines of other threads reach the log panel from the GUI thread.
        wxLogMessage("%s", wxString::FromUTF8(memo::kMsgInconsistent.data(), memo::kMsgInconsistent.size()));
    }

private:
    MyFrame& m_frame;
    playback::TourSignal& m_signal;
    uint64_t m_posted = 0;
};

wxThread::ExitCode MyThread::Entry()
{
    ThreadHooks hooks(*m_frame, *m_signal);
    playback::RunTour(m_steps, m_options, hooks);
    // The tour is over, by its end or by a stop.  No line is logged.
    m_frame->m_busy = false;
    return nullptr;
}

void MyThread::OnExit()
{
    wxCriticalSectionLocker locker(TheApp().m_tourThreadsLock);
    std::vector<wxThread*>& threads = TheApp().m_tourThreads;
    threads.erase(std::remove(threads.begin(), threads.end(), this), threads.end());
}

// Is a tour thread of this window still in the thread list?
bool TourThreadRunning(const MyFrame* frame)
{
    wxCriticalSectionLocker locker(TheApp().m_tourThreadsLock);
    // Only this file registers threads, all of them MyThread.
    return std::any_of(TheApp().m_tourThreads.begin(), TheApp().m_tourThreads.end(),
                       [frame](wxThread* t) { return static_cast<MyThread*>(t)->Frame() == frame; });
}

void Unregister(wxThread* thread)
{
    wxCriticalSectionLocker locker(TheApp().m_tourThreadsLock);
    std::vector<wxThread*>& threads = TheApp().m_tourThreads;
    threads.erase(std::remove(threads.begin(), threads.end(), thread), threads.end());
}

}  // namespace

void MyFrame::StartTour(bool fromNext)
{
    if (m_busy || m_memoStore.Empty())
        return;
    StopContinuousPlay();
    wxLogMessage(" メモの順次表示を始めます。");
    m_busy = true;
    // The options hold for the whole tour: later changes of the check boxes
    // do not reach it.
    m_containSsftCopy = m_containSsft && m_containSsft->GetValue();
    m_containBlankCopy = m_containBlank && m_containBlank->GetValue();
    m_playMuteCopy = m_playMute && m_playMute->GetValue();
    const int selection = m_priorlimit ? m_priorlimit->GetSelection() : 0;
    m_priorlimitCopy = selection < 0 ? 0 : selection;

    const int n = m_memoStore.Count();
    const int current = m_currentMemo >= 0 ? m_memoStore.ParamPosition(m_currentMemo) : -1;
    const int start = fromNext ? playback::TourStartIndex(current, n) : 0;
    // While m_busy is set every command that adds, removes, reorders or
    // re-prioritises memos is ignored, so the plan made now is the order the
    // thread would find memo by memo.
    std::vector<playback::TourStep> steps = playback::PlanTour(m_memoStore, start, m_priorlimitCopy);
    const playback::TourOptions options{m_containSsftCopy, m_containBlankCopy, m_playMuteCopy};

    m_tour = std::make_shared<playback::TourSignal>(++g_tourSerial);
    auto* thread = new MyThread(this, std::move(steps), options, m_tour);
    if (thread->Create() != wxTHREAD_NO_ERROR) {
        // Never registered: a thread that never runs would never leave the list.
        delete thread;
        wxLogMessage(" thread の生成ができませんでした。");
        return;
    }
    {
        wxCriticalSectionLocker locker(TheApp().m_tourThreadsLock);
        TheApp().m_tourThreads.push_back(thread);
    }
    // Once running, the thread may end and delete itself at any moment: it is
    // not touched here again.
    if (thread->Run() != wxTHREAD_NO_ERROR) {
        Unregister(thread);
        delete thread;
        wxLogMessage(" thread を開始できませんでした。");
    }
}

void MyFrame::StopTour()
{
    // Not touring: only the sound.  Also when a stop is already under way
    // further up the stack (see the notes at the top).
    if (!m_busy || (m_tour && m_tour->StopRequested())) {
        StopSound();
        return;
    }
    // Whether the thread still runs is seen before it is asked to stop (a
    // thread asked to stop may be gone a moment later).  From the request on
    // the tour's events are dropped, and the thread posts at most the one it
    // may have been posting at that moment.
    const bool running = TourThreadRunning(this);
    const std::shared_ptr<playback::TourSignal> tour = m_tour;
    if (tour)
        tour->RequestStop();

    wxLogMessage(" メモの順次表示を終わります。");
    RerenderPanels();

    if (running) {
        // Handles the queued events while the thread ends and a computation
        // the tour started finishes (see the notes at the top).
        while (TourThreadRunning(this) || m_dlgProgress) {
            wxTheApp->ProcessPendingEvents();
            wxMilliSleep(kStopPollMs);
        }
        wxLogMessage(" thread を終了しました。");
        StopSound();
    } else {
        wxLogMessage(" thread は動いていません。");
    }
    m_busy = false;
    m_tour.reset();
}

void MyFrame::EndTourForClose()
{
    if (m_tour)
        m_tour->RequestStop();
    while (TourThreadRunning(this))
        wxMilliSleep(1);
}

void MyFrame::OnTourCommand(wxCommandEvent& event)
{
    switch (event.GetId()) {
    case ID_TOUR_STOP: StopTour(); break;
    case ID_TOUR: StartTour(false); break;
    case ID_TOUR_CONT: StartTour(true); break;
    default: break;
    }
}

void MyFrame::OnTourEvent(wxCommandEvent& event)
{
    // Only the running tour's events count: one stopped (or an earlier one)
    // shows nothing more.
    const std::shared_ptr<playback::TourSignal> tour = m_tour;
    if (!tour || event.GetExtraLong() != tour->Serial() || tour->StopRequested())
        return;
    const int memoId = event.GetInt();
    wxCriticalSection& lock = TheApp().m_computationLock;
    lock.Enter();
    if (event.GetId() == ID_TOUR_COMPUTE) {
        // The lock stays held: OnWorkerEvent leaves it when the run ends
        // (StartComputation leaves it at once when no run can start).
        SelectMemo(memoId);
        StartComputation();
    } else {
        ShowMemoAndPlay(memoId);
        lock.Leave();
    }
    tour->MarkHandled();
}
