/*
 * Gives the window's navigation methods empty bodies; OnRestore alone calls another of them,
 * Redraw, which does nothing either.
 */
#include "app/MyFrame.h"

void MyFrame::MoveFrame(int32_t) {}
void MyFrame::JumpToStart() {}
void MyFrame::JumpBack() {}
void MyFrame::JumpForward() {}
void MyFrame::AdvanceSection() {}
void MyFrame::UpdatePositionText() {}
void MyFrame::Redraw() {}
void MyFrame::OnRestore(wxCommandEvent&) { Redraw(); }
void MyFrame::OnStepButton(wxCommandEvent&) {}
void MyFrame::OnJump(wxCommandEvent&) {}
void MyFrame::OnSlider(wxScrollEvent&) {}
