// Moving the frame and the section of the real main window: step buttons,
// slider, jumps and the redraw command.
#include <filesystem>
#include <functional>

#include "GuiTest.h"
#include "analysis/CWorkMemory.h"
#include "app/IdList.h"
#include "canvas/gui/myCanvasPanel.h"
#include "wave/CWavPara.h"
#include "wave/ParamBlock.h"

using namespace guitest;

namespace {

class NavigationWindow : public FrameFixture {
protected:
    // A mono 16000 Hz recording of `frames` samples.
    void Load(int frames)
    {
        const std::string path = dir + "/nav.wav";
        WriteTestWav(path, 16000, 1, frames);
        StartWith(wxString::FromUTF8(path));
        ASSERT_GT(Wave().m_frameOffsetMax, 200);
    }
    void TearDown() override
    {
        FrameFixture::TearDown();
        std::filesystem::remove_all(dir);
    }
    CWavPara& Wave() { return *frame->m_wavePara; }
    void Button(int id) { SendCommand(*frame, id, wxEVT_BUTTON); }
    void Jump(int id, const char* amount)
    {
        frame->m_jumptext->SetValue(amount);
        Button(id);
    }
    void Scroll(wxEventType type, int value)
    {
        wxScrollEvent event(type, ID_SLIDER, value, wxHORIZONTAL);
        event.SetEventObject(frame->m_slider);
        frame->ProcessWindowEvent(event);
    }
    wxString PositionText(int64_t first) const
    {
        return wxString::FromUTF8(paramblock::FormatPositionText(first, 16000)) + " ";
    }
    // The frame buffer holds the section samples at the frame offset.
    ::testing::AssertionResult FrameMatchesSection()
    {
        const CWavPara& wave = *frame->m_wavePara;
        const CWorkMemory& work = *frame->m_workPara;
        for (int i = 0; i < work.m_frameLength; ++i)
            if (work.m_frameSamples[i] != wave.m_sectionSamples[wave.m_frameOffset + i])
                return ::testing::AssertionFailure() << "differs at " << i;
        return ::testing::AssertionSuccess();
    }

    std::string dir = MakeTempDir();
};

struct StepCase {
    const char* name;
    int from;  // frame offset before; negative: counted from fmax
    int button;
    int to;    // expected; negative: counted from fmax
};

class StepTable : public NavigationWindow, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepTable, movesTheFrameWithinTheSection)
{
    Load(40000);
    const int32_t fmax = Wave().m_frameOffsetMax;
    const StepCase& c = GetParam();
    frame->MoveFrame(c.from < 0 ? fmax + c.from + 1 : c.from);
    Button(c.button);
    const int32_t expected = c.to < 0 ? fmax + c.to + 1 : c.to;
    EXPECT_EQ(Wave().m_frameOffset, expected);
    EXPECT_EQ(frame->m_postext->GetValue(), PositionText(expected));
    EXPECT_TRUE(FrameMatchesSection());
    EXPECT_EQ(frame->m_canvasPanelUp->m_playStart, 0);
    EXPECT_EQ(frame->m_canvasPanelUp->m_playLength, frame->m_workPara->m_frameLength);
}

// -1 stands for fmax, -31 for fmax - 30.
const StepCase kSteps[] = {
    {"minus100AtStart", 0, ID_STEP_LLLEFT, 0},
    {"minus100At30", 30, ID_STEP_LLLEFT, 0},
    {"minus20", 150, ID_STEP_LLEFT, 130},
    {"minus1", 150, ID_STEP_LEFT, 149},
    {"plus1", 150, ID_STEP_RIGHT, 151},
    {"plus20", 150, ID_STEP_RRIGHT, 170},
    {"plus100", 0, ID_STEP_RRRIGHT, 100},
    {"plus100NearTheEnd", -31, ID_STEP_RRRIGHT, -1},
    {"plus1AtTheEnd", -1, ID_STEP_RIGHT, -1},
};
INSTANTIATE_TEST_SUITE_P(Steps, StepTable, ::testing::ValuesIn(kSteps),
                         [](const auto& info) { return info.param.name; });

TEST_F(NavigationWindow, stepsLeaveTheCurrentMemoAndStopTheMark)
{
    Load(40000);
    frame->m_currentMemo = 3;
    SendCommand(*frame, ID_PLAY);
    ASSERT_TRUE(frame->m_refreshTimer.IsRunning());
    Button(ID_STEP_RIGHT);
    EXPECT_EQ(frame->m_currentMemo, -1);
    EXPECT_EQ(frame->m_prevMemo, 3);
    EXPECT_FALSE(frame->m_refreshTimer.IsRunning());
}

TEST_F(NavigationWindow, firstSliderDragAfterAStepIsIgnored)
{
    Load(40000);
    Button(ID_STEP_RRRIGHT);
    ASSERT_EQ(Wave().m_frameOffset, 100);
    const double u = Wave().m_samplesPerSliderUnit;

    Scroll(wxEVT_SCROLL_THUMBTRACK, 5000);
    EXPECT_EQ(Wave().m_frameOffset, 100);
    EXPECT_EQ(frame->m_postext->GetValue(), PositionText(100));

    Scroll(wxEVT_SCROLL_THUMBTRACK, 5000);
    const int32_t dragged = static_cast<int32_t>(5000 * u);
    EXPECT_EQ(Wave().m_frameOffset, dragged);
    EXPECT_EQ(frame->m_postext->GetValue(), PositionText(dragged));
    // The frame buffer waits for the end of the drag.
    EXPECT_FALSE(FrameMatchesSection());

    Scroll(wxEVT_SCROLL_CHANGED, 10000);
    EXPECT_EQ(Wave().m_frameOffset, Wave().m_frameOffsetMax);
    EXPECT_TRUE(FrameMatchesSection());
    EXPECT_TRUE(HasLogLine(*frame, paramblock::FormatPositionText(Wave().m_frameOffsetMax, 16000) + " moved."));
}

// Zooming to a play range makes a shorter frame: the slider then spans the
// new largest frame offset, and stands where the zoomed frame starts.
TEST_F(NavigationWindow, zoomToThePlayRangeRescalesTheSlider)
{
    Load(40000);
    frame->m_canvasPanelUp->m_playStart = 2000;
    frame->m_canvasPanelUp->m_playLength = 20000;
    frame->ZoomToPlayRange();
    // K = (20000 - 2048 - 1)/512 = 35 slices: E = 2048 + 512·34 = 19456.
    ASSERT_EQ(frame->m_workPara->m_frameLength, 19456);
    ASSERT_EQ(Wave().m_frameOffset, 2000);
    EXPECT_EQ(Wave().m_frameOffsetMax, 40000 - 19456);
    EXPECT_DOUBLE_EQ(Wave().m_samplesPerSliderUnit, (40000 - 19456) / 10000.0);
    EXPECT_EQ(frame->m_slider->GetValue(), static_cast<int>(2000 / 2.0544));

    Scroll(wxEVT_SCROLL_CHANGED, 5000);
    EXPECT_EQ(Wave().m_frameOffset, static_cast<int32_t>(5000 * 2.0544));
    EXPECT_TRUE(FrameMatchesSection());
}

// A play range with room for fewer than ten slices is refused: the log says
// so and the frame stays as it was.
TEST_F(NavigationWindow, zoomToARangeTooShortForTenSlicesIsRefused)
{
    Load(40000);
    const int32_t frameLength = frame->m_workPara->m_frameLength;
    frame->m_canvasPanelUp->m_playStart = 1000;
    frame->m_canvasPanelUp->m_playLength = 2048 + 10 * 512;  // (q - F - 1)/512 = 9
    frame->m_lboxLog->Clear();
    frame->ZoomToPlayRange();
    EXPECT_EQ(LogLines(*frame), std::vector<std::string>{"data length not enough."});
    EXPECT_EQ(frame->m_workPara->m_frameLength, frameLength);
    EXPECT_EQ(Wave().m_frameOffset, 0);
}

TEST_F(NavigationWindow, otherScrollEventsDoNothing)
{
    Load(40000);
    frame->m_ignoreNextThumbTrack = false;
    const std::size_t lines = LogLines(*frame).size();
    for (wxEventType type : {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
                             wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBRELEASE})
        Scroll(type, 7000);
    EXPECT_EQ(Wave().m_frameOffset, 0);
    EXPECT_EQ(LogLines(*frame).size(), lines);
}

TEST_F(NavigationWindow, jumpsMoveTheSectionAndKeepTheFrameInPlace)
{
    const int total = 3 * 441000;
    Load(total);
    const int32_t length = Wave().m_sectionLength;

    Jump(ID_JUMP_FORWARD, "100");
    EXPECT_EQ(Wave().m_sectionStart, 100);
    frame->MoveFrame(50);

    // Back by more than the start: to 0, the frame forward by the old start.
    Jump(ID_JUMP_BACK, "441000");
    EXPECT_EQ(Wave().m_sectionStart, 0);
    EXPECT_EQ(Wave().m_frameOffset, 150);
    EXPECT_TRUE(FrameMatchesSection());

    // Forward beyond the end: to the largest start N - L - 1.
    Jump(ID_JUMP_FORWARD, "99999999");
    EXPECT_EQ(Wave().m_sectionStart, total - length - 1);
    EXPECT_EQ(Wave().m_frameOffset, 0);
    // Already there: the amount becomes 0 and nothing moves.
    Jump(ID_JUMP_FORWARD, "441000");
    EXPECT_EQ(Wave().m_sectionStart, total - length - 1);
    // The section holds the samples from its start (the test file's pattern).
    EXPECT_EQ(Wave().m_sectionSamples[0], (Wave().m_sectionStart * 37 % 20000) - 10000);

    // Unreadable and non-positive amounts move nothing.
    for (const char* amount : {"abc", "12x", "", "0", "-441000"}) {
        Jump(ID_JUMP_BACK, amount);
        EXPECT_EQ(Wave().m_sectionStart, total - length - 1) << amount;
    }

    Button(ID_JUMP_START);
    EXPECT_EQ(Wave().m_sectionStart, 0);
    EXPECT_EQ(Wave().m_frameOffset, 0);
    EXPECT_TRUE(FrameMatchesSection());
}

TEST_F(NavigationWindow, recordingOfOneSectionLimitNeverJumps)
{
    Load(441000);
    Jump(ID_JUMP_FORWARD, "441000");
    EXPECT_EQ(Wave().m_sectionStart, 0);
    Jump(ID_JUMP_FORWARD, "1");
    EXPECT_EQ(Wave().m_sectionStart, 0);
}

TEST_F(NavigationWindow, busyWindowIgnoresMovesAndRedraw)
{
    Load(3 * 441000);
    frame->m_busy = true;
    const std::size_t lines = LogLines(*frame).size();
    Button(ID_STEP_RRRIGHT);
    Jump(ID_JUMP_FORWARD, "441000");
    frame->m_ignoreNextThumbTrack = false;
    Scroll(wxEVT_SCROLL_THUMBTRACK, 5000);
    Scroll(wxEVT_SCROLL_CHANGED, 5000);
    Button(ID_RESTORE);
    EXPECT_EQ(Wave().m_frameOffset, 0);
    EXPECT_EQ(Wave().m_sectionStart, 0);
    EXPECT_EQ(LogLines(*frame).size(), lines);
    frame->m_busy = false;
}

TEST_F(NavigationWindow, redrawStopsSoundAndSaysSo)
{
    Load(40000);
    SendCommand(*frame, ID_PLAY);
    Button(ID_RESTORE);
    EXPECT_FALSE(frame->m_refreshTimer.IsRunning());
    EXPECT_TRUE(HasLogLine(*frame, "データを再描画しました。"));
}

TEST_F(NavigationWindow, emptyWindowTakesEveryCommandQuietly)
{
    StartWith("");
    for (int id : {ID_STEP_LLLEFT, ID_STEP_RRRIGHT, ID_JUMP_START, ID_JUMP_BACK, ID_JUMP_FORWARD, ID_RESTORE,
                   ID_CONT_PLAY, ID_CONT_STOP})
        Button(id);
    SendCommand(*frame, ID_PLAY);
    SendCommand(*frame, ID_STOP);
    Scroll(wxEVT_SCROLL_THUMBTRACK, 10);
    Scroll(wxEVT_SCROLL_CHANGED, 10);
    EXPECT_FALSE(frame->m_sound);
    EXPECT_FALSE(frame->m_streamFile);
    EXPECT_TRUE(LogLines(*frame).empty());
}

}  // namespace

namespace {

// The thumb the screen shows after a jump is the thumb of the slider's new
// value: compared with the slider drawn afresh at that value.  The window is
// put where the windows of other tests do not reach (they open at the top
// left).
TEST_F(NavigationWindow, theSliderThumbIsDrawnWhereAJumpPutsIt)
{
    Load(44100 * 30);
    frame->SetPosition(wxPoint(0, 820));
    ScreenPixels(frame->m_slider);  // the window has settled at its place
    struct Move {
        const char* name;
        std::function<void()> jump;
    };
    const Move moves[] = {
        {"forward", [&] { Jump(ID_JUMP_FORWARD, "100000"); }},
        {"back", [&] { Jump(ID_JUMP_BACK, "100000"); }},
        {"toStart", [&] { Button(ID_JUMP_START); }},
    };
    for (const Move& move : moves) {
        SCOPED_TRACE(move.name);
        // The thumb away from where the jump will leave it.
        frame->MoveFrame(Wave().m_frameOffsetMax / 2 + 17);
        const wxImage before = ScreenPixels(frame->m_slider);
        move.jump();
        const int value = frame->m_slider->GetValue();
        const wxImage shown = ScreenPixels(frame->m_slider);

        // The same value drawn afresh.
        frame->m_slider->SetValue(value == 0 ? 1 : value - 1);
        frame->m_slider->SetValue(value);
        frame->m_slider->Refresh();
        const wxImage fresh = ScreenPixels(frame->m_slider);
        ASSERT_TRUE(fresh.IsOk());
        EXPECT_FALSE(SamePixels(fresh, before)) << "the thumb did not move at all";
        EXPECT_TRUE(SamePixels(shown, fresh)) << "the screen shows another thumb than value " << value;
    }
}

}  // namespace
