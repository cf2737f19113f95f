// Pitch and harmonics on the real window: the overlay after a run with
// "&時間-周波数表示を含む" checked and after the popup command, read back from
// the main canvas's pixels.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/checkbox.h>

#include "GuiTest.h"
#include "analysis/CWorkMemory.h"
#include "analysis/Pitch.h"
#include "app/IdList.h"
#include "canvas/gui/myCanvasPanel.h"
#include "wave/CWavPara.h"

using namespace guitest;

namespace {

constexpr int kPitchCommand = 27;  // popup "&ピッチ（音高）抽出"

// Pixels of one colour in the plot area of the main canvas, left of the
// labels and the pitch axis on the right edge.
struct Ink {
    int count = 0;
    int top = 1 << 30, bottom = -1;  // rows of the first and the last one
};

Ink InkOf(const wxImage& image, const wxColour& colour)
{
    Ink ink;
    for (int y = 3; y < image.GetHeight() - 3; ++y)
        for (int x = 3; x < image.GetWidth() - 75; ++x) {
            const int d = std::abs(image.GetRed(x, y) - colour.Red()) +
                          std::abs(image.GetGreen(x, y) - colour.Green()) +
                          std::abs(image.GetBlue(x, y) - colour.Blue());
            if (d > 40) continue;
            ++ink.count;
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
        }
    return ink;
}

class PitchOnPicture : public FrameFixture {
protected:
    void LoadSpeech()
    {
        // Three seconds of the bundled recording: 44.1 kHz, F 4096, hop 512.
        const std::string wav = MakeTempDir() + "/speech.wav";
        CutWav(SourceDir() + "/samples/talk.wav", wav, 44100 * 3);
        StartWith(wxString::FromUTF8(wav));
        ASSERT_EQ(frame->m_workPara->m_fftSize, 4096);
    }
    void Run()
    {
        SendCommand(*frame, ID_COMPUTE);
        ASSERT_TRUE(WaitFor([&] { return HasLogLine(*frame, "時間-周波数表示処理を終了しました。"); },
                            std::chrono::seconds(60)));
        ASSERT_EQ(frame->m_canvasPanel->m_displayMode, 2);
    }
    wxImage Picture() const { return frame->m_canvasPanel->GetPictureImage(); }
    // The overlay of the work memory's curves is on the picture: the pitch
    // in CORAL only on the rows of the search range (97..485 Hz on the
    // 0..800 Hz scale), level, harmonics and total power in their colours.
    void ExpectOverlay(const wxImage& image) const
    {
        const myCanvasPanel& canvas = *frame->m_canvasPanel;
        EXPECT_EQ(canvas.m_pitchCurve, frame->m_workPara->m_pitchHz.get());
        EXPECT_EQ(canvas.m_curveCount, frame->m_workPara->m_sliceCount);
        EXPECT_EQ(canvas.m_pitchTop, 800.0);
        EXPECT_EQ(canvas.m_pitchBottom, 0.0);
        const Ink pitch = InkOf(image, wxColour("CORAL"));
        EXPECT_GT(pitch.count, 200);
        const double h = image.GetHeight() - 4;
        auto row = [&](double hz) { return static_cast<int>(2 + h - hz * h / 800.0); };
        EXPECT_GE(pitch.top, row(485.0) - 2);
        EXPECT_LE(pitch.bottom, row(96.0) + 2);
        for (const char* name : {"SPRING GREEN", "DARK GREEN", "MIDNIGHT BLUE"})
            EXPECT_GT(InkOf(image, wxColour(name)).count, 200) << name;
    }
    static void ExpectNoOverlay(const wxImage& image)
    {
        for (const char* name : {"CORAL", "SPRING GREEN", "DARK GREEN", "MIDNIGHT BLUE"})
            EXPECT_EQ(InkOf(image, wxColour(name)).count, 0) << name;
    }
};

TEST_F(PitchOnPicture, runWithTheTimeFrequencyBoxCheckedEndsWithTheOverlay)
{
    LoadSpeech();
    frame->m_containSsft->SetValue(true);
    Run();
    ExpectOverlay(Picture());
    EXPECT_TRUE(HasLogLine(*frame, "時間-周波数表示処理を開始しました。"));
}

TEST_F(PitchOnPicture, runStartedWhileBusyStillEndsWithTheOverlay)
{
    // A memo tour keeps the window busy and starts runs of its own.
    LoadSpeech();
    frame->m_containSsft->SetValue(true);
    frame->m_canvasPanel->RunPopupCommand(kPitchCommand);  // a single spectrum: nothing
    EXPECT_EQ(frame->m_canvasPanel->m_pitchCurve, nullptr);
    SendCommand(*frame, ID_COMPUTE);
    frame->m_busy = true;
    ASSERT_TRUE(WaitFor([&] { return HasLogLine(*frame, "時間-周波数表示処理を終了しました。"); },
                        std::chrono::seconds(60)));
    frame->m_busy = false;
    ExpectOverlay(Picture());
}

TEST_F(PitchOnPicture, popupCommandDrawsTheOverlayOnThePictureShown)
{
    LoadSpeech();
    Run();
    const wxImage plain = Picture();
    ExpectNoOverlay(plain);
    EXPECT_EQ(frame->m_canvasPanel->m_pitchCurve, nullptr);
    const std::vector<std::string> logBefore = LogLines(*frame);

    frame->m_busy = true;
    frame->m_canvasPanel->RunPopupCommand(kPitchCommand);
    frame->m_busy = false;
    EXPECT_EQ(frame->m_canvasPanel->m_pitchCurve, nullptr) << "nothing while busy";

    frame->m_canvasPanel->RunPopupCommand(kPitchCommand);
    const wxImage overlaid = Picture();
    ExpectOverlay(overlaid);
    EXPECT_EQ(LogLines(*frame), logBefore) << "the extraction logs nothing";

    // On the standard picture the pitch stays; only the harmonic rule changes.
    const CWorkMemory& work = *frame->m_workPara;
    const int K = work.m_sliceCount;
    const std::vector<double> pitch(work.m_pitchHz.get(), work.m_pitchHz.get() + K);
    const std::vector<double> harmonic(work.m_harmonicPower.get(), work.m_harmonicPower.get() + K);
    frame->ShowStandardResult();
    ExpectNoOverlay(Picture());
    frame->m_canvasPanel->RunPopupCommand(kPitchCommand);
    ExpectOverlay(Picture());
    EXPECT_EQ(std::vector<double>(work.m_pitchHz.get(), work.m_pitchHz.get() + K), pitch);
    EXPECT_NE(std::vector<double>(work.m_harmonicPower.get(), work.m_harmonicPower.get() + K), harmonic);
}

}  // namespace
