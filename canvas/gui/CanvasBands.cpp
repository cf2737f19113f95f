// Bands (frame band, play range) and the play mark on the waveform canvases.
// Both keep the pixels under them, so removing them needs no redraw; they
// touch only their own columns of the picture.
#include <algorithm>
#include <cstdio>

#include "canvas/gui/CanvasInternal.h"
#include "canvas/gui/myCanvasPanel.h"

using namespace canvas_detail;

namespace {

// Grey level a band leaves on a pixel: white ground becomes light grey, dark
// lines stay.
constexpr unsigned char kBandGrey = 192;

// wxImage holds three bytes per pixel, row by row, so in an image 100 wide pixel (5, 2) starts at
// byte (2 * 100 + 5) * 3 = 615. There is no bounds check: callers clip x and y first.
unsigned char* PixelAt(wxImage& image, int x, int y)
{
    return image.GetData() + (static_cast<std::size_t>(y) * image.GetWidth() + x) * 3;
}

void SetGrey(unsigned char* p, unsigned char g) { p[0] = p[1] = p[2] = g; }

}  // namespace

// Maps a sample range to plot columns in proportion to m_sampleCount. With w = 1000 and 48000
// samples, the range 12000 to 24000 gives a = 250 and b = 500 - 250 = 250, so the band starts at
// picture column 252.
void myCanvasPanel::ShowBand(int firstSample, int endSample)
{
    if (m_sampleCount <= 0)
        return;
    // Being 64-bit, w keeps the products below from overflowing int on long recordings.
    const int64_t w = GetClientSize().x - 2 * kInset;
    const int a = static_cast<int>(ClampToInt(firstSample * w / m_sampleCount));
    const int b = static_cast<int>(ClampToInt(endSample * w / m_sampleCount - a));
    // A range shorter than one column still gets a band one pixel wide.
    DrawBand(a + kInset, b <= 0 ? 1 : b);
    Refresh();
    // Repaints at once instead of waiting for the next paint event.
    Update();
}

// Same mapping as ShowBand, but measured against m_overviewCount, the length of the overview's
// samples.
void myCanvasPanel::ShowOverviewBand(int firstSample, int endSample)
{
    if (m_overviewCount <= 0)
        return;
    const int64_t w = GetClientSize().x - 2 * kInset;
    const int a = static_cast<int>(ClampToInt(firstSample * w / m_overviewCount));
    const int b = static_cast<int>(ClampToInt(endSample * w / m_overviewCount - a));
    DrawBand(a + kInset, b <= 0 ? 1 : b);
    Refresh();
    Update();
}

// Takes x in picture columns, inset included. A band that does not fit entirely in both the window
// and the picture is refused, not clipped, and the band already shown then stays.
void myCanvasPanel::DrawBand(int x, int width)
{
    const int clientWidth = GetClientSize().x;
    if (clientWidth < static_cast<int64_t>(x) + width)
        return;
    if (!m_camvasBitmap || x < 0 || width <= 0)
        return;
    wxImage image = m_camvasBitmap->ConvertToImage();
    if (static_cast<int64_t>(x) + width > image.GetWidth())
        return;
    // The old band goes first: where the two overlap, its grey would otherwise be saved as if it
    // were picture content and come back when the new band is removed.
    if (m_archImage) {
        RestoreBandPixels(image);
        m_archImage.reset();
    }
    const int height = image.GetHeight();
    auto saved = std::make_unique<wxImage>(width, height, false);
    if (!saved->IsOk()) {
        std::fprintf(stderr, "%s: assertion failed: cannot create m_archImage\n", __FILE__);
        return;
    }
    for (int y = 0; y < height; ++y)
        for (int c = 0; c < width; ++c) {
            // Saving must precede darkening. One channel is kept per pixel, which relies on a grey
            // picture. The minimum turns white 255 into 192 and leaves black 0 alone.
            unsigned char* p = PixelAt(image, x + c, y);
            SetGrey(PixelAt(*saved, c, y), p[0]);
            SetGrey(p, std::min(p[0], kBandGrey));
        }
    m_archImage = std::move(saved);
    m_bandCanvasWidth = clientWidth;
    m_bandStart = x;
    m_bandWidth = width;
    *m_camvasBitmap = wxBitmap(image);
}

// Changes only the image passed in; the caller must turn it back into the bitmap. Rows and columns
// are clipped to what both images contain, and without a saved band nothing happens.
void myCanvasPanel::RestoreBandPixels(wxImage& image) const
{
    if (!m_archImage || !m_archImage->IsOk())
        return;
    const int height = std::min(image.GetHeight(), m_archImage->GetHeight());
    const int first = std::max(m_bandStart, 0);
    const int last = std::min(m_bandStart + m_archImage->GetWidth(), image.GetWidth());
    for (int y = 0; y < height; ++y)
        for (int x = first; x < last; ++x)
            SetGrey(PixelAt(image, x, y), PixelAt(*m_archImage, x - m_bandStart, y)[0]);
}

void myCanvasPanel::ClearBand()
{
    if (m_archImage && m_camvasBitmap) {
        wxImage image = m_camvasBitmap->ConvertToImage();
        RestoreBandPixels(image);
        *m_camvasBitmap = wxBitmap(image);
    }
    ForgetBand();
}

// Drops the saved pixels without putting them back, so a band still in the bitmap can no longer be
// removed.
void myCanvasPanel::ForgetBand()
{
    m_archImage.reset();
    m_bandCanvasWidth = m_bandStart = m_bandWidth = 0;
}

void myCanvasPanel::ShowMark(int sample)
{
    if (m_sampleCount <= 0)
        return;
    const int64_t w = GetClientSize().x - 2 * kInset;
    // Sample 24000 of 48000 with w = 1000 lands on column 500 + 2 = 502.
    DrawMark(static_cast<int>(ClampToInt(w * sample / m_sampleCount + kInset)));
    Refresh();
}

void myCanvasPanel::DrawMark(int x)
{
    const int clientWidth = GetClientSize().x;
    if (clientWidth < static_cast<int64_t>(x) + 1)
        return;
    if (!m_camvasBitmap || x < 0)
        return;
    wxImage image = m_camvasBitmap->ConvertToImage();
    if (x >= image.GetWidth())
        return;
    // Must run before the new column is saved: if the mark stays on the same column, its own black
    // line would be saved as the background. It also needs the old buffer, which may be replaced
    // just below.
    RestoreMarkPixels(image);
    const int height = image.GetHeight();
    // The one-column buffer is reused from mark to mark while the picture height stays the same.
    if (!m_lineArchImage || m_lineArchImage->GetHeight() != height) {
        m_lineArchImage = std::make_unique<wxImage>(1, height, false);
        if (!m_lineArchImage->IsOk()) {
            std::fprintf(stderr, "%s: assertion failed: cannot create m_lineArchImage\n", __FILE__);
            m_lineArchImage.reset();
            return;
        }
    }
    for (int y = 0; y < height; ++y) {
        unsigned char* p = PixelAt(image, x, y);
        unsigned char* s = PixelAt(*m_lineArchImage, 0, y);
        s[0] = p[0];
        s[1] = p[1];
        s[2] = p[2];
        SetGrey(p, 0);
    }
    // A width above zero is what tells RestoreMarkPixels and RemoveMark that the buffer holds a
    // drawn mark.
    m_markX = x;
    m_markWidth = 1;
    m_markCanvasWidth = clientWidth;
    *m_camvasBitmap = wxBitmap(image);
}

void myCanvasPanel::RestoreMarkPixels(wxImage& image) const
{
    if (!m_lineArchImage || m_markWidth <= 0 || m_markX < 0 || m_markX >= image.GetWidth())
        return;
    const int height = std::min(image.GetHeight(), m_lineArchImage->GetHeight());
    for (int y = 0; y < height; ++y) {
        const unsigned char* s = PixelAt(*m_lineArchImage, 0, y);
        unsigned char* p = PixelAt(image, m_markX, y);
        p[0] = s[0];
        p[1] = s[1];
        p[2] = s[2];
    }
}

void myCanvasPanel::RemoveMark()
{
    if (m_lineArchImage && m_markWidth > 0 && m_camvasBitmap) {
        wxImage image = m_camvasBitmap->ConvertToImage();
        RestoreMarkPixels(image);
        *m_camvasBitmap = wxBitmap(image);
    }
    m_lineArchImage.reset();
    m_markCanvasWidth = m_markX = m_markWidth = 0;
}

// For use when the picture is about to be redrawn, as DrawWaveformPicture and DrawOverviewPicture
// do: pixels saved from the old content would otherwise be painted into the new one later. The
// bitmap itself is not touched.
void myCanvasPanel::DropSavedPixels()
{
    ForgetBand();
    m_lineArchImage.reset();
    m_markCanvasWidth = m_markX = m_markWidth = 0;
}
