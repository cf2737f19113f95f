// The memo tour: shows memos one after another on a timer thread.  The tour
// itself arrives with the memo store; stopping it stops the sound.
#include "app/IdList.h"
#include "app/MyFrame.h"

void MyFrame::StartTour(bool) {}

void MyFrame::StopTour() { StopSound(); }

void MyFrame::OnTourCommand(wxCommandEvent& event)
{
    switch (event.GetId()) {
    case ID_TOUR_STOP: StopTour(); break;
    case ID_TOUR: StartTour(false); break;
    case ID_TOUR_CONT: StartTour(true); break;
    default: break;
    }
}

void MyFrame::OnTourEvent(wxCommandEvent&) {}
