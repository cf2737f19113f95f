// The time-frequency run on the real window: completion, cancel and the
// computation lock.
#include <algorithm>
#include <atomic>
#include <thread>

#include <wx/button.h>
#include <wx/progdlg.h>

#include "GuiTest.h"
#include "analysis/CWorkMemory.h"
#include "app/IdList.h"
#include "app/MyApp.h"
#include "canvas/gui/myCanvasPanel.h"
#include "wave/CWavPara.h"

using namespace guitest;

namespace {

// True when another thread can take the computation lock (the GUI thread
// would always get it: the lock is recursive).
class ComputationRun : public FrameFixture {
protected:
    void LoadSpeech(int seconds)
    {
        // The bundled recording, cut short to keep the run brief.
        const int length = 44100 * seconds;
        const std::string wav = MakeTempDir() + "/speech.wav";
        CutWav(SourceDir() + "/samples/talk.wav", wav, length);
        StartWith(wxString::FromUTF8(wav));
        ASSERT_EQ(frame->m_wavePara->m_totalLength, length);
        ASSERT_EQ(frame->m_workPara->m_sliceCount, (length - 4096 - 1) / 512);
    }
    bool Finished(const char* line) { return HasLogLine(*frame, line); }
    void TearDown() override
    {
        // Never leave a worker running against a destroyed window.
        WaitFor([&] { return ComputationLockIsFree(); });
        FrameFixture::TearDown();
    }
};

// Counts the run's progress events as the GUI thread takes them, and reads
// the dialog's bar just before the end event takes the dialog away.
class ProgressEventWatch : public wxEventFilter {
public:
    explicit ProgressEventWatch(MyFrame& frame) : m_frame(frame) { wxEvtHandler::AddFilter(this); }
    ~ProgressEventWatch() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() == wxEVT_MENU && event.GetId() == ID_WORKER_EVENT) {
            if (static_cast<wxCommandEvent&>(event).GetInt() != -1)
                ++count;
            else if (m_frame.m_dlgProgress)
                valueAtEnd = m_frame.m_dlgProgress->GetValue();
        }
        return Event_Skip;
    }
    int count = 0;
    int valueAtEnd = -1;

private:
    MyFrame& m_frame;
};

std::ptrdiff_t LineIndex(const std::vector<std::string>& lines, const std::string& text)
{
    const auto found = std::find(lines.begin(), lines.end(), text);
    return found == lines.end() ? -1 : found - lines.begin();
}

TEST_F(ComputationRun, endsWithTheRecoveryPictureAndFreesTheLock)
{
    LoadSpeech(10);  // K = 853: more slices than percentage steps
    ProgressEventWatch progress(*frame);
    SendCommand(*frame, ID_COMPUTE);
    EXPECT_FALSE(ComputationLockIsFree());
    ASSERT_TRUE(WaitFor([&] { return Finished("時間-周波数表示処理を終了しました。"); },
                        std::chrono::seconds(60)));
    // The bar was full before the dialog went, and the GUI thread took one
    // update per percentage step at most.
    EXPECT_EQ(progress.valueAtEnd, 100);
    EXPECT_GE(progress.count, 1);
    EXPECT_LE(progress.count, 101);
    const std::vector<std::string> lines = LogLines(*frame);
    const auto start = LineIndex(lines, "時間-周波数表示処理を開始しました。");
    const auto end = LineIndex(lines, "時間-周波数表示処理を終了しました。");
    EXPECT_GE(start, 0);
    EXPECT_GT(end, start);
    EXPECT_TRUE(ComputationLockIsFree());
    EXPECT_EQ(frame->m_dlgProgress, nullptr);
    EXPECT_EQ(frame->m_canvasPanel->m_displayMode, 2);
    EXPECT_EQ(frame->m_canvasPanel->m_resultKind, 2);
    EXPECT_EQ(frame->m_canvasPanel->m_matrix, frame->m_workPara->m_recoveryDb.get());

    // The standard result is shown from the same run without recomputing.
    frame->ShowStandardResult();
    EXPECT_EQ(frame->m_canvasPanel->m_resultKind, 1);
    EXPECT_EQ(frame->m_canvasPanel->m_matrix, frame->m_workPara->m_stdDb.get());
}

TEST_F(ComputationRun, cancelDuringTheFirstSlicesKeepsThePreviousPictureAndFreesTheLock)
{
    LoadSpeech(10);
    // Fine sense mode: slices slow enough that the run is still in its
    // first slices when Cancel is pressed.
    frame->m_workPara->m_fine = 1;
    frame->PrepareSection();
    CWorkMemory& work = *frame->m_workPara;
    ASSERT_EQ(work.m_fine, 1);
    const std::size_t bins = static_cast<std::size_t>(work.Bins());
    double* lastColumn = work.m_stdPower.get() + (work.m_sliceCount - 1) * bins;
    std::fill(lastColumn, lastColumn + bins, 12345.0);
    const wxImage before = frame->m_canvasPanel->GetPictureImage();

    SendCommand(*frame, ID_COMPUTE);
    ASSERT_NE(frame->m_dlgProgress, nullptr);
    wxWindow* cancel = frame->m_dlgProgress->FindWindow(wxID_CANCEL);
    ASSERT_NE(cancel, nullptr);
    wxCommandEvent press(wxEVT_BUTTON, wxID_CANCEL);
    press.SetEventObject(cancel);
    cancel->GetEventHandler()->ProcessEvent(press);
    ASSERT_TRUE(WaitFor([&] { return Finished("時間-周波数表示処理を中断しました。"); }, std::chrono::seconds(60)));
    EXPECT_FALSE(HasLogLine(*frame, "時間-周波数表示処理を終了しました。"));
    EXPECT_TRUE(ComputationLockIsFree());
    // The run stopped after its first slices: the last one was never computed.
    EXPECT_EQ(lastColumn[1], 12345.0);
    EXPECT_EQ(frame->m_canvasPanel->m_displayMode, 1);
    const wxImage after = frame->m_canvasPanel->GetPictureImage();
    ASSERT_EQ(before.GetSize(), after.GetSize());
    EXPECT_EQ(0, memcmp(before.GetData(), after.GetData(), before.GetWidth() * before.GetHeight() * 3));
}

TEST_F(ComputationRun, runWithoutARecordingEndsWithoutAPicture)
{
    StartWith("");
    SendCommand(*frame, ID_COMPUTE);
    ASSERT_TRUE(WaitFor([&] { return Finished("時間-周波数表示処理を終了しました。"); }));
    EXPECT_TRUE(ComputationLockIsFree());
    EXPECT_EQ(frame->m_canvasPanel->m_matrix, nullptr);
}

TEST_F(ComputationRun, busyWindowStartsNoRun)
{
    LoadSpeech(3);
    frame->m_busy = true;
    SendCommand(*frame, ID_COMPUTE);
    frame->ComputeMemoView(0);
    frame->m_busy = false;
    EXPECT_FALSE(HasLogLine(*frame, "時間-周波数表示処理を開始しました。"));
    EXPECT_TRUE(ComputationLockIsFree());
}

TEST_F(ComputationRun, tooShortSectionIsRefused)
{
    // F + 10 hops: only 9 slices fit in the section.
    const std::string wav = MakeTempDir() + "/short.wav";
    CutWav(SourceDir() + "/samples/talk.wav", wav, 4096 + 10 * 512);
    StartWith(wxString::FromUTF8(wav));
    const int before = frame->m_workPara->m_sliceCount;
    frame->PrepareSection();
    EXPECT_EQ(LogLines(*frame).back(), "data length not enough.");
    EXPECT_EQ(frame->m_workPara->m_sliceCount, before);
}

// Back from the picture to the single spectrum, nothing of the picture
// stays: the canvas looks as if the spectrum were drawn on a fresh picture
// (the picture's bottom row lies below the plot area, where the spectrum's
// outline does not reach).
TEST_F(ComputationRun, theSingleSpectrumAfterThePictureLeavesNoLineBehind)
{
    LoadSpeech(3);
    SendCommand(*frame, ID_COMPUTE);
    ASSERT_TRUE(WaitFor([&] { return Finished("時間-周波数表示処理を終了しました。"); }, std::chrono::seconds(60)));
    ASSERT_EQ(frame->m_canvasPanel->m_displayMode, 2);
    SendCommand(*frame, ID_STEP_RIGHT, wxEVT_BUTTON);
    ASSERT_EQ(frame->m_canvasPanel->m_displayMode, 1);
    const wxImage shown = frame->m_canvasPanel->GetPictureImage();

    frame->m_canvasPanel->CreatePicture();
    frame->ShowFrameSpectrum();
    const wxImage fresh = frame->m_canvasPanel->GetPictureImage();
    ASSERT_EQ(shown.GetSize(), fresh.GetSize());
    int differ = 0;
    for (int y = 0; y < shown.GetHeight(); ++y)
        for (int x = 0; x < shown.GetWidth(); ++x)
            differ += shown.GetRed(x, y) != fresh.GetRed(x, y);
    EXPECT_EQ(differ, 0) << "pixels of the picture are left, e.g. in row " << shown.GetHeight() - 2;
}

}  // namespace
