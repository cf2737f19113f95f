// Script and audio sources of the recording.  Only the WAV check is here so
// far: the MP3 fetch and decode and the script files come with their own
// subsystem.
#include <wx/filename.h>
#include <wx/log.h>

#include "app/MyFrame.h"

bool MyFrame::PrepareAudioSource()
{
    if (m_basePath.empty())
        return true;
    if (wxFileName::FileExists(m_filePath))
        wxLogMessage("wav file, exist");
    // Without an MP3 source to offer, reading goes on and reports a missing
    // recording itself.
    return true;
}

void MyFrame::LoadScript() {}

void MyFrame::OnMp3Timer(wxTimerEvent&) {}
