// Loading the recording's script into the window: the core load with the
// window's question, log and in-process download.
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "app/MyFrame.h"
#include "sources/ScriptSource.h"
#include "sources/net/DownloadToFile.h"

// Hands the core load its callbacks and the program folder, then converts the lines it fills in
// from UTF-8 into m_scriptLines, which the excerpt items index. With an empty base path the old
// lines stay; otherwise they are cleared before the load.
void MyFrame::LoadScript()
{
    if (m_basePath.empty())
        return;
    ScriptSourceHooks hooks;
    hooks.log = [](const std::string& line) { wxLogMessage("%s", wxString::FromUTF8(line.c_str())); };
    hooks.askDownload = [this] {
        wxMessageDialog ask(this, "スクリプトをダウンロードしますか？", "スクリプトのダウンロード",
                            wxYES_NO | wxCANCEL | wxNO_DEFAULT | wxICON_INFORMATION);
        return ask.ShowModal() == wxID_YES;
    };
    hooks.download = [](const std::string& url, const std::string& path) {
        wxBusyCursor busy;
        return DownloadToFile(url, path, DownloadLimitsFromEnvironment());
    };
    hooks.programDir = std::string(ProgramDirectory().fn_str());

    std::vector<std::string> lines;
    m_scriptLines.clear();
    ::LoadScript(std::string(m_basePath.fn_str()), hooks, lines);
    m_scriptLines.reserve(lines.size());
    // A line that is not valid UTF-8 becomes an empty string but keeps its slot, so later line
    // indexes do not shift.
    for (const std::string& line : lines)
        m_scriptLines.push_back(wxString::FromUTF8(line.data(), line.size()));
}
