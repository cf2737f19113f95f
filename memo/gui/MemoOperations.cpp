// Memo store operations of the main window.  The memo lists, files,
// transcripts and export arrive with the memo store; until then these
// operations have nothing to work on.
#include "app/MyFrame.h"

int MyFrame::ReadMemoFile() { m_memoSectionLength = 0; return 0; }
int MyFrame::ReadTranscript() { return 0; }
void MyFrame::DrawMemoShapes() {}
void MyFrame::SaveMemos() {}
void MyFrame::ExportMemos() {}
void MyFrame::SaveMemoPositions() {}
void MyFrame::RestoreMemoPositions() {}
void MyFrame::ShowMemoAndPlay(int) {}
void MyFrame::ShowLastMemo() {}
void MyFrame::ShowNextMemo(int) {}
void MyFrame::ShowPrevMemo(int) {}
void MyFrame::UpdateParamMemo(int) {}
void MyFrame::AddMemoAt(int, int, const wxString&) {}
void MyFrame::EditMemo(int, int) {}
void MyFrame::DeleteMemo(int, int) {}
void MyFrame::SortMemosByTime() {}
void MyFrame::MoveMemoFirst(int) {}
void MyFrame::MoveMemoLast(int) {}
void MyFrame::SaveMemosCommand() { SaveMemos(); }
void MyFrame::ShowScriptTemporarily() {}
void MyFrame::HideScriptTemporarily() {}
void MyFrame::SetMemoPriority(int, int) {}
void MyFrame::TallyPriorities() {}

void MyFrame::LeaveCurrentMemo()
{
    if (m_currentMemo != -1) {
        m_prevMemo = m_currentMemo;
        m_currentMemo = -1;
    }
}

void MyFrame::OnSaveCommand(wxCommandEvent&)
{
    if (m_busy)
        return;
    SaveMemos();
}

void MyFrame::OnExport(wxCommandEvent&)
{
    if (m_busy)
        return;
    ExportMemos();
}

void MyFrame::OnSearch(wxCommandEvent&) {}
