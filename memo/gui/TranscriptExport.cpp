// Transcript import and the export of memo excerpts to WAV.  They arrive
// with the transcript reader and the exporter; until then they do nothing.
#include "app/MyFrame.h"

int MyFrame::ReadTranscript() { return 0; }

void MyFrame::ExportMemos() {}

void MyFrame::OnExport(wxCommandEvent&)
{
    if (m_busy)
        return;
    ExportMemos();
}
