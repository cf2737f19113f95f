// The read command and the read flow: from a named file to a loaded
// recording with its first frame analysed and its parameters shown.
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <optional>

#include "analysis/CWorkMemory.h"
#include "app/MyFrame.h"
#include "app/ReadOrigin.h"
#include "canvas/gui/myCanvasPanel.h"
#include "memo/MemoFile.h"
#include "wave/CWavPara.h"
#include "wave/WavLayout.h"

namespace {

// What a read builds before anything loaded is replaced: the recording, its
// work memory and the memos read from its memo file.
struct PendingRead {
    std::unique_ptr<CWavPara> wave;
    std::unique_ptr<CWorkMemory> work;
    std::optional<memo::MemoReadResult> memos;  // not for transcripts
};

void LogUtf8(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        wxLogMessage("%s", wxString::FromUTF8(line));
}

// The steps of the read that can fail, on new objects: the memo file, the
// WAV data, the work memory and the display range.  Logs each failure; false
// leaves everything loaded as it was.
bool LoadRecording(const MyFrame& frame, PendingRead& read)
{
    const std::string wavPath(frame.m_filePath.utf8_str());
    if (frame.m_dataOrigin == 3) {
        read.wave = std::make_unique<CWavPara>();
    } else {
        read.memos = memo::ReadMemoFileFor(wavPath, frame.m_dataOrigin);
        LogUtf8(read.memos->log);
        const int32_t sectionLimit = read.memos->content.memoSectionLength;
        read.wave = sectionLimit != 0 ? std::make_unique<CWavPara>(sectionLimit) : std::make_unique<CWavPara>();
    }
    const int result = read.wave->ReadWave(wavPath);
    if (result != 0) {
        wxLogMessage("ファイルの読み込みに失敗しました。");
        if (result == 4)
            wxLogMessage("wavファイルのチャンネル数は1か2になるようにしてください。");
        else if (result == 5)
            wxLogMessage("wavファイルの量子化数は16になるようにしてください。");
        // What exactly stood in the way (no audio chunk, a compressed format,
        // a named pipe, ...).
        if (!read.wave->m_readFailure.empty())
            wxLogMessage("reason: %s", wxString::FromUTF8(read.wave->m_readFailure));
        return false;
    }

    CWavPara& wave = *read.wave;
    // Other sample sizes are converted: the analysis sees 16-bit values.
    if (const std::string converted = wavfile::DescribeConversion(wave.m_layout); !converted.empty())
        wxLogMessage("%s", wxString::FromUTF8(converted));
    if (wave.m_sampleFreq < 16000)
        wxLogMessage("too low SamplFreq to play sound.");
    wave.m_frameOffset = 0;
    wave.m_sectionStart = 0;
    wave.m_noiseParameter = 0.0005f;

    const bool low = wave.m_sampleFreq < 22050;
    const int fftSize = low ? 2048 : 4096;
    const int freqHigh = low ? 6000 : 8000;
    const double dBLow = low ? -130.0 : -160.0;
    constexpr int hop = 512;
    const int sliceCount = (wave.m_sectionLength - fftSize - 1) / hop;
    if (sliceCount < 1) {
        wxLogMessage("data length not enough.");
        return false;
    }
    read.work = std::make_unique<CWorkMemory>();
    if (read.work->Prepare(fftSize, wave.m_sectionLength, 0, hop, sliceCount) != 0) {
        wxLogMessage("記憶領域の確保に失敗しました。");
        return false;
    }
    if (wave.SetDisplayRange(0, freqHigh, dBLow, 0.0) != 0) {
        wxLogMessage("パラメータに不整合がありました。");
        return false;
    }
    return true;
}

}  // namespace

void MyFrame::OnReadCommand(wxCommandEvent&)
{
    Refresh(true);
    Update();
    if (m_busy)
        return;
    StopSound();

    wxFileDialog dialog(this, "Choose a sound file or memo file", "", "",
                        "WAV files (*.wav)|*.wav|memo files (*.lkp)|*.lkp|"
                        "memo(old) files (*.txt)|*.txt|transcript files (*.trn)|*.trn",
                        wxFD_OPEN | wxFD_CHANGE_DIR);
    dialog.SetFilterIndex(0);
    if (dialog.ShowModal() != wxID_OK) {
        wxLogMessage("wav フォーマットのファイルを選択してください。");
        return;
    }
    m_filePath = dialog.GetPath();
    // The name is taken from the path: GTK's dialog reports no file name for
    // a path that was set rather than clicked.
    m_fileName = wxFileName(m_filePath).GetFullName();
    ReadData();
}

void MyFrame::ReadData()
{
    if (m_busy || m_filePath.empty() || m_fileName.empty())
        return;

    // The file that is loaded now; it stays loaded when this read fails.
    const bool hadRecording = HasRecording();
    const wxString previousPath = hadRecording ? wxString::FromUTF8(m_wavePara->m_path) : wxString();
    const wxString previousName = hadRecording ? m_filenametext->GetValue() : wxString();
    const wxString previousBase = m_basePath;
    const int32_t previousOrigin = m_dataOrigin;
    const auto keepPrevious = [&] {
        m_filePath = previousPath;
        m_fileName = previousName;
        m_basePath = previousBase;
        m_dataOrigin = previousOrigin;
    };

    // Which kind of file was named, and where its recording is.
    const ReadOrigin origin = FindReadOrigin(std::string(m_filePath.utf8_str()));
    m_dataOrigin = origin.dataOrigin;
    m_filePath = wxString::FromUTF8(origin.wavPath);
    if (!origin.hasWavExtension)
        wxLogMessage("wavデータの拡張子が.wavではありません。");
    m_basePath = wxString::FromUTF8(origin.basePath);

    if (!PrepareAudioSource()) {
        // No recording to read (yet): the loaded one stays, under its own
        // names, so that a save still writes its memos beside it.
        keepPrevious();
        return;
    }

    wxLogMessage("%s を読み込みます。", m_filePath);
    Refresh(true);
    Update();

    // Everything that can fail is done on new objects; the loaded recording,
    // its memos and the window change only once the new ones are complete.
    PendingRead read;
    if (!LoadRecording(*this, read)) {
        keepPrevious();
        return;
    }

    // The canvases must not keep pointers into the recording and work memory
    // that go now.
    for (myCanvasPanel* canvas : {m_canvasPanelUp, m_canvasPanel, m_canvasPanelSub, m_canvasPanelSub2})
        canvas->ForgetData();
    m_wavePara = std::move(read.wave);
    m_workPara = std::move(read.work);
    m_jumptext->Clear();
    m_jumptext->AppendText(wxString::Format("%ld", static_cast<long>(m_wavePara->m_sectionLimit)));
    if (read.memos) {
        m_memoHeaderLine = wxString::FromUTF8(read.memos->content.header);
        m_memoSectionLength = read.memos->content.memoSectionLength;
        ReplaceMemoStore(std::move(read.memos->content.store));
    } else {
        // The transcript's memos replace those of the previous recording.
        m_memoSectionLength = 0;
        ReplaceMemoStore(CMemoStore());
        ReadTranscript();
    }

    CWavPara& wave = *m_wavePara;
    const int frameLength = m_workPara->m_frameLength;
    wave.m_frameOffsetMax = wave.m_sectionLength - frameLength;
    wave.m_samplesPerSliderUnit = static_cast<double>(wave.m_sectionLength - frameLength) / wave.m_sliderUnits;

    wave.LoadSection();
    AnalyseFrame();
    ShowLoadedParameters();
    LoadScript();
    m_slider->SetRange(0, wave.m_sliderUnits);
    SetSliderPosition(0);
}
