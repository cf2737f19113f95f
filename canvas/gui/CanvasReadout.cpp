// The pointer readout: what lies under the pointer, shown in the status bar
// of the window while the pointer is over data.  A query only: the canvas
// asks the main window where its samples lie and changes nothing.
#include <wx/frame.h>
#include <wx/statusbr.h>

#include "canvas/CursorReadout.h"
#include "canvas/gui/myCanvasPanel.h"

wxString myCanvasPanel::ReadoutAt(const wxPoint& pt) const
{
    if (!m_camvasBitmap || !m_memoListener || pt.x >= m_pictureWidth || pt.y >= m_pictureHeight)
        return {};
    const std::optional<readout::SampleScale> scale = m_memoListener->CanvasScale(this);
    if (!scale)
        return {};
    std::string text;
    if (m_displayMode == 2 && m_matrix) {
        const readout::PictureShape shape{m_matrixColumns, m_matrixRows, m_matrixHop, m_rangeLow, m_rangeHigh};
        if (const auto p = readout::PictureAt(pt.x, pt.y, m_pictureWidth, m_pictureHeight, shape, *scale))
            text = readout::FormatPicture(*p, m_matrix[static_cast<std::size_t>(p->slice) * m_matrixRows + p->bin]);
    } else if (m_displayMode == 1 && m_spectrum) {
        if (const auto p = readout::SpectrumAt(pt.x, m_pictureWidth, m_binCount, m_rangeLow, m_rangeHigh,
                                               scale->sampleRate))
            text = readout::FormatSpectrum(*p, m_spectrum[p->bin]);
    } else if (m_displayMode == 0 && m_noWaveform == 0 && m_samples) {
        if (const auto p = readout::WaveformAt(pt.x, m_pictureWidth, m_sampleCount, *scale))
            text = readout::FormatWaveform(*p, m_samples[p->index]);
    } else if (m_displayMode == 0 && m_noWaveform == 1 && m_overviewSamples) {
        if (const auto p = readout::WaveformAt(pt.x, m_pictureWidth, m_overviewCount, *scale))
            text = readout::FormatWaveform(*p, m_overviewSamples[p->index]);
    }
    return wxString::FromUTF8(text);
}

void myCanvasPanel::UpdateReadout(const wxMouseEvent& event)
{
    if (event.Leaving()) {
        HideReadout();
        return;
    }
    if (!event.Moving() && !event.Dragging() && !event.Entering())
        return;
    const wxString text = ReadoutAt(event.GetPosition());
    if (text.empty())
        HideReadout();
    else
        ShowReadout(text);
}

void myCanvasPanel::ShowReadout(const wxString& text)
{
    auto* frame = wxDynamicCast(wxGetTopLevelParent(this), wxFrame);
    wxStatusBar* status = frame ? frame->GetStatusBar() : nullptr;
    if (!status)
        return;
    // The text before the readout is kept and comes back when the pointer
    // leaves the data.  One readout at a time: a canvas next to this one
    // that missed the pointer's leaving gives its readout up first.
    if (!m_readoutShown) {
        for (wxWindow* sibling : GetParent()->GetChildren())
            if (auto* canvas = dynamic_cast<myCanvasPanel*>(sibling); canvas && canvas != this)
                canvas->HideReadout();
    } else {
        // (Setting the text of a pushed field would also replace the text
        // kept underneath.)
        status->PopStatusText(0);
    }
    status->PushStatusText(text, 0);
    m_readoutShown = true;
}

void myCanvasPanel::HideReadout()
{
    if (!m_readoutShown)
        return;
    m_readoutShown = false;
    auto* frame = wxDynamicCast(wxGetTopLevelParent(this), wxFrame);
    if (wxStatusBar* status = frame ? frame->GetStatusBar() : nullptr)
        status->PopStatusText(0);
}
