// The memo tour without the window: its pauses, where a tour "from the next
// memo" starts, which memos it visits in which order, the pacing loop on a
// virtual clock, and the signal that stops it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "memo/CMemoStore.h"
#include "playback/TourPlan.h"
#include "playback/TourSignal.h"

using namespace playback;

namespace {

// ------------------------------------------------------------ pauses

struct PauseCase {
    const char* name;
    double seconds;
    int64_t listen, listenMuted, blank;
};

class TourPauseTable : public ::testing::TestWithParam<PauseCase> {};

TEST_P(TourPauseTable, isTheIntegerPartOfTheFrameTimePlusHalfASecond)
{
    const PauseCase& c = GetParam();
    EXPECT_EQ(TourPauseMs(c.seconds, false), c.listen);
    EXPECT_EQ(TourPauseMs(c.seconds, true), c.listenMuted);
    EXPECT_EQ(TourBlankMs(c.seconds), c.blank);
}

const PauseCase kPauseCases[] = {
    // F 4096, hop 512, 10 slices at 44100 Hz: 8704 samples.
    {"shortestFrameAt44100", 8704.0 / 44100, 697, 559, 697},
    // The default frame of a 441000-sample section: 440320 samples.
    {"defaultFrame", 440320.0 / 44100, 10484, 3495, 10484},
    {"halfASecond", 0.5, 1000, 650, 1000},
    {"noFrame", 0.0, 500, 500, 500},
    {"negativeLength", -1.0, 0, 200, 0},
    {"notANumber", std::nan(""), 0, 0, 0},
    {"beyond32Bits", 1e12, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(),
     std::numeric_limits<int32_t>::max()},
};
INSTANTIATE_TEST_SUITE_P(Cases, TourPauseTable, ::testing::ValuesIn(kPauseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ start index

TEST(TourStartIndex, followsTheCurrentMemoAndWrapsToTheFirst)
{
    struct Case {
        int current, n, start;
    };
    const Case cases[] = {
        {-1, 5, 0},  // no memo is current
        {2, 5, 3},   // the third memo is current: the fourth comes first
        {3, 5, 4},
        {4, 5, 0},   // the last one: the tour starts from the first
        {0, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TourStartIndex(c.current, c.n), c.start) << "current " << c.current << " of " << c.n;
}

// ------------------------------------------------------------ visiting order

// A store whose memo at position p has identifier p + 1 (the memo with
// identifier 0 was deleted) and the given priority.
CMemoStore StoreWithPriorities(const std::vector<int>& priorities)
{
    CMemoStore store;
    for (std::size_t i = 0; i <= priorities.size(); ++i) {
        CMemoStore::NewMemo memo;
        memo.title = "memo " + std::to_string(i);
        store.AddMemo(memo);
    }
    store.DeleteMemo(0);
    for (std::size_t p = 0; p < priorities.size(); ++p)
        store.m_titleSubMemos[p].SetPriority(priorities[p]);
    return store;
}

struct PlanCase {
    const char* name;
    std::vector<int> priorities;  // 0 high, 1 middle, 2 low
    int start;
    int priorLimit;
    std::vector<int32_t> ids;     // identifiers visited, in order
};

class TourPlanTable : public ::testing::TestWithParam<PlanCase> {};

TEST_P(TourPlanTable, visitsFromTheStartRoundTheListUnderTheFilter)
{
    const PlanCase& c = GetParam();
    const CMemoStore store = StoreWithPriorities(c.priorities);
    std::vector<int32_t> ids;
    for (const TourStep& step : PlanTour(store, c.start, c.priorLimit)) {
        EXPECT_FALSE(step.noRecord);
        EXPECT_EQ(step.memoId, step.position + 1);
        ids.push_back(step.memoId);
    }
    EXPECT_EQ(ids, c.ids);
}

const PlanCase kPlanCases[] = {
    {"fromTheFirst", {0, 0, 0, 0, 0}, 0, 0, {1, 2, 3, 4, 5}},
    {"afterTheThirdOfFive", {0, 0, 0, 0, 0}, 3, 2, {4, 5, 1, 2, 3}},
    {"highOnly", {0, 1, 0, 2, 0}, 0, 0, {1, 3, 5}},
    {"highAndMiddle", {0, 1, 0, 2, 0}, 0, 1, {1, 2, 3, 5}},
    {"all", {0, 1, 0, 2, 0}, 0, 2, {1, 2, 3, 4, 5}},
    {"highOnlyWrappingRound", {0, 1, 0, 2, 0}, 4, 0, {5, 1, 3}},
    {"noneHigh", {1, 2}, 0, 0, {}},
    {"oneMemo", {0}, 0, 0, {1}},
    {"noMemos", {}, 0, 2, {}},
};
INSTANTIATE_TEST_SUITE_P(Cases, TourPlanTable, ::testing::ValuesIn(kPlanCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TourPlan, keepsAPositionWithoutOverviewRecordInItsPlace)
{
    CMemoStore store = StoreWithPriorities({0, 0, 0});
    store.m_titleSubMemos.pop_back();
    const std::vector<TourStep> steps = PlanTour(store, 1, 0);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].memoId, 2);
    EXPECT_TRUE(steps[1].noRecord);
    EXPECT_EQ(steps[1].position, 2);
    EXPECT_EQ(steps[2].memoId, 1);
}

// ------------------------------------------------------------ pacing loop

// The window, the lock and the clock of a tour, simulated on a virtual clock.
// A memo posted for computing keeps the lock busy for computeMs; EnterLock
// waits for it (the clock jumps) unless a stop is requested.  stopAtCall
// requests a stop at that call of the hooks (counted from 1); a call that
// comes after the stop was requested counts as "after the stop".
class FakeTour : public TourHooks {
public:
    struct Post {
        int64_t at;
        int32_t memoId;
        bool compute;
    };

    double seconds = 0.2;
    int speed = 100;
    double secondsAfterFirstPost = -1;  // >= 0: the shown memo's frame length changes
    int64_t computeMs = 0;
    int stopAtCall = -1;

    bool held = false;
    bool stop = false;
    int64_t now = 0;
    int calls = 0;
    int64_t lockBusyUntil = 0;
    std::vector<Post> posts;
    std::vector<int64_t> heldSleeps;  // sleeps while holding the lock: the pauses
    int sleepsAfterStop = 0;
    int postsAfterStop = 0;
    int logs = 0;
    std::vector<std::string> faults;

    bool StopRequested() override
    {
        Call();
        return stop;
    }
    bool EnterLock() override
    {
        Call();
        if (held)
            faults.push_back("entered twice");
        if (now < lockBusyUntil) {
            if (stop)
                return false;
            now = lockBusyUntil;
        }
        held = true;
        return true;
    }
    void LeaveLock() override
    {
        Call();
        if (!held)
            faults.push_back("left without holding");
        held = false;
    }
    void Sleep(int64_t ms) override
    {
        if (stop)
            ++sleepsAfterStop;
        Call();
        if (held)
            heldSleeps.push_back(ms);
        now += ms;
    }
    double FrameSeconds() override
    {
        Call();
        return !posts.empty() && secondsAfterFirstPost >= 0 ? secondsAfterFirstPost : seconds;
    }
    void PostMemo(int32_t memoId, bool compute) override
    {
        if (stop)
            ++postsAfterStop;
        Call();
        if (held)
            faults.push_back("posted while holding the lock");
        posts.push_back({now, memoId, compute});
        if (compute)
            lockBusyUntil = now + computeMs;
    }
    int PlaySpeed() override
    {
        Call();
        return speed;
    }
    void AwaitHandled() override { Call(); }
    void LogNoRecord() override
    {
        Call();
        ++logs;
    }

    std::vector<int64_t> Gaps() const
    {
        std::vector<int64_t> gaps;
        for (std::size_t i = 1; i < posts.size(); ++i)
            gaps.push_back(posts[i].at - posts[i - 1].at);
        return gaps;
    }

private:
    void Call()
    {
        if (++calls == stopAtCall)
            stop = true;
    }
};

std::vector<TourStep> Visits(std::initializer_list<int32_t> ids)
{
    std::vector<TourStep> steps;
    for (const int32_t id : ids)
        steps.push_back({static_cast<int>(steps.size()), id, false});
    return steps;
}

struct PacingCase {
    const char* name;
    TourOptions options;
    int64_t computeMs;
    int64_t gap;  // from one post to the next
};

class TourPacingTable : public ::testing::TestWithParam<PacingCase> {};

// A frame of 0.2 s: pauses of 700 ms, 560 ms when muted.
TEST_P(TourPacingTable, postsTheFirstMemoAtOnceAndPausesBeforeEachLaterOne)
{
    const PacingCase& c = GetParam();
    FakeTour tour;
    tour.computeMs = c.computeMs;
    RunTour(Visits({7, 3, 9}), c.options, tour);

    EXPECT_EQ(tour.faults, std::vector<std::string>{});
    EXPECT_FALSE(tour.held);
    ASSERT_EQ(tour.posts.size(), 3u);
    EXPECT_EQ(tour.posts[0].at, 0);
    const int32_t ids[] = {7, 3, 9};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(tour.posts[i].memoId, ids[i]);
        EXPECT_EQ(tour.posts[i].compute, c.options.includePicture);
    }
    EXPECT_EQ(tour.Gaps(), (std::vector<int64_t>{c.gap, c.gap}));
    for (const int64_t slice : tour.heldSleeps)
        EXPECT_LE(slice, kTourPauseSliceMs);
}

const PacingCase kPacingCases[] = {
    // Posted, 100 ms for the window, then the pause.
    {"show", {false, false, false}, 0, 100 + 700},
    {"showMuted", {false, false, true}, 0, 100 + 560},
    // The silence after each memo is as long as the pause.
    {"showWithBlank", {false, true, false}, 0, 100 + 700 + 700},
    {"showWithBlankMuted", {false, true, true}, 0, 100 + 560},
    // The next memo waits for the computation of the last one to end.
    {"computeQuickly", {true, false, false}, 300, 1000 + 700},
    {"computeLong", {true, false, false}, 4000, 4000 + 700},
    {"computeLongMuted", {true, true, true}, 4000, 4000 + 560},
};
INSTANTIATE_TEST_SUITE_P(Cases, TourPacingTable, ::testing::ValuesIn(kPacingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TourPacing, pausesForTheFrameOfTheMemoJustShown)
{
    FakeTour tour;
    tour.seconds = 0.2;
    tour.secondsAfterFirstPost = 2.0;  // the first memo's parameters make a longer frame
    RunTour(Visits({1, 2}), {}, tour);
    EXPECT_EQ(tour.Gaps(), std::vector<int64_t>{100 + 2500});
}

// Slowed or quickened playback makes the heard frame (and the silence after
// it) last frame * 100 / speed; the muted pause has nothing to hear.
TEST(TourPacing, stretchesWhatIsHeardByThePlaySpeed)
{
    struct Case {
        int speed;
        TourOptions options;
        int64_t gap;
    };
    const Case cases[] = {
        {50, {false, false, false}, 100 + 900},
        {50, {false, true, false}, 100 + 900 + 900},
        {50, {false, true, true}, 100 + 560},
        {150, {false, false, false}, 100 + 633},
        {150, {true, true, false}, 1000 + 633},
        {73, {false, false, false}, 100 + 700},  // not a speed of the list: as at 100 %
    };
    for (const Case& c : cases) {
        FakeTour tour;
        tour.speed = c.speed;
        RunTour(Visits({1, 2}), c.options, tour);
        EXPECT_EQ(tour.Gaps(), std::vector<int64_t>{c.gap}) << c.speed;
    }
    EXPECT_EQ(TourPauseMs(0.5, false, 75), 1166);
    EXPECT_EQ(TourBlankMs(0.5, 125), 900);
}

TEST(TourPacing, logsAPositionWithoutRecordAndGoesOn)
{
    FakeTour tour;
    std::vector<TourStep> steps = {{0, 0, true}, {1, 5, false}, {2, 0, true}, {3, 6, false}};
    RunTour(steps, {}, tour);
    EXPECT_EQ(tour.logs, 2);
    ASSERT_EQ(tour.posts.size(), 2u);
    EXPECT_EQ(tour.posts[0].at, 0);  // still the first memo: no pause before it
    EXPECT_EQ(tour.Gaps(), std::vector<int64_t>{800});
    EXPECT_FALSE(tour.held);
}

TEST(TourPacing, endsWithTheLockFreeWhenThereIsNothingToVisit)
{
    FakeTour tour;
    RunTour({}, {}, tour);
    EXPECT_EQ(tour.faults, std::vector<std::string>{});
    EXPECT_FALSE(tour.held);
    EXPECT_TRUE(tour.posts.empty());
}

// Whenever the stop comes, the tour ends at once: no pause runs on, no memo
// follows, and the lock is left free; also when it comes while the thread
// waits for a computation.
TEST(TourPacing, aStopAtAnyPointEndsTheTourCleanly)
{
    const TourOptions optionSets[] = {{false, true, false}, {true, false, false}};
    for (const TourOptions& options : optionSets) {
        FakeTour whole;
        whole.computeMs = 3000;
        RunTour(Visits({1, 2, 3}), options, whole);
        ASSERT_GT(whole.calls, 10);
        for (int stopAt = 1; stopAt <= whole.calls; ++stopAt) {
            FakeTour tour;
            tour.computeMs = 3000;
            tour.stopAtCall = stopAt;
            RunTour(Visits({1, 2, 3}), options, tour);
            SCOPED_TRACE(std::string(options.includePicture ? "compute" : "show") + ", stop at call " +
                         std::to_string(stopAt));
            EXPECT_EQ(tour.faults, std::vector<std::string>{});
            EXPECT_FALSE(tour.held);
            // A stop that comes between the last look and the post lets that
            // one post through (the window drops it); nothing follows it.
            EXPECT_LE(tour.postsAfterStop, 1);
            // At most the sleep right after that post: no pause runs on.
            EXPECT_LE(tour.sleepsAfterStop, 1);
        }
    }
}

// ------------------------------------------------------------ signal

TEST(TourSignal, stopEndsWaitsAtOnce)
{
    TourSignal signal(7);
    EXPECT_EQ(signal.Serial(), 7);
    EXPECT_FALSE(signal.StopRequested());
    EXPECT_FALSE(signal.WaitForStop(1));
    signal.RequestStop();
    EXPECT_TRUE(signal.StopRequested());
    EXPECT_TRUE(signal.WaitForStop(60000));
    EXPECT_FALSE(signal.WaitHandled(1));
}

TEST(TourSignal, countsTheMemosHandled)
{
    TourSignal signal;
    EXPECT_TRUE(signal.WaitHandled(0));
    signal.MarkHandled();
    signal.MarkHandled();
    EXPECT_TRUE(signal.WaitHandled(2));
}

// A wait on another thread wakes when the window answers or stops the tour.
TEST(TourSignal, wakesAWaitingThread)
{
    TourSignal signal;
    auto handled = std::async(std::launch::async, [&] { return signal.WaitHandled(1); });
    signal.MarkHandled();
    ASSERT_EQ(handled.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(handled.get());

    auto paused = std::async(std::launch::async, [&] { return signal.WaitForStop(600000); });
    auto awaiting = std::async(std::launch::async, [&] { return signal.WaitHandled(5); });
    // Both are still waiting (and have had time to block) when the stop
    // comes, so it is the stop's wake-up that must end them.
    ASSERT_EQ(paused.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    ASSERT_EQ(awaiting.wait_for(std::chrono::milliseconds(1)), std::future_status::timeout);
    signal.RequestStop();
    ASSERT_EQ(paused.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    ASSERT_EQ(awaiting.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(paused.get());
    EXPECT_FALSE(awaiting.get());
}

}  // namespace
