// Transcripts and the WAV export through the real main window: opening a
// transcript reads its recording and puts its memos on the overview;
// wavエクスポート (5029) writes the recording's samples at each memo's place,
// honours the priority filter and the silence check box, overwrites an
// earlier export and logs its line.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "GuiTest.h"
#include "app/IdList.h"
#include "canvas/gui/DragShape.h"
#include "canvas/gui/myCanvasPanel.h"
#include "memo/CArchMemo.h"
#include "memo/MemoExport.h"
#include "wave/CWavPara.h"

using namespace guitest;

namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Three labels of the bundled speech, 44100 Hz: 4096 + (K - 1) * 512 samples
// each, K from the label's length.
const char* const kTranscript =
    "% the first seconds of the sample\n"
    "1\t0.20-1.20　speaker\n"
    "first words\n"
    "an item\n"
    "2 1.5-1.6 short\n"
    "second\n"
    "3 2.0-3.0 third\n"
    "last words";

class TranscriptAndExport : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        m_dir = MakeTempDir();
        m_wav = m_dir + "/talk.wav";
        m_trn = m_dir + "/talk.trn";
        CutWav(SourceDir() + "/samples/talk.wav", m_wav, 4 * 44100);
        std::ofstream(m_trn, std::ios::binary) << kTranscript;
    }
    void TearDown() override
    {
        FrameFixture::TearDown();
        fs::remove_all(m_dir);
    }
    void OpenTranscript()
    {
        StartWith(wxString::FromUTF8(m_trn));
        ASSERT_TRUE(WaitFor([&] { return HasLogLine(*frame, m_trn + " : trn file read."); }));
    }
    // The recording's channel-1 samples [first, first + n) as the WAV file
    // holds them (mono: two bytes each after the 44-byte header).
    std::string Recording(int first, int n) const { return Slurp(m_wav).substr(44 + 2 * first, 2 * n); }
    const CMemoStore& Store() const { return frame->m_memoStore; }

    std::string m_dir, m_wav, m_trn;
};

TEST_F(TranscriptAndExport, openingATranscriptReadsItsRecordingAndShowsItsMemos)
{
    OpenTranscript();
    EXPECT_EQ(frame->m_dataOrigin, 3);
    EXPECT_EQ(frame->m_filePath, wxString::FromUTF8(m_wav));
    EXPECT_EQ(frame->m_wavePara->m_totalLength, 4 * 44100);
    EXPECT_TRUE(HasLogLine(*frame, "expand range size."));
    // The recording is shown: the frame waveform has its play range.
    EXPECT_GT(frame->m_canvasPanelUp->m_playLength, 0);

    ASSERT_EQ(Store().Count(), 3);
    EXPECT_EQ(Store().m_termLists[0][0].m_memoText, "first words speaker");
    EXPECT_EQ(Store().m_termLists[0][1].m_memoText, "an item");
    EXPECT_EQ(Store().m_termLists[2][0].m_memoText, "last words third");
    EXPECT_EQ(Store().m_paramMemos[0].m_frameOffset, 8820);

    // One "▲" per memo on the overview, where its frame starts, stepping
    // down a quarter of the canvas.
    const wxSize sub = frame->m_canvasPanelSub->GetClientSize();
    const auto& marks = frame->m_canvasPanelSub->GetShapes();
    ASSERT_EQ(marks.size(), 3u);
    const int starts[] = {8820, 66150, 88200};
    int i = 0;
    for (const auto& mark : marks) {
        EXPECT_EQ(mark->m_memoId, i);
        EXPECT_EQ(mark->m_shapePriority, 0);
        EXPECT_EQ(mark->m_position,
                  wxPoint(memo::PixelAt(memo::Ratio(starts[i], 4 * 44100), sub.x), memo::OverviewHeight(sub.y, i)));
        ++i;
    }

    // Stepping to the first memo shows its frame.
    frame->ShowMemoAndPlay(0);
    EXPECT_EQ(frame->m_currentMemo, 0);
    EXPECT_EQ(frame->m_wavePara->m_sectionStart + frame->m_wavePara->m_frameOffset, 8820);
}

TEST_F(TranscriptAndExport, exportWritesTheRecordingAtEachMemosPlace)
{
    OpenTranscript();
    // Sizes 4096 + (K - 1) * 512 with K = (e - 4096 - s - 1) / 512, at
    // least 10: 78 for the first label, 10 for the second, 78 for the third.
    const int size1 = 4096 + 77 * 512, size2 = 4096 + 9 * 512, size3 = 4096 + 77 * 512;
    frame->SetMemoPriority(1, 1);  // the second memo: middle
    frame->m_priorlimit->SetSelection(0);
    SendCommand(*frame, ID_EXPORT, wxEVT_BUTTON);
    const std::string out = m_dir + "/talk-ExportFromMemo.wav";
    EXPECT_TRUE(HasLogLine(*frame, out + " exported"));
    const auto header = MakeWavHeader(44100, 16, size1 + size3);
    EXPECT_EQ(Slurp(out), std::string(header.begin(), header.end()) + Recording(8820, size1) + Recording(88200, size3));
    // The view stayed where it was.
    EXPECT_EQ(frame->m_wavePara->m_sectionStart, 0);

    // All memos, each followed by silence: 4 x the sum of the sizes.
    frame->m_priorlimit->SetSelection(2);
    frame->m_containBlank->SetValue(true);
    SendCommand(*frame, ID_EXPORT, wxEVT_BUTTON);
    const std::string withBlank = m_dir + "/talk-ExportFromMemo-wb.wav";
    EXPECT_TRUE(HasLogLine(*frame, withBlank + " exported"));
    const std::string bytes = Slurp(withBlank);
    ASSERT_EQ(bytes.size(), 44u + 4u * (size1 + size2 + size3));
    EXPECT_EQ(bytes.substr(44 + 4 * size1, 2 * size2), Recording(66150, size2));
    EXPECT_EQ(bytes.substr(44 + 4 * size1 + 2 * size2, 2 * size2), std::string(2 * size2, '\0'));

    // The second export without silence overwrites the first.
    frame->m_containBlank->SetValue(false);
    SendCommand(*frame, ID_EXPORT, wxEVT_BUTTON);
    EXPECT_EQ(fs::file_size(out), 44u + 2u * (size1 + size2 + size3));
}

TEST_F(TranscriptAndExport, exportWithoutMemosOrRecordingWritesNothing)
{
    StartWith(wxString::FromUTF8(m_wav));
    ASSERT_EQ(Store().Count(), 0);
    SendCommand(*frame, ID_EXPORT, wxEVT_BUTTON);
    EXPECT_TRUE(HasLogLine(*frame, "memo not found to export"));
    EXPECT_FALSE(fs::exists(m_dir + "/talk-ExportFromMemo.wav"));

    // A busy window does nothing at all.
    frame->m_busy = true;
    const std::size_t lines = LogLines(*frame).size();
    SendCommand(*frame, ID_EXPORT, wxEVT_BUTTON);
    frame->m_busy = false;
    EXPECT_EQ(LogLines(*frame).size(), lines);
}

TEST_F(TranscriptAndExport, labelBeyondTheEndStopsTheImportKeepingEarlierMemos)
{
    std::ofstream(m_trn, std::ios::binary) << "1 0.5-1.5 a\ntitle\n2 3.5-4.0 late\n3 1-2 c\n";
    StartWith(wxString::FromUTF8(m_trn));
    EXPECT_TRUE(HasLogLine(*frame, "something wrong line : 2 3.5-4.0 late"));
    EXPECT_TRUE(HasLogLine(*frame, "quit to read " + m_trn));
    EXPECT_FALSE(HasLogLine(*frame, m_trn + " : trn file read."));
    ASSERT_EQ(Store().Count(), 1);
    EXPECT_EQ(frame->m_canvasPanelSub->GetShapes().size(), 1u);
    // The recording is loaded all the same.
    EXPECT_GT(frame->m_canvasPanelUp->m_playLength, 0);
}

}  // namespace
