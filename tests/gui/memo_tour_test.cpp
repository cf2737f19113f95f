// The memo tour on the real main window: the visiting order, the priority
// filter, the pauses with and without sound, and stopping it (idle, between
// memos, during and while cancelling the computation of a memo's picture,
// and by closing the window).  The recordings are cut short so that frames,
// and with them the pauses, stay short.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <wx/weakref.h>

#include "GuiTest.h"
#include "analysis/CWorkMemory.h"
#include "app/IdList.h"
#include "app/MyApp.h"
#include "canvas/gui/myCanvasPanel.h"
#include "playback/TourPlan.h"
#include "playback/gui/SoundPlayer.h"
#include "wave/CWavPara.h"

using namespace guitest;
using Clock = std::chrono::steady_clock;

namespace {

const char* const kStart = " メモの順次表示を始めます。";
const char* const kEnd = " メモの順次表示を終わります。";
const char* const kThreadEnded = " thread を終了しました。";
const char* const kNoThread = " thread は動いていません。";
const char* const kRunDone = "時間-周波数表示処理を終了しました。";
const char* const kRunCancelled = "時間-周波数表示処理を中断しました。";

// True when another thread can take the computation lock (the GUI thread
// always could: the lock is recursive).
std::size_t TourThreads()
{
    wxCriticalSectionLocker locker(TheApp().m_tourThreadsLock);
    return TheApp().m_tourThreads.size();
}

// A tour event as the window received it.
struct Visit {
    Clock::time_point at;
    int id;        // 5054 compute, 5055 show
    int memoId;
};

class MemoTour : public FrameFixture {
protected:
    // The bundled speech cut to `samples` (one section), and `memos` memos on
    // it with identifiers 0, 1, ... in list order.  Every tour event is noted
    // in `visits` when it arrives.
    void Load(int samples, int memos)
    {
        const std::string wav = MakeTempDir() + "/talk.wav";
        CutWav(SourceDir() + "/samples/talk.wav", wav, samples);
        StartWith(wxString::FromUTF8(wav));
        ASSERT_EQ(frame->m_wavePara->m_totalLength, samples);
        for (int i = 0; i < memos; ++i) {
            frame->AddMemoAt(40 + 30 * i, 60, wxString::Format("memo %d", i));
            frame->LeaveCurrentMemo();
            frame->m_canvasPanel->ClearShapes();
        }
        ASSERT_EQ(frame->m_memoStore.Count(), memos);
        frame->Bind(
            wxEVT_MENU,
            [this](wxCommandEvent& event) {
                visits.push_back({Clock::now(), event.GetId(), event.GetInt()});
                event.Skip();
            },
            ID_TOUR_COMPUTE, ID_TOUR_SHOW);
    }
    // The shortest frame the default set-up allows at 44100 Hz: 10 slices,
    // 8704 samples, pauses of 697 ms (559 ms muted).
    void LoadShort(int memos) { Load(4096 + 10 * 512 + 1, memos); }
    void Press(int id) { SendCommand(*frame, id, wxEVT_BUTTON); }
    bool TourEnded() { return !frame->m_busy && TourThreads() == 0; }
    std::vector<int> VisitedMemos() const
    {
        std::vector<int> ids;
        for (const Visit& v : visits)
            ids.push_back(v.memoId);
        return ids;
    }
    std::vector<double> Gaps() const
    {
        std::vector<double> gaps;
        for (std::size_t i = 1; i < visits.size(); ++i)
            gaps.push_back(std::chrono::duration<double, std::milli>(visits[i].at - visits[i - 1].at).count());
        return gaps;
    }
    int Count(const std::string& line) const
    {
        const auto lines = LogLines(*frame);
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    bool SoundStopped() const
    {
        return !frame->m_refreshTimer.IsRunning() && (!frame->m_sound || !frame->m_sound->IsPlaying());
    }
    void PressCancelOnProgress()
    {
        wxWindow* cancel = frame->m_dlgProgress->FindWindow(wxID_CANCEL);
        ASSERT_NE(cancel, nullptr);
        wxCommandEvent press(wxEVT_BUTTON, wxID_CANCEL);
        press.SetEventObject(cancel);
        cancel->GetEventHandler()->ProcessEvent(press);
    }
    void TearDown() override
    {
        if (frame)
            WaitFor([&] { return ComputationLockIsFree() && !frame->m_dlgProgress; }, std::chrono::seconds(60));
        FrameFixture::TearDown();
    }

    std::vector<Visit> visits;
};

TEST_F(MemoTour, continuedFromTheThirdOfFiveVisitsTheRestThenWrapsRound)
{
    LoadShort(5);
    frame->m_playMute->SetValue(true);
    frame->SelectMemo(2);
    ASSERT_EQ(frame->m_currentMemo, 2);

    Press(ID_TOUR_CONT);
    EXPECT_TRUE(frame->m_busy);
    ASSERT_TRUE(WaitFor([&] { return TourEnded(); }, std::chrono::seconds(60)));

    EXPECT_EQ(VisitedMemos(), (std::vector<int>{3, 4, 0, 1, 2}));
    EXPECT_TRUE(std::all_of(visits.begin(), visits.end(), [](const Visit& v) { return v.id == ID_TOUR_SHOW; }));
    EXPECT_EQ(frame->m_currentMemo, 2);
    // Nothing is logged at the natural end.
    EXPECT_EQ(Count(kStart), 1);
    EXPECT_EQ(Count(kEnd), 0);
    EXPECT_TRUE(ComputationLockIsFree());
}

TEST_F(MemoTour, startedAfreshBeginsAtTheFirstMemoWhicheverIsCurrent)
{
    LoadShort(3);
    frame->m_playMute->SetValue(true);
    frame->SelectMemo(1);
    ASSERT_EQ(frame->m_currentMemo, 1);

    Press(ID_TOUR);
    ASSERT_TRUE(WaitFor([&] { return TourEnded(); }, std::chrono::seconds(60)));
    EXPECT_EQ(VisitedMemos(), (std::vector<int>{0, 1, 2}));
}

TEST_F(MemoTour, visitsOnlyHighPriorityMemosUnderTheHighFilter)
{
    LoadShort(4);
    frame->SetMemoPriority(1, 1);
    frame->SetMemoPriority(3, 2);
    frame->m_playMute->SetValue(true);
    ASSERT_EQ(frame->m_priorlimit->GetSelection(), 0);  // "優先度 高 以上"

    Press(ID_TOUR);
    // The filter was copied at the start: the choice no longer counts.
    frame->m_priorlimit->SetSelection(2);
    ASSERT_TRUE(WaitFor([&] { return TourEnded(); }, std::chrono::seconds(60)));
    EXPECT_EQ(VisitedMemos(), (std::vector<int>{0, 2}));
}

// Each memo after the first waits at least the pause, which the frame of
// about 0.7 s makes 1196 ms aloud and 708 ms muted: muted tours are clearly
// quicker, however loaded the machine (delays only lengthen the gaps, so the
// shortest gap of each tour is compared).
TEST_F(MemoTour, muteShortensThePauses)
{
    Load(4096 + 53 * 512 + 100, 3);  // 53 slices: a frame of 30720 samples
    const double seconds = 30720.0 / 44100;
    ASSERT_NEAR(frame->m_frameSeconds, seconds, 1e-9);
    const double aloud = static_cast<double>(playback::TourPauseMs(seconds, false));
    const double muted = static_cast<double>(playback::TourPauseMs(seconds, true));

    std::vector<double> gaps[2];
    for (const bool mute : {false, true}) {
        visits.clear();
        frame->m_playMute->SetValue(mute);
        Press(ID_TOUR);
        ASSERT_TRUE(WaitFor([&] { return TourEnded(); }, std::chrono::seconds(60)));
        gaps[mute] = Gaps();
        ASSERT_EQ(gaps[mute].size(), 2u);
    }
    const double shortestAloud = *std::min_element(gaps[0].begin(), gaps[0].end());
    const double shortestMuted = *std::min_element(gaps[1].begin(), gaps[1].end());
    EXPECT_GE(shortestAloud, aloud);
    EXPECT_GE(shortestMuted, muted);
    EXPECT_LT(shortestMuted, shortestAloud - (aloud - muted) / 2)
        << "gaps aloud " << gaps[0][0] << ", " << gaps[0][1] << "; muted " << gaps[1][0] << ", " << gaps[1][1];
}

TEST_F(MemoTour, stopWhileIdleOnlyStopsTheSound)
{
    LoadShort(2);
    SendCommand(*frame, ID_PLAY);
    ASSERT_TRUE(frame->m_refreshTimer.IsRunning());
    const std::vector<std::string> before = LogLines(*frame);

    Press(ID_TOUR_STOP);
    EXPECT_TRUE(SoundStopped());
    EXPECT_EQ(LogLines(*frame), before);
    EXPECT_FALSE(frame->m_busy);
}

TEST_F(MemoTour, stopBetweenMemosEndsTheTourAtOnce)
{
    LoadShort(4);
    Press(ID_TOUR);
    ASSERT_TRUE(WaitFor([&] { return frame->m_currentMemo == 0; }));
    // The thread holds the lock while it pauses before the next memo.
    ASSERT_TRUE(WaitFor([&] { return !ComputationLockIsFree(); }));

    Press(ID_TOUR_STOP);
    EXPECT_TRUE(InOrder(LogLines(*frame), {kStart, kEnd, kThreadEnded}));
    EXPECT_EQ(Count(kNoThread), 0);
    EXPECT_FALSE(frame->m_busy);
    EXPECT_EQ(TourThreads(), 0u);
    EXPECT_TRUE(ComputationLockIsFree());
    EXPECT_TRUE(SoundStopped());

    // Nothing more is shown, however long one waits.
    const std::size_t shown = visits.size();
    const int current = frame->m_currentMemo;
    Pump(std::chrono::milliseconds(1500));
    EXPECT_EQ(visits.size(), shown);
    EXPECT_EQ(frame->m_currentMemo, current);
}

struct ComputeStopCase {
    const char* name;
    int samples;
    bool cancel;  // press Cancel in the progress dialog
    bool stop;    // press the stop button
    std::vector<std::string> lines;
};

class MemoTourCompute : public MemoTour, public ::testing::WithParamInterface<ComputeStopCase> {};

// With "&時間-周波数表示を含む" the tour computes each memo's picture; the
// first computation is stopped, cancelled, or cancelled and then stopped.
// A stop waits for the computation's end, so nothing is heard after it.
TEST_P(MemoTourCompute, endsCleanlyDuringTheComputation)
{
    const ComputeStopCase& c = GetParam();
    Load(c.samples, 2);
    frame->m_containSsft->SetValue(true);
    // Right after the window has started the first memo's computation, before
    // any progress of it is handled (a click between events would come there).
    bool running = false;
    frame->Bind(
        wxEVT_MENU,
        [&](wxCommandEvent& event) {
            if (visits.size() == 0) {
                frame->CallAfter([&] {
                    running = frame->m_dlgProgress != nullptr;
                    if (running && c.cancel)
                        PressCancelOnProgress();
                    if (running && c.stop)
                        Press(ID_TOUR_STOP);
                });
            }
            event.Skip();
        },
        ID_TOUR_COMPUTE);
    frame->SelectMemo(1);
    Press(ID_TOUR);
    ASSERT_TRUE(WaitFor([&] { return TourEnded(); }, std::chrono::seconds(120)));
    EXPECT_TRUE(running);
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(visits[0].id, ID_TOUR_COMPUTE);
    // The picture computed was the visited memo's.
    EXPECT_EQ(frame->m_currentMemo, 0);

    EXPECT_TRUE(InOrder(LogLines(*frame), c.lines));
    EXPECT_EQ(Count(kEnd), 1);
    EXPECT_EQ(Count(kThreadEnded), 1);
    EXPECT_EQ(frame->m_dlgProgress, nullptr);
    EXPECT_TRUE(ComputationLockIsFree());
    EXPECT_TRUE(SoundStopped());
    Pump(std::chrono::milliseconds(1200));
    EXPECT_EQ(visits.size(), 1u);
    EXPECT_EQ(frame->m_dlgProgress, nullptr);
}

const ComputeStopCase kComputeStopCases[] = {
    // Three seconds: a short run that the stop waits for.
    {"stopButton", 3 * 44100, false, true, {kStart, "時間-周波数表示処理を開始しました。", kEnd, kRunDone, kThreadEnded}},
    // Ten seconds: 853 slices, long enough to be cancelled half-way.
    {"cancelInTheDialog", 10 * 44100, true, false, {kStart, kRunCancelled, kEnd, kThreadEnded}},
    // The end of the cancelled run asks for a stop while the stop button's
    // stop waits for it.
    {"stopWhileCancelling", 10 * 44100, true, true, {kStart, kEnd, kRunCancelled, kThreadEnded}},
};
INSTANTIATE_TEST_SUITE_P(Cases, MemoTourCompute, ::testing::ValuesIn(kComputeStopCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemoTour, closingTheWindowDuringATourEndsIt)
{
    LoadShort(3);
    frame->m_playMute->SetValue(true);
    Press(ID_TOUR);
    ASSERT_TRUE(WaitFor([&] { return frame->m_currentMemo == 0; }));
    ASSERT_TRUE(WaitFor([&] { return !ComputationLockIsFree(); }));

    wxWeakRef<MyFrame> window(frame);
    SendCommand(*frame, ID_QUIT);
    ASSERT_TRUE(WaitFor([&] { return !window; }));
    frame = nullptr;
    EXPECT_EQ(TourThreads(), 0u);
    EXPECT_TRUE(ComputationLockIsFree());
    // A thread left behind would post to the dead window within a pause.
    Pump(std::chrono::milliseconds(1000));
    EXPECT_EQ(visits.size(), 1u);
}

}  // namespace
