#include "app/MyFrame.h"

void MyFrame::PrepareSection() {}
void MyFrame::StartComputation() {}
bool MyFrame::Cancelled() { wxCriticalSectionLocker lock(m_cancelLock); return m_cancelFlag; }
void MyFrame::AnalyseFrame() {}
void MyFrame::ComputeMemoView(int) {}
void MyFrame::ComputeView() {}
void MyFrame::ShowStandardResult() {}
void MyFrame::ShowRecoveryResult() {}
void MyFrame::ZoomToPlayRange() {}
void MyFrame::ResetSectionView() {}
void MyFrame::ExtractPitch() {}
void MyFrame::OnComputeCommand(wxCommandEvent&) {}
void MyFrame::OnWorkerEvent(wxCommandEvent&) {}
