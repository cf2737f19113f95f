// The read command and the read flow: from a named file to a loaded
// recording with its first frame analysed and its parameters shown.
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "analysis/CWorkMemory.h"
#include "app/MyFrame.h"
#include "app/ReadOrigin.h"
#include "canvas/myCanvasPanel.h"
#include "wave/CWavPara.h"

namespace {

// The state a failed sizing leaves: no arrays, sizes 0, sense mode kept.
void EmptyWorkMemory(CWorkMemory& work)
{
    work.Release();
    work.m_fftSize = work.m_dataLength = work.m_frameLength = 0;
    work.m_bandSize = work.m_bandHi = work.m_bandLo = 0;
    work.m_hop = work.m_sliceCount = 0;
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

    // Which kind of file was named, and where its recording is.
    const ReadOrigin origin = FindReadOrigin(std::string(m_filePath.utf8_str()));
    m_dataOrigin = origin.dataOrigin;
    m_filePath = wxString::FromUTF8(origin.wavPath);
    if (!origin.hasWavExtension)
        wxLogMessage("wavデータの拡張子が.wavではありません。");
    m_basePath = wxString::FromUTF8(origin.basePath);

    if (!PrepareAudioSource())
        return;

    wxLogMessage("%s を読み込みます。", m_filePath);
    Refresh(true);
    Update();

    // The old recording goes for good; the canvases must not keep pointers
    // into it.
    for (myCanvasPanel* canvas : {m_canvasPanelUp, m_canvasPanel, m_canvasPanelSub, m_canvasPanelSub2})
        canvas->ForgetData();
    m_wavePara.reset();

    const std::string wavPath(m_filePath.utf8_str());
    int result = 0;
    if (m_dataOrigin == 3) {
        m_wavePara = std::make_unique<CWavPara>();
        m_jumptext->Clear();
        m_jumptext->AppendText(wxString::Format("%ld", static_cast<long>(m_wavePara->m_sectionLimit)));
        result = m_wavePara->ReadWave(wavPath);
        if (result == 0)
            ReadTranscript();
    } else {
        ReadMemoFile();
        m_wavePara = m_memoSectionLength != 0 ? std::make_unique<CWavPara>(m_memoSectionLength)
                                              : std::make_unique<CWavPara>();
        m_jumptext->Clear();
        m_jumptext->AppendText(wxString::Format("%ld", static_cast<long>(m_wavePara->m_sectionLimit)));
        result = m_wavePara->ReadWave(wavPath);
    }
    if (result != 0) {
        wxLogMessage("ファイルの読み込みに失敗しました。");
        if (result == 4)
            wxLogMessage("wavファイルのチャンネル数は1か2になるようにしてください。");
        else if (result == 5)
            wxLogMessage("wavファイルの量子化数は16になるようにしてください。");
        // What exactly stood in the way (no audio chunk, a compressed format,
        // a named pipe, ...).
        if (!m_wavePara->m_readFailure.empty())
            wxLogMessage("reason: %s", wxString::FromUTF8(m_wavePara->m_readFailure));
        return;
    }

    CWavPara& wave = *m_wavePara;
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
        EmptyWorkMemory(*m_workPara);
        return;
    }
    if (ResizeWorkMemory(fftSize, wave.m_sectionLength, 0, hop, sliceCount) != 0) {
        wxLogMessage("記憶領域の確保に失敗しました。");
        return;
    }
    if (wave.SetDisplayRange(0, freqHigh, dBLow, 0.0) != 0) {
        wxLogMessage("パラメータに不整合がありました。");
        return;
    }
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
