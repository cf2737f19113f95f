// Canvas set-up, the picture, data setters, re-rendering and the paint
// handler.  The drawing kernels are in CanvasRender.cpp, bands and marks in
// CanvasBands.cpp, mouse and popups in CanvasMouse.cpp and CanvasPopup.cpp.
#include "canvas/gui/myCanvasPanel.h"

#include <algorithm>
#include <cstdio>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>

#include "canvas/gui/CanvasInternal.h"
#include "canvas/gui/MyDragImage.h"

using namespace canvas_detail;

namespace {

// The highest popup command id.
constexpr int kLastPopupCommand = 27;

void ReportFailedCreation(const char* object)
{
    // Only prints; the program runs on, so callers must cope with the missing object themselves.
    std::fprintf(stderr, "%s: assertion failed: cannot create %s\n", __FILE__, object);
}

// A white picture of the given size (at least one pixel each way).
std::unique_ptr<wxBitmap> NewPicture(const wxSize& size)
{
    auto picture = std::make_unique<wxBitmap>(std::max(size.x, 1), std::max(size.y, 1));
    if (!picture->IsOk()) {
        ReportFailedCreation("m_camvasBitmap");
        return nullptr;
    }
    wxMemoryDC dc(*picture);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    return picture;
}

}  // namespace

myCanvasPanel::myCanvasPanel(wxWindow* parent, IProcMemoListener* listener, wxWindowID id,
                             const wxPoint& pos, const wxSize& size)
    : wxPanel(parent, id, pos, size), m_memoListener(listener)
{
    SetCursor(wxCursor(wxCURSOR_ARROW));
    Bind(wxEVT_PAINT, &myCanvasPanel::OnPaint, this);
    // One handler takes all these mouse events, so OnMouse has to tell them apart by event type.
    for (const wxEventTypeTag<wxMouseEvent>& type :
         {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP,
          wxEVT_MIDDLE_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_RIGHT_DCLICK, wxEVT_MOTION,
          wxEVT_ENTER_WINDOW, wxEVT_LEAVE_WINDOW, wxEVT_MOUSEWHEEL})
        Bind(type, &myCanvasPanel::OnMouse, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &myCanvasPanel::OnCaptureLost, this);
    Bind(wxEVT_MENU, &myCanvasPanel::OnPopupCommand, this, 0, kLastPopupCommand);
}

myCanvasPanel::~myCanvasPanel()
{
    // The drag image holds a plain pointer to this canvas and reads its snapshot and shapes, so
    // the drag must end before those members are destroyed.
    if (m_dragImage) {
        m_dragImage->Hide();
        m_dragImage->EndDrag();
        m_dragImage.reset();
    }
}

// --- picture management ---

void myCanvasPanel::CreatePicture()
{
    DropSavedPixels();
    m_camvasBitmap = NewPicture(GetClientSize());
    if (!m_camvasBitmap) {
        // Without a picture both sizes are 0, and the next OnPaint tries to create one again.
        m_pictureWidth = m_pictureHeight = 0;
        return;
    }
    m_pictureWidth = m_camvasBitmap->GetWidth();
    m_pictureHeight = m_camvasBitmap->GetHeight();
    // The guard keeps the frame's width and height above zero once the inset is taken off both
    // sides.
    if (m_pictureWidth > 2 * kInset && m_pictureHeight > 2 * kInset) {
        wxMemoryDC dc(*m_camvasBitmap);
        UseCrispLines(dc);
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.DrawRectangle(kInset, kInset, m_pictureWidth - 2 * kInset, m_pictureHeight - 2 * kInset);
    }
}

// Returns true when a new picture was made. That one is blank white, so the callers here redraw
// their content straight afterwards; with false the old pixels are still there.
bool myCanvasPanel::FitPictureToWindow()
{
    if (!PictureSizeDiffers())
        return false;
    DropSavedPixels();
    m_camvasBitmap = NewPicture(GetClientSize());
    m_pictureWidth = m_camvasBitmap ? m_camvasBitmap->GetWidth() : 0;
    m_pictureHeight = m_camvasBitmap ? m_camvasBitmap->GetHeight() : 0;
    return true;
}

bool myCanvasPanel::PictureSizeDiffers() const
{
    // A missing picture counts as different, so FitPictureToWindow also serves as first-time
    // creation. A client area with a zero side does too, because NewPicture makes that side one
    // pixel.
    if (!m_camvasBitmap)
        return true;
    return m_camvasBitmap->GetSize() != GetClientSize();
}

// Stores the picture plus its shapes as the background MyDragImage tiles from. DrawShapes leaves
// out m_draggedShape, so that pointer must be set before the call if the dragged shape is to be
// missing here.
void myCanvasPanel::TakeSnapshot()
{
    if (!m_camvasBitmap)
        return;
    // GetSubBitmap gives a bitmap of its own, so the shapes are drawn on the copy and not into the
    // picture.
    auto snapshot = std::make_unique<wxBitmap>(
        m_camvasBitmap->GetSubBitmap(wxRect(wxPoint(0, 0), m_camvasBitmap->GetSize())));
    if (!snapshot->IsOk()) {
        ReportFailedCreation("m_archbitmap");
        return;
    }
    {
        // The inner block ends the DC, which releases the bitmap before it is handed over.
        wxMemoryDC dc(*snapshot);
        DrawShapes(dc);
    }
    // The earlier snapshot is replaced only now, so it survives a failed copy.
    m_archbitmap = std::move(snapshot);
    Refresh();
    // Refresh only marks the window; Update paints it at once instead of on a later event.
    Update();
}

void myCanvasPanel::ClearShapes()
{
    // The drag is cancelled while its shape still exists, and both plain pointers are reset before
    // clear() destroys the shapes they may point to.
    CancelShapeDrag();
    m_draggedShape = nullptr;
    m_highlightedShape = nullptr;
    m_shapes.clear();
}

// Drops the pointers and counts without freeing anything, as the arrays belong to the caller. The
// picture and m_displayMode stay as they are; the null m_matrix is what makes SetPitchCurves
// refuse afterwards.
void myCanvasPanel::ForgetData()
{
    m_harmonicCurve = m_powerCurve = m_levelCurve = m_pitchCurve = nullptr;
    m_curveCount = 0;
    m_samples = nullptr;
    m_sampleCount = 0;
    m_spectrum = nullptr;
    m_binCount = 0;
    m_matrix = nullptr;
    m_matrixColumns = m_matrixRows = 0;
    m_overviewSamples = nullptr;
    m_overviewCount = 0;
    // The play range counts samples of the waveform that is no longer there.
    m_playStart = m_playLength = 0;
}

wxImage myCanvasPanel::GetPictureImage() const
{
    // With no picture the result is an invalid wxImage, which the caller can detect with IsOk().
    return m_camvasBitmap ? m_camvasBitmap->ConvertToImage() : wxImage();
}

// --- setting data ---

void myCanvasPanel::SetWaveform(const double* samples, int count, double max, double min)
{
    // The setters store pointers, not copies: the arrays must stay alive until they are replaced
    // or ForgetData is called, since a resize draws from them again.
    m_samples = samples;
    // Null samples or a negative count give 0, so the count does not promise data that is absent.
    m_sampleCount = samples ? std::max(count, 0) : 0;
    m_sampleMax = max;
    m_sampleMin = min;
    // New samples reset the play range to the whole waveform: 8000 samples give start 0 and length
    // 8000.
    m_playStart = 0;
    m_playLength = m_sampleCount;
    FitPictureToWindow();
    DrawWaveformPicture();
    m_noWaveform = 0;
    m_displayMode = 0;
    Refresh();
}

void myCanvasPanel::SetOverviewWaveform(const int16_t* samples, int count, int16_t max, int16_t min)
{
    m_overviewSamples = samples;
    m_overviewCount = samples ? std::max(count, 0) : 0;
    m_overviewMax = max;
    m_overviewMin = min;
    FitPictureToWindow();
    DrawOverviewPicture();
    m_noWaveform = 1;
    Refresh();
}

void myCanvasPanel::SetSingleSpectrum(const double* dB, int binCount, int lowBin, int highBin,
                                      double dBLow, double dBHigh)
{
    m_spectrum = dB;
    m_binCount = dB ? std::max(binCount, 0) : 0;
    // In this mode the range members hold bin numbers; SetAxes and SetSpectrogram store Hz in the
    // same two members.
    m_rangeLow = lowBin;
    m_rangeHigh = highBin;
    m_levelLow = dBLow;
    m_levelHigh = dBHigh;
    FitPictureToWindow();
    DrawSingleSpectrumPicture();
    m_displayMode = 1;
}

void myCanvasPanel::SetAxes(int sampleRate, int lowHz, int highHz)
{
    m_rate = sampleRate;
    m_rangeLow = lowHz;
    m_rangeHigh = highHz;
    FitPictureToWindow();
    DrawAxesPicture();
    Refresh();
}

void myCanvasPanel::SetSpectrogram(const double* matrix, int columns, int rows, int sampleRate,
                                   int hop, int lowHz, int highHz, double dBLow, double dBHigh)
{
    m_matrix = matrix;
    m_matrixColumns = matrix ? std::max(columns, 0) : 0;
    m_matrixRows = matrix ? std::max(rows, 0) : 0;
    m_rate = sampleRate;
    m_matrixHop = hop;
    m_rangeLow = lowHz;
    m_rangeHigh = highHz;
    m_levelLow = dBLow;
    m_levelHigh = dBHigh;
    FitPictureToWindow();
    DrawSpectrogramPicture();
    // SetPitchCurves accepts curves only in mode 2, so the spectrogram has to be set before them.
    m_displayMode = 2;
    Refresh();
}

void myCanvasPanel::SetPitchCurves(const double* pitchHz, int count, double topHz, double bottomHz,
                                   const double* level, const double* power, const double* harmonic)
{
    // The overlay belongs to a time-frequency picture.
    if (m_displayMode != 2 || !m_matrix)
        return;
    m_pitchCurve = pitchHz;
    // This is the only length stored for the four curves, so the other three are expected to match
    // pitchHz.
    m_curveCount = pitchHz ? std::max(count, 0) : 0;
    m_pitchTop = topHz;
    m_pitchBottom = bottomHz;
    m_levelCurve = level;
    m_powerCurve = power;
    m_harmonicCurve = harmonic;
    FitPictureToWindow();
    DrawPitchOverlay();
    Refresh();
}

void myCanvasPanel::SetRanges(int lowHz, int highHz, double dBLow, double dBHigh, int sampleRate)
{
    m_levelLow = dBLow;
    m_levelHigh = dBHigh;
    if (m_displayMode == 1) {
        // Hz to bins with the bin width fs / 2 / H.
        const double binWidth = m_binCount > 0 ? sampleRate * 0.5 / m_binCount : 0.0;
        // At 16000 Hz with 512 bins a bin is 15.625 Hz wide, so 1000 Hz becomes bin 64; a fraction
        // is cut off. With no bins the width is 0 and the range becomes 0 instead of dividing by
        // zero.
        m_rangeLow = binWidth > 0 ? static_cast<int>(ClampToInt(static_cast<int64_t>(lowHz / binWidth))) : 0;
        m_rangeHigh = binWidth > 0 ? static_cast<int>(ClampToInt(static_cast<int64_t>(highHz / binWidth))) : 0;
        FitPictureToWindow();
        DrawSingleSpectrumPicture();
        return;
    }
    // Outside mode 1 the limits stay in Hz, and the axes are drawn before the spectrogram, as in
    // RerenderMain.
    m_rate = sampleRate;
    m_rangeLow = lowHz;
    m_rangeHigh = highHz;
    FitPictureToWindow();
    DrawAxesPicture();
    DrawSpectrogramPicture();
    Refresh();
}

// --- re-rendering after a resize ---

void myCanvasPanel::RerenderWaveform()
{
    if (!PictureSizeDiffers())
        return;
    // The band's values are copied before the picture is replaced, because RestoreBandAfterResize
    // calls ForgetBand before it draws. Any one non-zero value proves a band, so one starting at
    // pixel 0 is still found.
    const bool hadBand = m_archImage || m_bandStart != 0 || m_bandWidth != 0 || m_bandCanvasWidth != 0;
    const int start = m_bandStart, width = m_bandWidth, canvasWidth = m_bandCanvasWidth;
    FitPictureToWindow();
    DrawWaveformPicture();
    RestoreBandAfterResize(start, width, canvasWidth, hadBand);
    Refresh();
    Update();
}

void myCanvasPanel::RerenderMain()
{
    if (!PictureSizeDiffers())
        return;
    FitPictureToWindow();
    // A single spectrum is one drawing step. The other modes are layered, and the pitch overlay
    // must come last to lie on top of the spectrogram.
    if (m_displayMode == 1) {
        DrawSingleSpectrumPicture();
    } else {
        DrawAxesPicture();
        DrawSpectrogramPicture();
        DrawPitchOverlay();
    }
    Refresh();
    Update();
}

void myCanvasPanel::RerenderOverview()
{
    if (!PictureSizeDiffers())
        return;
    // Same order as in RerenderWaveform: copy the band, replace the picture, draw, then put the
    // band back.
    const bool hadBand = m_archImage || m_bandStart != 0 || m_bandWidth != 0 || m_bandCanvasWidth != 0;
    const int start = m_bandStart, width = m_bandWidth, canvasWidth = m_bandCanvasWidth;
    FitPictureToWindow();
    DrawOverviewPicture();
    RestoreBandAfterResize(start, width, canvasWidth, hadBand);
    Refresh();
    Update();
}

void myCanvasPanel::RestoreBandAfterResize(int start, int width, int canvasWidth, bool existed)
{
    if (!existed)
        return;
    ForgetBand();
    const int newWidth = GetClientSize().x;
    // Scales the band with the window: start 100 and width 50 on 400 pixels become 150 and 75 on
    // 600. If the old width is 0 there is nothing to scale by, and the pixel values are used
    // unchanged.
    if (canvasWidth != 0 && canvasWidth != newWidth) {
        // The product is formed in 64 bits so that it cannot overflow an int. Division drops the
        // fraction: 101 at width 400 becomes 75 at 300, and 75 scaled back gives 100.
        start = static_cast<int>(static_cast<int64_t>(start) * newWidth / canvasWidth);
        width = static_cast<int>(static_cast<int64_t>(width) * newWidth / canvasWidth);
        m_bandCanvasWidth = newWidth;
    }
    DrawBand(start, width);
}

// --- shapes ---

void myCanvasPanel::AddShape(std::unique_ptr<DragShape> shape)
{
    // The canvas takes ownership. Null is ignored here, which lets the loops over m_shapes
    // dereference without a check.
    if (shape)
        m_shapes.push_back(std::move(shape));
}

// Where shapes overlap, the one added first is returned. The pointer stays owned by m_shapes and
// is invalid after ClearShapes.
DragShape* myCanvasPanel::FindShape(const wxPoint& pt)
{
    for (const auto& shape : m_shapes)
        if (shape->HitTest(pt))
            return shape.get();
    return nullptr;
}

void myCanvasPanel::DrawShapes(wxDC& dc)
{
    for (const auto& shape : m_shapes)
        if (shape->m_visible && shape.get() != m_draggedShape)
            shape->Draw(dc, shape.get() == m_highlightedShape);
}

// Compares addresses without reading through the pointer, so it can also be asked about a shape
// that may already be gone.
bool myCanvasPanel::OwnsShape(const DragShape* shape) const
{
    if (!shape)
        return false;
    return std::any_of(m_shapes.begin(), m_shapes.end(),
                       [shape](const auto& owned) { return owned.get() == shape; });
}

// --- painting ---

void myCanvasPanel::OnPaint(wxPaintEvent&)
{
    // The wxPaintDC must be created even when nothing is drawn, as it is what marks the window's
    // damaged area as painted.
    wxPaintDC dc(this);
    if (!m_camvasBitmap) {
        // Not prepared yet: show a white picture of the window's size.
        m_camvasBitmap = NewPicture(GetClientSize());
        if (!m_camvasBitmap)
            return;
        m_pictureWidth = m_camvasBitmap->GetWidth();
        m_pictureHeight = m_camvasBitmap->GetHeight();
    }
    // Shapes go over the picture at paint time and are not stored in it, so moving or hiding one
    // needs only a repaint.
    dc.DrawBitmap(*m_camvasBitmap, 0, 0, true);
    DrawShapes(dc);
}

void myCanvasPanel::OnPopupCommand(wxCommandEvent& event) { RunPopupCommand(event.GetId()); }
