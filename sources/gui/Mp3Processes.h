// The child processes of the MP3 steps: quillfetch downloading the MP3 file
// and lame decoding it.  Each object lives for one run and deletes itself
// when the run has ended; if the window has gone by then, it only goes.
#pragma once

#include <wx/process.h>
#include <wx/weakref.h>

#include "app/MyFrame.h"

class MyMp3downloadProcess : public wxProcess {
public:
    MyMp3downloadProcess(MyFrame* frame, const wxString& command, const wxString& output)
        : m_frame(frame), m_command(command), m_output(output) {}
    void OnTerminate(int pid, int status) override;

private:
    wxWeakRef<MyFrame> m_frame;
    wxString m_command;
    wxString m_output;  // the MP3 file being written
};

class MyMp3decodeProcess : public wxProcess {
public:
    MyMp3decodeProcess(MyFrame* frame, const wxString& command, const wxString& output)
        : m_frame(frame), m_command(command), m_output(output) {}
    void OnTerminate(int pid, int status) override;

private:
    wxWeakRef<MyFrame> m_frame;
    wxString m_command;
    wxString m_output;  // the WAV file being written
};
