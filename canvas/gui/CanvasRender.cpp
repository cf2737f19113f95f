// Drawing kernels of the canvas: waveforms, the single spectrum, the frame
// and frequency axis, the grey-level time-frequency picture and the pitch
// overlay.  Each draws into the off-screen picture only; null data or a
// picture too small for a plot area draw no content.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include <wx/dcmemory.h>

#include "analysis/ParallelFor.h"
#include "canvas/gui/CanvasInternal.h"
#include "canvas/SpectrogramPicture.h"
#include "canvas/gui/myCanvasPanel.h"

using namespace canvas_detail;

namespace {

// Plot area of a W x H picture: (2, 2) with width W - 4 and height H - 4.
struct PlotArea {
    int x0 = kInset, y0 = kInset, w = 0, h = 0;
    bool Empty() const { return w <= 0 || h <= 0; }
};

PlotArea AreaOf(int pictureWidth, int pictureHeight)
{
    PlotArea area;
    area.w = pictureWidth - 2 * kInset;
    area.h = pictureHeight - 2 * kInset;
    return area;
}

// Whitens the whole picture for a fresh drawing and returns its plot area.
PlotArea ClearPicture(wxDC& dc, int pictureWidth, int pictureHeight)
{
    UseCrispLines(dc);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    return AreaOf(pictureWidth, pictureHeight);
}

wxFont LabelFont()
{
    return wxFont(8, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false);
}

void OutlinePlot(wxDC& dc, const PlotArea& area)
{
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(area.x0, area.y0, area.w, area.h);
}

// A vertical stroke between two rows, or a single point when they coincide.
void Stroke(wxDC& dc, int x, int y1, int y2)
{
    if (y1 == y2)
        dc.DrawPoint(x, y1);
    else
        dc.DrawLine(x, y1, x, y2);
}

// The waveform of count samples over the plot area.  Below 4 samples per
// pixel the samples are joined by lines; otherwise every group of g samples
// becomes one vertical stroke from its smallest to its largest value, drawn
// when the next group starts (the last group is not drawn).
template <class Sample>
void DrawSamples(wxDC& dc, const PlotArea& area, const Sample* x, int count, double max, double min,
                 bool pointWhenFlat)
{
    if (!x || count <= 0 || area.Empty())
        return;
    const double s = static_cast<double>(count) / area.w;  // samples per pixel
    const double v = (max - min) / area.h;                   // units per pixel
    // A flat scale (max = min) puts every sample on the middle row.
    auto y = [&](double q) { return v != 0.0 ? area.y0 + area.h - (q - min) / v : area.y0 + area.h / 2.0; };
    dc.SetPen(*wxBLACK_PEN);
    const int g = count / area.w;
    if (g < 4) {
        for (int i = 0; i + 1 < count; ++i)
            dc.DrawLine(ToPixel(i / s + area.x0), ToPixel(y(x[i])), ToPixel((i + 1) / s + area.x0),
                        ToPixel(y(x[i + 1])));
        return;
    }
    double smallest = x[0], largest = x[0];
    for (int i = 1; i < count; ++i) {
        const double q = x[i];
        if (i % g == 0) {
            const int px = ToPixel((i - g / 2) / s + area.x0);
            const int yLow = ToPixel(y(smallest)), yHigh = ToPixel(y(largest));
            if (pointWhenFlat)
                Stroke(dc, px, yLow, yHigh);
            else
                dc.DrawLine(px, yLow, px, yHigh);
            smallest = largest = q;
        } else {
            smallest = std::min(smallest, q);
            largest = std::max(largest, q);
        }
    }
}

// Ticks of a frequency axis: calls tick(y, major) for every multiple of the
// step in [lo, top) and then, as major ticks, for every multiple of 5000
// there; y = H - (f - lo)(H - 4)/(top - lo) - 2.  Ticks that fall on the row
// of the previous one are skipped (drawing them again would change nothing).
template <class Tick>
void ForEachFrequencyTick(int lo, int top, int pictureHeight, Tick tick)
{
    if (top - static_cast<int64_t>(lo) <= 0 || lo < 0)
        return;
    const int64_t span = static_cast<int64_t>(top) - lo;
    const int step = span < 1000 ? 100 : 1000;
    for (const auto& [every, major] : {std::pair{step, false}, std::pair{5000, true}}) {
        int lastY = INT32_MIN;
        for (int64_t f = (lo + static_cast<int64_t>(every) - 1) / every * every; f < top; f += every) {
            const int y = static_cast<int>(pictureHeight - (f - lo) * (pictureHeight - 4) / span - 2);
            if (y == lastY)
                continue;
            lastY = y;
            tick(y, major);
        }
    }
}

bool PitchContinues(double p1, double p2)
{
    if (!(p1 >= 5.0 && p2 >= 5.0))
        return false;
    const double lower = std::min(p1, p2);
    return p1 / lower < 1.7 && p2 / lower < 1.7;
}

}  // namespace

void myCanvasPanel::DrawWaveformPicture()
{
    DropSavedPixels();
    m_pitchCurve = nullptr;
    if (!m_camvasBitmap)
        return;
    wxMemoryDC dc(*m_camvasBitmap);
    const PlotArea area = ClearPicture(dc, m_pictureWidth, m_pictureHeight);
    if (area.Empty())
        return;
    OutlinePlot(dc, area);
    DrawSamples(dc, area, m_samples, m_sampleCount, m_sampleMax, m_sampleMin, true);
}

void myCanvasPanel::DrawOverviewPicture()
{
    DropSavedPixels();
    if (!m_camvasBitmap)
        return;
    const PlotArea area = AreaOf(m_pictureWidth, m_pictureHeight);
    if (area.Empty())
        return;
    wxMemoryDC dc(*m_camvasBitmap);
    UseCrispLines(dc);
    OutlinePlot(dc, area);
    DrawSamples(dc, area, m_overviewSamples, m_overviewCount, m_overviewMax, m_overviewMin, false);
}

void myCanvasPanel::DrawSingleSpectrumPicture()
{
    m_pitchCurve = nullptr;
    if (!m_camvasBitmap)
        return;
    if (AreaOf(m_pictureWidth, m_pictureHeight).Empty())
        return;
    {
        wxMemoryDC dc(*m_camvasBitmap);
        // The margin around the plot area is whitened too: the grey-level
        // picture reaches its bottom row (H - 2), and spectrum lines below
        // the level range end there; neither may stay behind.
        const PlotArea area = ClearPicture(dc, m_pictureWidth, m_pictureHeight);
        OutlinePlot(dc, area);
        const int lo = m_rangeLow, hi = m_rangeHigh;
        const double r = (static_cast<double>(hi) - lo) / area.w;  // bins per pixel
        if (m_spectrum && m_binCount > 0 && r > 0.0) {
            const double g = (m_levelHigh - m_levelLow) / area.h;  // dB per pixel
            auto x = [&](int i) { return i / r + area.x0 - lo / r; };
            auto y = [&](double v) { return area.h - (v - m_levelLow) / g + area.y0 + 2; };
            dc.SetPen(*wxBLACK_PEN);
            for (int i = std::max(lo, 0); i <= hi - 2 && i + 1 < m_binCount; ++i)
                dc.DrawLine(ToPixel(x(i)), ToPixel(y(m_spectrum[i])), ToPixel(x(i + 1)),
                            ToPixel(y(m_spectrum[i + 1])));
        }
    }
    Refresh();
}

void myCanvasPanel::DrawAxesPicture()
{
    if (!m_camvasBitmap)
        return;
    wxMemoryDC dc(*m_camvasBitmap);
    const PlotArea area = ClearPicture(dc, m_pictureWidth, m_pictureHeight);
    if (area.Empty())
        return;
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawRectangle(area.x0, area.y0, area.w, area.h);
    dc.SetPen(wxPen(wxColour("white"), 1));
    if (!(m_rangeLow < m_rangeHigh))
        return;
    const int W = m_pictureWidth, H = m_pictureHeight;
    const int lo = std::max(m_rangeLow, 0);
    dc.DrawLine(2, H - 2, 2, 2);
    dc.DrawLine(W - 2, H - 2, 2, H - 2);
    if (m_rate <= 0)
        return;
    const int top = std::min(m_rate / 2, m_rangeHigh);
    ForEachFrequencyTick(lo, top, H, [&](int y, bool major) { dc.DrawLine(2, y, major ? 8 : 6, y); });
}

// The grey-level picture (computed by RenderGreyPicture, as the command
// line computes it) goes into the picture as one block: an image of the
// grey columns only, converted once and copied in place.  (Reading the
// whole picture back into an image first would double the conversions
// for the same pixels.)
void myCanvasPanel::DrawSpectrogramPicture()
{
    if (!m_camvasBitmap)
        return;
    const PlotArea area = AreaOf(m_pictureWidth, m_pictureHeight);
    if (area.Empty())
        return;
    SpectrogramView view;
    view.matrix = m_matrix;
    view.columns = m_matrixColumns;
    view.rows = m_matrixRows;
    view.sampleRate = m_rate;
    view.hop = m_matrixHop;
    view.lowHz = m_rangeLow;
    view.highHz = m_rangeHigh;
    view.dBLow = m_levelLow;
    view.dBHigh = m_levelHigh;
    GreyPicture picture;
    if (!RenderGreyPicture(view, area.w, area.h, picture, AllCores()))
        return;

    // Only the part that lies inside the picture (the plot area always
    // does; the check guards the arithmetic).
    const int left = area.x0 + picture.margin, top = area.y0 + 1;
    const int width = std::min(picture.width, m_camvasBitmap->GetWidth() - left);
    const int height = std::min(picture.height, m_camvasBitmap->GetHeight() - top);
    if (left < 0 || top < 0 || width <= 0 || height <= 0)
        return;
    wxImage image(width, height, false);
    unsigned char* pixels = image.GetData();
    for (int r = 0; r < height; ++r) {
        const std::uint8_t* row = picture.grey.data() + static_cast<std::size_t>(r) * picture.width;
        unsigned char* out = pixels + static_cast<std::size_t>(r) * width * 3;
        for (int i = 0; i < width; ++i)
            out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = row[i];
    }
    {
        wxMemoryDC blit(*m_camvasBitmap);
        blit.DrawBitmap(wxBitmap(image), left, top, false);
    }

    wxMemoryDC dc(*m_camvasBitmap);
    UseCrispLines(dc);
    dc.SetFont(LabelFont());
    dc.SetTextForeground(wxColour("WHITE"));
    dc.DrawText(wxString::Format("%ldHz", static_cast<long>(picture.highHz)), area.x0 + 5, area.y0);
    dc.DrawText(wxString::Format("%ldHz", static_cast<long>(picture.lowHz)), area.x0 + 5,
                area.h - area.y0 - 10);
}

void myCanvasPanel::DrawPitchOverlay()
{
    if (!m_pitchCurve || !m_camvasBitmap)
        return;
    const PlotArea area = AreaOf(m_pictureWidth, m_pictureHeight);
    if (area.Empty())
        return;
    const int W = m_pictureWidth, H = m_pictureHeight;
    wxMemoryDC dc(*m_camvasBitmap);
    UseCrispLines(dc);

    const int cols = SpectrogramColumns(m_matrixColumns, m_matrixHop, m_matrixRows, area.w);
    const int n = m_curveCount;
    const wxPen powerPen(wxColour("MIDNIGHT BLUE"), 1);
    const wxPen harmonicPen(wxColour("DARK GREEN"), 3);
    const wxPen levelPen(wxColour("SPRING GREEN"), 3);
    const wxPen pitchPen(wxColour("CORAL"), 3);
    if (cols > 0 && n > 0) {
        const int margin = (area.w - cols) / 2;
        const double o = static_cast<double>(n) / cols;  // slices per column
        auto x = [&](double k) { return ToPixel(margin + area.x0 + k / o); };
        const double hzPerRow = (m_pitchTop - m_pitchBottom) / area.h;
        auto yPitch = [&](double p) { return ToPixel(area.y0 + area.h - (p - m_pitchBottom) / hzPerRow); };
        auto yCurve = [&](double v) { return ToPixel(area.y0 + area.h * (1.0 - v)); };
        const int g = n / cols;
        if (g < 4) {
            for (int k = 0; k + 1 < n; ++k) {
                const int xa = x(k), xb = x(k + 1);
                if (m_powerCurve) {
                    dc.SetPen(powerPen);
                    dc.DrawLine(xa, yCurve(m_powerCurve[k]), xb, yCurve(m_powerCurve[k + 1]));
                }
                const double p1 = m_pitchCurve[k], p2 = m_pitchCurve[k + 1];
                if (!PitchContinues(p1, p2))
                    continue;
                if (m_harmonicCurve) {
                    dc.SetPen(harmonicPen);
                    dc.DrawLine(xa, yCurve(m_harmonicCurve[k]), xb, yCurve(m_harmonicCurve[k + 1]));
                }
                if (m_levelCurve) {
                    dc.SetPen(levelPen);
                    dc.DrawLine(xa, yCurve(m_levelCurve[k]), xb, yCurve(m_levelCurve[k + 1]));
                }
                dc.SetPen(pitchPen);
                dc.DrawLine(xa, yPitch(p1), xb, yPitch(p2));
            }
        } else {
            // One stroke per curve for every complete group of g slices, at
            // the group's centre.
            auto range = [&](const double* curve, int first) {
                const auto [lo, hi] = std::minmax_element(curve + first, curve + first + g);
                return std::pair{*lo, *hi};
            };
            for (int first = 0; first + g <= n; first += g) {
                const int px = x(first + g - g / 2);
                if (m_powerCurve) {
                    const auto [lo, hi] = range(m_powerCurve, first);
                    dc.SetPen(powerPen);
                    Stroke(dc, px, yCurve(lo), yCurve(hi));
                }
                const auto [pLow, pHigh] = range(m_pitchCurve, first);
                if (!PitchContinues(pLow, pHigh))
                    continue;
                if (m_harmonicCurve) {
                    const auto [lo, hi] = range(m_harmonicCurve, first);
                    dc.SetPen(harmonicPen);
                    Stroke(dc, px, yCurve(lo), yCurve(hi));
                }
                if (m_levelCurve) {
                    const auto [lo, hi] = range(m_levelCurve, first);
                    dc.SetPen(levelPen);
                    Stroke(dc, px, yCurve(lo), yCurve(hi));
                }
                dc.SetPen(pitchPen);
                Stroke(dc, px, yPitch(pLow), yPitch(pHigh));
            }
        }
    }

    dc.SetFont(LabelFont());
    dc.SetTextForeground(wxColour("CORAL"));
    dc.DrawText(wxString::Format("%3.0lfHz", m_pitchTop), W - 36, 2);
    dc.DrawText("- Pitch", W - 41, 17);
    dc.DrawText(wxString::Format("%3.0lfHz", m_pitchBottom), W - 36, H - 16);
    if (m_levelCurve) {
        dc.SetTextForeground(wxColour("SPRING GREEN"));
        dc.DrawText("- Power", W - 41, 27);
        dc.DrawText(" on Pitch", W - 46, 37);
    }
    if (m_harmonicCurve) {
        dc.SetTextForeground(wxColour("DARK GREEN"));
        dc.DrawText("- Power", W - 41, 47);
        dc.DrawText(" on Harmonics", W - 71, 57);
    }
    if (m_powerCurve) {
        dc.SetTextForeground(wxColour("MIDNIGHT BLUE"));
        dc.DrawText("- Power", W - 41, 67);
    }

    const int bottom = ToPixel(m_pitchBottom), top = ToPixel(m_pitchTop);
    if (bottom < top) {
        dc.SetPen(wxPen(wxColour("CORAL"), 1));
        ForEachFrequencyTick(std::max(bottom, 0), std::min(m_rate / 2, top), H,
                             [&](int y, bool major) { dc.DrawLine(W - 2, y, W - (major ? 8 : 6), y); });
    }
}
