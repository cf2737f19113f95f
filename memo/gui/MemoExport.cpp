// wavエクスポート: the excerpts of the memos that pass the priority filter,
// written as one WAV file beside the recording (memo/MemoExport.h does the
// work through the 16-bit section load of the wave data; the window reads
// its controls and logs).
#include <algorithm>

#include "app/MyFrame.h"
#include "canvas/gui/myCanvasPanel.h"
#include "memo/MemoExport.h"
#include "memo/gui/MemoGui.h"
#include "wave/CWavPara.h"

using namespace memo_gui;

void MyFrame::ExportMemos()
{
    // Nothing is shown without a recording: the frame waveform has no play
    // range then.
    if (m_busy || m_canvasPanelUp->m_playLength <= 0 || !HasRecording())
        return;
    m_containBlankCopy = m_containBlank->GetValue();
    m_priorlimitCopy = std::max(0, m_priorlimit->GetSelection());
    // The section start is moved for each excerpt and put back afterwards;
    // the section's samples are reloaded by whatever needs them next.
    Log(memo::ExportMemos(m_memoStore, *m_wavePara, Utf8(m_filePath), m_priorlimitCopy, m_containBlankCopy).log);
}

void MyFrame::OnExport(wxCommandEvent&)
{
    if (m_busy)
        return;
    ExportMemos();
}
