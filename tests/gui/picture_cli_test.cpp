// larkspan-cli picture against the window: the PNG of section 0 holds the
// very pixels that the main canvas draws after a run at the same set-up and
// picture size (the canvas's two frequency labels aside).
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/image.h>

#include "GuiTest.h"
#include "analysis/CWorkMemory.h"
#include "app/IdList.h"
#include "canvas/SpectrogramPicture.h"
#include "canvas/gui/myCanvasPanel.h"
#include "wave/CWavPara.h"

extern char** environ;

using namespace guitest;

namespace {

// Runs a program with an argument vector (no shell); its exit status.
int RunProgram(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PictureCommand : public FrameFixture {};

TEST_F(PictureCommand, writesThePixelsTheWindowDrawsForSectionZero)
{
    const std::string wav = SourceDir() + "/samples/talk.wav";
    StartWith(wxString::FromUTF8(wav));
    SendCommand(*frame, ID_COMPUTE);
    ASSERT_TRUE(WaitFor([&] { return HasLogLine(*frame, "時間-周波数表示処理を終了しました。"); },
                        std::chrono::seconds(60)));
    const wxImage window = frame->m_canvasPanel->GetPictureImage();
    const int W = window.GetWidth(), H = window.GetHeight();
    ASSERT_GT(W, 100);
    ASSERT_GT(H, 50);

    const std::string dir = MakeTempDir();
    ASSERT_EQ(RunProgram({LARKSPAN_CLI_PATH, "picture", wav, "--out", dir, "--sections", "1",
                          "--width", std::to_string(W), "--height", std::to_string(H)}),
              0);
    wxImage png;
    ASSERT_TRUE(png.LoadFile(wxString::FromUTF8(dir + "/section-0000.png"), wxBITMAP_TYPE_PNG));
    // Kept beside the PNG for a look when this fails.
    window.SaveFile(wxString::FromUTF8(dir + "/window.png"), wxBITMAP_TYPE_PNG);

    const CWorkMemory& work = *frame->m_workPara;
    const int plotWidth = W - 4, plotHeight = H - 4;
    const int cols = SpectrogramColumns(work.m_sliceCount, work.m_hop, work.Bins(), plotWidth);
    ASSERT_EQ(png.GetWidth(), cols);
    ASSERT_EQ(png.GetHeight(), plotHeight);
    const int margin = (plotWidth - cols) / 2;

    // The labels: "8000Hz" at (7, 2) and "0Hz" at (7, plotHeight - 12),
    // drawn over the grey pixels in the window only.
    wxBitmap scratch(8, 8);
    wxMemoryDC dc(scratch);
    dc.SetFont(wxFont(8, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false));
    const wxSize top = dc.GetTextExtent(wxString::Format("%ldHz", static_cast<long>(frame->m_wavePara->m_freqHigh)));
    const wxSize bottom = dc.GetTextExtent(wxString::Format("%ldHz", static_cast<long>(frame->m_wavePara->m_freqLow)));
    const wxRect labels[] = {wxRect(7, 2, top.x, top.y).Inflate(2),
                             wxRect(7, plotHeight - 12, bottom.x, bottom.y).Inflate(2)};

    long compared = 0, different = 0, midGrey = 0;
    for (int r = 0; r < png.GetHeight(); ++r) {
        for (int i = 0; i < png.GetWidth(); ++i) {
            const int x = 2 + margin + i, y = 3 + r;
            if (labels[0].Contains(x, y) || labels[1].Contains(x, y))
                continue;
            const unsigned char g = png.GetRed(i, r);
            ++compared;
            if (window.GetRed(x, y) != g || window.GetGreen(x, y) != g || window.GetBlue(x, y) != g)
                ++different;
            if (g > 0 && g < 255)
                ++midGrey;
        }
    }
    EXPECT_EQ(different, 0) << "of " << compared << " pixels; pictures in " << dir;
    EXPECT_GT(compared, static_cast<long>(cols) * plotHeight * 9 / 10);
    EXPECT_GT(midGrey, compared / 20);  // a picture of speech, not a blank
}

}  // namespace
