// Saving the memos to the memo file beside the recording and reading them
// back.  Formats, names and the safe replacement of the file are the core's
// (memo/MemoFile.h); the window asks the overwrite question and logs.
#include <fstream>

#include <wx/msgdlg.h>

#include "app/MyFrame.h"
#include "memo/MemoFile.h"
#include "memo/MemoMessages.h"
#include "memo/gui/MemoGui.h"

using namespace memo_gui;

void MyFrame::SaveMemos()
{
    if (m_filePath.empty() || m_busy)
        return;
    if (!m_memoStore.Aligned()) {
        Log(memo::kMsgSaveInconsistent);
        return;
    }
    const std::optional<memo::MemoFileNames> names = memo::MemoFileNamesFor(Utf8(m_filePath));
    if (!names) {
        Log(memo::kMsgNoWavExtension);
        return;
    }
    // Memos that came from an old memo file or a transcript replace an
    // existing memo file only when the user says so, once per recording.
    if (m_dataOrigin == 2 || m_dataOrigin == 3) {
        if (std::ifstream(names->memo).good()) {
            wxMessageDialog question(nullptr, U8(names->memo) + U8(memo::kOverwriteQuestion),
                                     U8(memo::kOverwriteCaption), wxYES_NO | wxNO_DEFAULT | wxICON_INFORMATION);
            const int answer = question.ShowModal();
            if (answer == wxID_NO) {
                wxLogStatus("%s", U8(memo::kMsgQuitToSave));
                return;
            }
            if (answer != wxID_YES) {
                wxLogError("%s", U8(memo::kMsgUnexpectedChoice));
                return;
            }
        }
        m_dataOrigin = 1;
    }
    Log(memo::SaveMemoFile(m_memoStore, names->memo, names->temp).log);
}

void MyFrame::SaveMemosCommand() { SaveMemos(); }

void MyFrame::OnSaveCommand(wxCommandEvent&)
{
    if (m_busy)
        return;
    SaveMemos();
}

bool MyFrame::ReadMemoFile()
{
    if (m_filePath.empty())
        return false;
    m_memoSectionLength = 0;
    ReplaceMemoStore(CMemoStore());
    memo::MemoReadResult result = memo::ReadMemoFileFor(Utf8(m_filePath), m_dataOrigin);
    Log(result.log);
    m_memoHeaderLine = U8(result.content.header);
    m_memoSectionLength = result.content.memoSectionLength;
    ReplaceMemoStore(std::move(result.content.store));
    return result.read;
}

void MyFrame::ReplaceMemoStore(CMemoStore store)
{
    m_canvasPanel->ClearShapes();
    m_canvasPanelSub->ClearShapes();
    m_memoStore = std::move(store);
    m_currentMemo = -1;
    m_prevMemo = -1;
    // The marks of one priority share one picture: drawing a label per mark
    // would make opening years of notes take seconds.
    const wxSize sub = m_canvasPanelSub->GetClientSize();
    std::unique_ptr<DragShape> marks[3];
    for (const CArchMemo& overview : m_memoStore.m_titleSubMemos) {
        const int priority = overview.GetPriority();
        if (!marks[priority])
            marks[priority] = LabelShape(wxString::FromUTF8("▲"), priority, wxPoint(0, 0), 0, 0);
        auto mark = std::make_unique<DragShape>(*marks[priority]);
        mark->m_position = wxPoint(memo::PixelAt(overview.m_xRatio, sub.x), memo::PixelAt(overview.m_yRatio, sub.y));
        mark->m_memoId = overview.m_id;
        m_canvasPanelSub->AddShape(std::move(mark));
    }
    m_canvasPanel->Refresh();
    m_canvasPanelSub->Refresh();
}
