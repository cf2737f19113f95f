#include "app/log/LboxLogger.h"

#include <cstdlib>
#include <ctime>

LboxLogger::LboxLogger(wxListBox* listBox, wxLog* previous)
    : m_listBox(listBox), m_previous(previous)
{
    if (const char* path = std::getenv("LARKSPAN_LOG_FILE"); path && *path)
        m_mirror.reset(std::fopen(path, "a"));
    // The line's time stamp is written by DoLogText with the C library's "%X".
    wxLog::DisableTimestamp();
}

LboxLogger::~LboxLogger()
{
    if (wxLog::GetActiveTarget() == this)
        wxLog::SetActiveTarget(m_previous);
}

void LboxLogger::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info)
{
    if (level == wxLOG_Trace) {
        // Trace output is for developers: hand it on, never show it.
        if (m_previous)
            m_previous->LogTextAtLevel(level, msg);
        return;
    }
    // The default handling prefixes errors with "Error: " and calls DoLogText.
    wxLog::DoLogRecord(level, msg, info);
}

void LboxLogger::DoLogText(const wxString& msg)
{
    char stamp[64];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%X", &local);
    const wxString line = wxString::FromUTF8(stamp) + ": " + msg;

    if (m_listBox) {
        m_listBox->Append(line);
        m_listBox->SetFirstItem(static_cast<int>(m_listBox->GetCount()) - 1);
    }
    if (m_mirror) {
        const wxScopedCharBuffer utf8 = line.utf8_str();
        std::fwrite(utf8.data(), 1, utf8.length(), m_mirror.get());
        std::fputc('\n', m_mirror.get());
        std::fflush(m_mirror.get());
    }
}
