// The canvases inside the real main window after a recording is read: they
// show their content, take the mouse and report through the window.
#include <string>

#include <gtest/gtest.h>

#include "GuiTest.h"
#include "canvas/myCanvasPanel.h"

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

}  // namespace
