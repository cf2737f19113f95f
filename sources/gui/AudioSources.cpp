// The recording's audio: when its WAV file is missing, offer to decode an MP3
// file lying beside it, or to download that MP3 first from the URL in
// B-Mp3Url.txt.  Download (quillfetch) and decoding (lame) run as child
// processes started with argument vectors, watched by a progress dialog
// whose Cancel kills them; the end of decoding reads the recording again.
#include <cstdio>
#include <vector>

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include "app/IdList.h"
#include "app/MyFrame.h"
#include "sources/LineReader.h"
#include "sources/ScriptSource.h"
#include "sources/ToolLookup.h"
#include "sources/gui/Mp3Processes.h"
#include "wave/RegularFile.h"

namespace {

constexpr int kPollMs = 100;

// Only a regular file is opened, without waiting: a named pipe would block.
bool CanRead(const wxString& path)
{
    return fileio::OpenRegularFile(std::string(path.fn_str())).file != nullptr;
}

bool AskYes(wxWindow* parent, const wxString& caption, const wxString& text)
{
    wxMessageDialog ask(parent, text, caption, wxYES_NO | wxCANCEL | wxNO_DEFAULT | wxICON_INFORMATION);
    return ask.ShowModal() == wxID_YES;
}

// The program and its arguments, each one argument of the child.
class ArgumentVector {
public:
    explicit ArgumentVector(const std::vector<wxString>& args)
    {
        for (const wxString& arg : args)
            m_strings.emplace_back(arg.fn_str().data());
        for (std::string& s : m_strings)
            m_argv.push_back(s.data());
        m_argv.push_back(nullptr);
    }
    char** Get() { return m_argv.data(); }

private:
    std::vector<std::string> m_strings;
    std::vector<char*> m_argv;
};

// The command as a person would type it, for the record.
wxString CommandText(const std::vector<wxString>& args)
{
    wxString text;
    for (const wxString& arg : args)
        text += (text.empty() ? "" : " ") + ("\"" + arg + "\"");
    return text;
}

void RemovePartial(const wxString& path)
{
    if (std::remove(path.fn_str()) == 0)
        wxLogMessage("%s removed.\n", path);
    else
        wxLogMessage("%s remove failed.\n", path);
}

// Takes a progress dialog off the screen.  The child's end can arrive while
// the dialog itself is yielding inside Pulse(), so it is destroyed later,
// when the toolkit is idle, never under its own feet.
void DismissProgress(std::unique_ptr<wxProgressDialog>& dialog)
{
    if (wxProgressDialog* gone = dialog.release())
        gone->Destroy();
}

const char* KillErrorText(wxKillError error)
{
    switch (error) {
    case wxKILL_BAD_SIGNAL: return "signal not supported";
    case wxKILL_ACCESS_DENIED: return "permission denied";
    case wxKILL_NO_PROCESS: return "no such process";
    default: return "unspecified error";
    }
}

}  // namespace

wxString MyFrame::ProgramDirectory() const
{
    const wxString exe = wxStandardPaths::Get().GetExecutablePath();
    return exe.empty() ? wxString() : wxFileName(exe).GetPath();
}

wxString MyFrame::ToolPath(const wxString& name) const
{
    return wxString(FindTool(std::string(ProgramDirectory().fn_str()), std::string(name.fn_str())).c_str(),
                    *wxConvFileName);
}

bool MyFrame::ToolExists(const wxString& name)
{
    const wxString dir = ProgramDirectory();
    if (dir.empty()) {
        wxLogMessage("internal error");
        return false;
    }
    if (!ToolPath(name).empty())
        return true;
    wxLogMessage("%s, not exist", wxFileName(dir, name).GetFullPath());
    return false;
}

// The WAV file of the recording: B + ".wav", or the path as named when it
// ends in ".wav" in another letter case (TALK.WAV), since file names here
// tell the cases apart.
wxString MyFrame::RecordingWavPath() const
{
    if (m_filePath.length() == m_basePath.length() + 4 && m_filePath.StartsWith(m_basePath))
        return m_filePath;
    return m_basePath + ".wav";
}

bool MyFrame::PrepareAudioSource()
{
    if (m_basePath.empty())
        return true;
    if (CanRead(RecordingWavPath())) {
        wxLogMessage("wav file, exist");
        return true;
    }
    // A folder, a named pipe or a device by the recording's name is no
    // missing recording: the read refuses it and says why.
    if (fileio::IsOtherThanRegularFile(std::string(RecordingWavPath().fn_str())))
        return true;
    wxLogMessage("wav file, not exist");
    // The read stops here and the window keeps what it had loaded; the MP3
    // steps remember which recording they are for.
    m_sourceBasePath = m_basePath;
    m_sourceWavPath = RecordingWavPath();
    if (!ToolExists("quillfetch")) {
        wxLogMessage("quillfetch, not exist\n");
        return false;
    }
    if (!ToolExists("lame")) {
        wxLogMessage("lame, not exist\n");
        return false;
    }

    if (wxFileName::FileExists(m_basePath + ".mp3")) {
        wxLogMessage("mp3 file, exist");
        if (AskYes(this, "mp3音源のデコード", "mp3音源をデコードしますか？"))
            StartMp3Decode();
        else
            wxLogMessage("mp3音源をデコードしません");
        return false;
    }
    wxLogMessage("mp3 file, not exist");

    const FirstLine first = ReadFirstLine(std::string((m_basePath + "-Mp3Url.txt").fn_str()), kUrlLineBuffer);
    if (first.status == FirstLine::Missing) {
        wxLogMessage("not exist, url file for script");
        return false;
    }
    if (first.status == FirstLine::NoLine) {
        wxLogMessage("internal error");
        return false;
    }
    const std::optional<std::string> url = UrlAfterKey(first.text, "[Mp3]=");
    if (!url) {
        wxLogMessage("Mp3音源以外のダウンロードには対応していません");
        return false;
    }
    if (AskYes(this, "mp3音源のダウンロード", "mp3音源をダウンロードしますか？"))
        StartMp3Download(wxString::FromUTF8(url->c_str()), m_sourceBasePath + ".mp3");
    else
        wxLogMessage("mp3音源をダウンロードしません");
    return false;
}

void MyFrame::StartMp3Download(const wxString& url, const wxString& mp3Path)
{
    if (ProgramDirectory().empty()) {
        wxLogMessage("internal error");
        return;
    }
    const std::vector<wxString> args = {ToolPath("quillfetch"), url, mp3Path};
    wxLogMessage("mp3音源をダウンロードします。データ量によっては時間がかかります\n");
    m_mp3downloadTimer.Start(kPollMs);
    m_mp3downloadCancelMsg = std::make_unique<wxProgressDialog>(
        "Progress dialog", "Wait until the mp3download terminates or press [Cancel]", 100, this,
        wxPD_CAN_ABORT | wxPD_APP_MODAL);

    const wxString command = CommandText(args);
    auto* process = new MyMp3downloadProcess(this, command, mp3Path);
    ArgumentVector argv(args);
    const long pid = wxExecute(argv.Get(), wxEXEC_ASYNC, process);
    if (pid > 0) {
        m_downloadPid = pid;
        m_downloadKillSent = false;
        wxLogMessage("Process launched.\n");
        m_downloadText = command;
    } else {
        wxLogMessage("Execution failed.\n");
        m_mp3downloadTimer.Stop();
        m_mp3downloadCancelMsg.reset();
        delete process;
    }
}

void MyFrame::StartMp3Decode()
{
    if (ProgramDirectory().empty()) {
        wxLogMessage("internal error");
        return;
    }
    const wxString wavPath = m_sourceWavPath;
    const std::vector<wxString> args = {ToolPath("lame"), "--decode", m_sourceBasePath + ".mp3", wavPath};
    wxLogMessage("mp3音源をデコードします。データ量によっては時間がかかります\n");
    m_mp3decodeTimer.Start(kPollMs);
    m_mp3decodeCancelMsg = std::make_unique<wxProgressDialog>(
        "Progress dialog", "Wait until the mp3decode terminates or press [Cancel]", 100, this,
        wxPD_CAN_ABORT | wxPD_APP_MODAL);

    const wxString command = CommandText(args);
    auto* process = new MyMp3decodeProcess(this, command, wavPath);
    ArgumentVector argv(args);
    const long pid = wxExecute(argv.Get(), wxEXEC_ASYNC, process);
    if (pid > 0) {
        m_decodePid = pid;
        m_decodeKillSent = false;
        wxLogMessage("Process launched.\n");
        m_decodeText = command;
    } else {
        wxLogMessage("Execution failed.\n");
        m_mp3decodeTimer.Stop();
        m_mp3decodeCancelMsg.reset();
        delete process;
    }
}

void MyFrame::OnMp3Timer(wxTimerEvent& event)
{
    // Pulse() lets the toolkit run pending work, which may include the next
    // tick: one poll at a time.
    static bool polling = false;
    if (polling)
        return;
    const bool download = event.GetId() == ID_MP3_DOWNLOAD_TIMER;
    std::unique_ptr<wxProgressDialog>& dialog = download ? m_mp3downloadCancelMsg : m_mp3decodeCancelMsg;
    if (!dialog)
        return;
    polling = true;
    const bool going = dialog->Pulse();
    polling = false;
    if (going)
        return;
    // Cancel was pressed.  One kill per run: the child's end follows soon,
    // and the timer goes on only until then.
    bool& killSent = download ? m_downloadKillSent : m_decodeKillSent;
    if (killSent)
        return;
    killSent = true;
    const long pid = download ? m_downloadPid : m_decodePid;
    if (pid == 0) {
        wxLogMessage("proc is not running\n");
        return;
    }
    const wxKillError result = wxProcess::Kill(static_cast<int>(pid), wxSIGKILL);
    if (result == wxKILL_OK)
        wxLogMessage("Process killed with wxSIGKILL.\n");
    else
        wxLogMessage("Failed to kill process with wxSIGKILL errorcode = %s\n", KillErrorText(result));
}

void MyFrame::Mp3DownloadTerminated(int status, const wxString& mp3Path)
{
    const wxString result = status != 0 ? "download failed." : "downloaded.";
    if (status != 0)
        RemovePartial(mp3Path);
    m_mp3downloadTimer.Stop();
    DismissProgress(m_mp3downloadCancelMsg);
    wxLogMessage("mp3download terminated ");
    wxLogMessage("error code = %s\n", result);
    m_downloadPid = 0;
    // Decoding follows at once, without a question, once the child's end
    // has been handled.
    if (status == 0)
        CallAfter([this] { StartMp3Decode(); });
}

void MyFrame::Mp3DecodeTerminated(int status, const wxString& wavPath)
{
    const wxString result = status != 0 ? "decode failed." : "decoded.";
    if (status != 0)
        RemovePartial(wavPath);
    m_mp3decodeTimer.Stop();
    DismissProgress(m_mp3decodeCancelMsg);
    wxLogMessage("mp3decode terminated ");
    wxLogMessage("error code = %s\n", result);
    m_decodePid = 0;
    // The WAV file is there now: the read flow opens it.
    if (status == 0)
        CallAfter([this, wavPath] {
            m_filePath = wavPath;
            m_fileName = wxFileName(wavPath).GetFullName();
            ReadData();
        });
}

void MyMp3downloadProcess::OnTerminate(int, int status)
{
    if (MyFrame* frame = m_frame.get())
        frame->Mp3DownloadTerminated(status, m_output);
    delete this;
}

void MyMp3decodeProcess::OnTerminate(int, int status)
{
    if (MyFrame* frame = m_frame.get())
        frame->Mp3DecodeTerminated(status, m_output);
    delete this;
}

void MyFrame::StopMp3Children()
{
    // A run that outlived the window would leave a partial file that the
    // next read takes for a whole one.
    if (m_downloadPid != 0) {
        wxProcess::Kill(static_cast<int>(m_downloadPid), wxSIGKILL);
        std::remove((m_sourceBasePath + ".mp3").fn_str());
        m_downloadPid = 0;
    }
    if (m_decodePid != 0) {
        wxProcess::Kill(static_cast<int>(m_decodePid), wxSIGKILL);
        std::remove(m_sourceWavPath.fn_str());
        m_decodePid = 0;
    }
}
