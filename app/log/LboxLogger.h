// Log target that shows every message as one time-stamped line in the log
// panel, and mirrors it to the file named by LARKSPAN_LOG_FILE when set.
#pragma once

#include <cstdio>
#include <memory>

#include <wx/listbox.h>
#include <wx/log.h>

class LboxLogger : public wxLog {
public:
    LboxLogger(wxListBox* listBox, wxLog* previous);
    ~LboxLogger() override;
    LboxLogger(const LboxLogger&) = delete;
    LboxLogger& operator=(const LboxLogger&) = delete;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;
    void DoLogText(const wxString& msg) override;

private:
    wxListBox* m_listBox;   // not owned
    wxLog* m_previous;      // not owned; receives trace messages
    struct FileCloser { void operator()(std::FILE* f) const { if (f) std::fclose(f); } };
    std::unique_ptr<std::FILE, FileCloser> m_mirror;
};
