/*
 * Routes the play, stop and continuous play commands each to one method without parameters, which
 * other window code such as SelectMemo also calls; those methods and the timer handlers have empty
 * bodies.
 */
#include "app/MyFrame.h"
#include "playback/SoundPlayer.h"

void MyFrame::PlayRange() {}
void MyFrame::PlayMemoRange() {}
void MyFrame::StopSound() {}
void MyFrame::StartContinuousPlay() {}
void MyFrame::StopContinuousPlay() {}
void MyFrame::OnPlayCommand(wxCommandEvent&) { PlayRange(); }
void MyFrame::OnStopCommand(wxCommandEvent&) { StopSound(); }
void MyFrame::OnContinuousPlay(wxCommandEvent&) { StartContinuousPlay(); }
void MyFrame::OnContinuousStop(wxCommandEvent&) { StopContinuousPlay(); }
void MyFrame::OnRefreshTimer(wxTimerEvent&) {}
void MyFrame::OnStreamTimer(wxTimerEvent&) {}
void MyFrame::OnPlayGuardTimer(wxTimerEvent&) {}
