#include "app/MyFrame.h"

void MyFrame::ShowLoadedParameters() {}
void MyFrame::ShowParameters() {}
void MyFrame::ConfirmParameters() {}
void MyFrame::OnConfirm(wxCommandEvent&) {}
