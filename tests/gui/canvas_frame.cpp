// The canvases inside the real main window after a recording is read: they
// show their content, take the mouse and report through the window.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GuiTest.h"
#include "canvas/gui/myCanvasPanel.h"
#include "wave/CWavPara.h"

namespace {

class CanvasInFrame : public guitest::FrameFixture {
protected:
    void ReadRecording()
    {
        const std::string path = guitest::MakeTempDir() + "/talk.wav";
        guitest::WriteTestWav(path, 44100, 1, 100000);
        StartWith(wxString::FromUTF8(path));
        ASSERT_TRUE(guitest::WaitFor([&] { return frame->m_canvasPanelUp->m_noWaveform == 0; }));
    }
    void Mouse(myCanvasPanel* canvas, wxEventType type, int x, int y, bool leftHeld = false)
    {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, y));
        event.m_leftDown = leftHeld;
        event.SetEventObject(canvas);
        canvas->ProcessWindowEvent(event);
    }
};

TEST_F(CanvasInFrame, frameWaveformSelectionSetsThePlayRangeAndLogsInThePanel)
{
    ReadRecording();
    myCanvasPanel* up = frame->m_canvasPanelUp;
    ASSERT_TRUE(up->m_mouseEnabled);
    ASSERT_FALSE(up->PictureSizeDiffers());
    const int r = up->m_sampleCount / (up->GetClientSize().x - 4);
    Mouse(up, wxEVT_LEFT_DOWN, 52, 30);
    Mouse(up, wxEVT_MOTION, 30, 30, true);
    Mouse(up, wxEVT_LEFT_UP, 12, 30);
    EXPECT_EQ(up->m_playStart, 10 * r);
    EXPECT_EQ(up->m_playLength, 40 * r);
    EXPECT_TRUE(guitest::HasLogLine(*frame, "再生位置の設定を開始します。"));
    EXPECT_TRUE(guitest::HasLogLine(*frame, "再生位置を設定しました。"));
}

TEST_F(CanvasInFrame, mainCanvasShowsTheSpectrumAndOffersItsPopup)
{
    ReadRecording();
    myCanvasPanel* main = frame->m_canvasPanel;
    ASSERT_EQ(main->m_displayMode, 1);
    ASSERT_EQ(main->m_memoRole, 1);
    // The spectrum line leaves ink inside the white plot area.
    const wxImage image = main->GetPictureImage();
    int ink = 0;
    for (int y = 3; y < image.GetHeight() - 3; ++y)
        for (int x = 3; x < image.GetWidth() - 3; ++x)
            ink += image.GetRed(x, y) < 128 ? 1 : 0;
    EXPECT_GT(ink, 100);
    const auto menu = main->BuildPopupMenu(wxPoint(main->GetClientSize().x / 2, 20));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->FindItem(22)->GetItemLabel(), wxString::FromUTF8("&時間-周波数表示"));
}

// The overview shows channel 1 of a stereo recording: a full-scale square
// wave there fills the plot from top to bottom, while channel 2 is silent
// (it would give one flat line).
TEST_F(CanvasInFrame, overviewShowsTheFirstChannel)
{
    const std::string dir = guitest::MakeTempDir();
    const std::string path = dir + "/stereo.wav";
    {
        const int frames = 100000;
        std::vector<int16_t> data(2 * frames);
        for (int i = 0; i < frames; ++i) {
            data[2 * i] = (i / 4) % 2 ? 20000 : -20000;
            data[2 * i + 1] = 0;
        }
        std::ofstream out(path, std::ios::binary);
        const auto header = MakeWavHeader(44100, 16, 2 * frames);
        std::string h(header.begin(), header.end());
        // Two channels: count, byte rate and block alignment.
        h[22] = 2;
        const uint32_t rate = 44100 * 4;
        for (int b = 0; b < 4; ++b)
            h[28 + b] = static_cast<char>((rate >> (8 * b)) & 0xff);
        h[32] = 4;
        out.write(h.data(), static_cast<std::streamsize>(h.size()));
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size() * 2));
    }
    StartWith(wxString::FromUTF8(path));
    ASSERT_EQ(frame->m_wavePara->m_channelCount, 2);
    const wxImage image = frame->m_canvasPanelSub->GetPictureImage();
    ASSERT_GT(image.GetHeight(), 20);
    // Rows of the plot with ink in the middle third of the picture.
    int inkedRows = 0;
    for (int y = 3; y < image.GetHeight() - 3; ++y) {
        bool ink = false;
        for (int x = image.GetWidth() / 3; x < 2 * image.GetWidth() / 3 && !ink; ++x)
            ink = image.GetRed(x, y) < 100;
        inkedRows += ink ? 1 : 0;
    }
    EXPECT_GE(inkedRows, (image.GetHeight() - 6) * 9 / 10);
    std::filesystem::remove_all(dir);
}

}  // namespace
