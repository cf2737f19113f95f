// Opening a transcript: the memo store is replaced by one memo per label of
// the transcript beside the recording (memo/Transcript.h does the reading;
// the window places the overview marks and logs).
#include "app/MyFrame.h"
#include "canvas/gui/myCanvasPanel.h"
#include "memo/Transcript.h"
#include "memo/gui/MemoGui.h"
#include "wave/CWavPara.h"

using namespace memo_gui;

bool MyFrame::ReadTranscript()
{
    if (m_filePath.empty() || !m_wavePara)
        return false;
    ReplaceMemoStore(CMemoStore());
    // The marks step down the overview canvas as it is now; the memos made
    // before a stop stay.
    memo::TranscriptReadResult result = memo::ReadTranscriptFor(
        Utf8(m_filePath), memo::RecordingOf(*m_wavePara), m_canvasPanelSub->GetClientSize().y);
    Log(result.log);
    ReplaceMemoStore(std::move(result.store));
    return result.read;
}
