// The pointer readout of the real window: moving over a canvas shows in the
// status bar what lies under the pointer; leaving it brings the status text
// back; the pictures stay as they are.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

#include <wx/statusbr.h>

#include "GuiTest.h"
#include "analysis/CWorkMemory.h"
#include "app/IdList.h"
#include "canvas/gui/myCanvasPanel.h"
#include "wave/CWavPara.h"

using namespace guitest;

namespace {

constexpr int kRate = 16000;
const char* const kWelcome = "Welcome to wideband phase restoration application!";

// 16000 Hz, three seconds of a 1000 Hz tone (bin 128 of the 2048-point
// slices, 7.8125 Hz apart): very quiet in the first second, 50 dB louder
// after it.
void WriteQuietThenLoudTone(const std::string& path)
{
    std::vector<int16_t> samples(3 * kRate, 0);
    for (int i = 0; i < 3 * kRate; ++i)
        samples[i] = static_cast<int16_t>(
            std::lround((i < kRate ? 38.0 : 12000.0) * std::sin(2 * M_PI * 1000.0 * i / kRate)));
    std::ofstream out(path, std::ios::binary);
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff)); };
    auto put16 = [&](uint16_t v) { out.put(static_cast<char>(v & 0xff)); out.put(static_cast<char>(v >> 8)); };
    const auto bytes = static_cast<uint32_t>(samples.size() * 2);
    out.write("RIFF", 4); put32(36 + bytes); out.write("WAVEfmt ", 8); put32(16); put16(1); put16(1);
    put32(kRate); put32(kRate * 2); put16(2); put16(16);
    out.write("data", 4); put32(bytes);
    for (int16_t s : samples)
        put16(static_cast<uint16_t>(s));
}

std::string Text(const char* format, double a, double b = 0, double c = 0)
{
    char text[128];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

class ReadoutWindow : public FrameFixture {
protected:
    void SetUp() override
    {
        const std::string wav = MakeTempDir() + "/tone.wav";
        WriteQuietThenLoudTone(wav);
        StartWith(wxString::FromUTF8(wav));
        ASSERT_EQ(frame->m_wavePara->m_totalLength, 3 * kRate);
    }
    void Mouse(myCanvasPanel* canvas, wxEventType type, int x, int y)
    {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, y));
        event.SetEventObject(canvas);
        canvas->ProcessWindowEvent(event);
    }
    std::string Status() const { return std::string(frame->GetStatusBar()->GetStatusText(0).utf8_str()); }
    void Compute()
    {
        SendCommand(*frame, ID_COMPUTE);
        ASSERT_TRUE(WaitFor([&] { return HasLogLine(*frame, "時間-周波数表示処理を終了しました。"); },
                            std::chrono::seconds(60)));
        ASSERT_EQ(frame->m_canvasPanel->m_displayMode, 2);
    }
};

// The picture: slice k centred at k · 512 + 1024 samples, bin b at
// b · 7.8125 Hz; column i of the picture shows slice i · K / cols, row j
// (from the bottom) bin j · (6000 / h) / 7.8125.
TEST_F(ReadoutWindow, thePictureShowsTimeFrequencyAndLevelOfThePoint)
{
    Compute();
    // The standard result: the tone stands in its own bin.
    frame->ShowStandardResult();
    myCanvasPanel* main = frame->m_canvasPanel;
    const CWorkMemory& work = *frame->m_workPara;
    ASSERT_EQ(main->m_matrix, work.m_stdDb.get());
    const int K = work.m_sliceCount, H = work.m_fftSize / 2;
    ASSERT_EQ(H, 1024);
    ASSERT_EQ(frame->m_wavePara->m_freqHigh, 6000);
    const int w = main->m_pictureWidth - 4, h = main->m_pictureHeight - 4;
    const int cols = static_cast<int>(int64_t{K} * 512 * w / (int64_t{K} * 512 + 2 * H));
    const int margin = (w - cols) / 2;
    const wxImage picture = main->GetPictureImage();

    struct Point {
        const char* name;
        int slice;   // a slice whose column exists
        int bin;
        bool loud;
    };
    const Point points[] = {
        {"loudToneAtTwoSeconds", 60, 128, true},  // 60 · 512 + 1024 = 31744: 1.984 s
        {"quietToneAtHalfASecond", 14, 128, false},
        {"loudToneAwayFromItsBin", 60, 400, false},  // 3125 Hz
    };
    for (const Point& p : points) {
        SCOPED_TRACE(p.name);
        // The column of the slice and the row nearest to the bin (a row
        // spans more than one bin).
        const double binsPerRow = (6000.0 / h) / 7.8125;
        const int i = static_cast<int>(std::lround(p.slice * static_cast<double>(cols) / K));
        const int j = static_cast<int>(std::lround(p.bin / binsPerRow));
        ASSERT_EQ(std::lround(i * static_cast<double>(K) / cols), p.slice);
        const int bin = static_cast<int>(std::lround(j * binsPerRow));
        ASSERT_LE(std::abs(bin - p.bin), 1);
        Mouse(main, wxEVT_MOTION, 2 + margin + i, 2 + h - j);
        const double dB = work.m_stdDb[static_cast<std::size_t>(p.slice) * H + bin];
        EXPECT_EQ(Status(), Text("%.3f s   %.1f Hz   %.1f dB", (p.slice * 512 + 1024) / 16000.0, bin * 7.8125, dB));
        if (p.loud)
            EXPECT_GT(dB, -20.0);
        else
            EXPECT_LT(dB, -35.0);
    }

    // Off the picture (the margin left of it) and off the canvas: the
    // status text is back.
    Mouse(main, wxEVT_MOTION, 2 + margin - 1, 2 + h / 2);
    EXPECT_EQ(Status(), kWelcome);
    Mouse(main, wxEVT_MOTION, 2 + margin + cols / 2, 2 + h / 2);
    EXPECT_NE(Status(), kWelcome);
    Mouse(main, wxEVT_LEAVE_WINDOW, -1, -1);
    EXPECT_EQ(Status(), kWelcome);
    EXPECT_TRUE(SamePixels(main->GetPictureImage(), picture)) << "the readout changed the picture";
    EXPECT_EQ(main->m_displayMode, 2);
}

// The waveforms show the sample under the pointer and its time; the single
// spectrum the bin's frequency and level.
TEST_F(ReadoutWindow, waveformsShowTheSampleAndTheSpectrumTheBin)
{
    frame->MoveFrame(300);
    const CWavPara& wave = *frame->m_wavePara;
    const CWorkMemory& work = *frame->m_workPara;

    myCanvasPanel* up = frame->m_canvasPanelUp;  // the frame, from sample 300
    const wxImage upPicture = up->GetPictureImage();
    const int upWidth = up->m_pictureWidth - 4;
    const int column = upWidth * 3 / 4;
    const int index = static_cast<int>((column + 0.5) * work.m_frameLength / upWidth);
    Mouse(up, wxEVT_ENTER_WINDOW, 2 + column, 20);
    EXPECT_EQ(Status(), Text("%.3f s   value %.0f", (300.0 + index) / kRate, wave.m_sectionSamples[300 + index]));
    EXPECT_TRUE(SamePixels(up->GetPictureImage(), upPicture)) << "the readout changed the picture";

    myCanvasPanel* overview = frame->m_canvasPanelSub;  // every sample: the step is 1
    ASSERT_EQ(wave.m_overviewStep, 1);
    const int overviewWidth = overview->m_pictureWidth - 4;
    const int o = static_cast<int>((10 + 0.5) * wave.m_overviewLength / overviewWidth);
    Mouse(overview, wxEVT_MOTION, 2 + 10, 10);
    EXPECT_EQ(Status(), Text("%.3f s   value %.0f", double(o) / kRate, double(wave.m_overview[0][o])));

    myCanvasPanel* section = frame->m_canvasPanelSub2;  // never takes the mouse, shows the readout
    const int sectionWidth = section->m_pictureWidth - 4;
    const int s = static_cast<int>((sectionWidth - 1 + 0.5) * wave.m_sectionLength / sectionWidth);
    Mouse(section, wxEVT_MOTION, 2 + sectionWidth - 1, 10);
    EXPECT_EQ(Status(), Text("%.3f s   value %.0f", double(s) / kRate, wave.m_sectionSamples[s]));
    Mouse(section, wxEVT_LEAVE_WINDOW, -1, -1);
    EXPECT_EQ(Status(), kWelcome);

    // The single spectrum of the frame (bins 0 to 768 drawn: 0 to 6000 Hz):
    // the 1000 Hz bin of the tone, the strongest.
    myCanvasPanel* main = frame->m_canvasPanel;
    ASSERT_EQ(main->m_displayMode, 1);
    const int mainWidth = main->m_pictureWidth - 4;
    const int x = static_cast<int>(std::lround(128.0 * mainWidth / 768));
    ASSERT_EQ(std::lround(x * 768.0 / mainWidth), 128);
    Mouse(main, wxEVT_MOTION, 2 + x, 30);
    EXPECT_EQ(Status(), Text("%.1f Hz   %.1f dB", 1000.0, work.m_recoveryDbSingle[128]));
    EXPECT_GT(work.m_recoveryDbSingle[128], -3.0);
    Mouse(main, wxEVT_LEAVE_WINDOW, -1, -1);
    EXPECT_EQ(Status(), kWelcome);
}

}  // namespace
