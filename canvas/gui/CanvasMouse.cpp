// Mouse handling: play-range selection on the frame waveform, dragging memo
// shapes on the time-frequency picture, and the right click that opens a
// popup.  The canvas changes no program state; it reports through the
// memo listener.
#include <cstdlib>

#include "canvas/gui/CanvasInternal.h"
#include "canvas/gui/MyDragImage.h"
#include "canvas/gui/myCanvasPanel.h"

using namespace canvas_detail;

namespace {

// A press becomes a drag once the pointer is more than this far away.
constexpr int kDragThreshold = 2;

bool MovedBeyondThreshold(const wxPoint& from, const wxPoint& to)
{
    return std::abs(to.x - from.x) > kDragThreshold || std::abs(to.y - from.y) > kDragThreshold;
}

}  // namespace

void myCanvasPanel::OnMouse(wxMouseEvent& event)
{
    UpdateReadout(event);
    if (!m_mouseEnabled)
        return;
    if (m_memoRole == 0) {
        HandlePlayRangeMouse(event);
        return;
    }
    if (m_displayMode < 0 || m_displayMode > 2)
        return;
    if (event.RightDown()) {
        OpenPopup(event.GetPosition());
        return;
    }
    if (m_displayMode == 2)
        HandleShapeDragMouse(event);
}

// The picture must match the window before the mouse may act on it.
bool myCanvasPanel::RefuseChangedSize()
{
    if (!PictureSizeDiffers())
        return false;
    LogLine("画面サイズが変更されています。再描画を行ってください。");
    return true;
}

void myCanvasPanel::HandlePlayRangeMouse(wxMouseEvent& event)
{
    if (m_noWaveform != 0 || m_displayMode != 0)
        return;
    const wxPoint pt = event.GetPosition();
    if (event.LeftDown()) {
        if (RefuseChangedSize())
            return;
        m_dragStart = pt;
        LogLine("再生位置の設定を開始します。");
        m_dragState = 1;
        if (m_memoListener)
            m_memoListener->StopSound();
    } else if (event.Dragging() && m_dragState != 0) {
        if (RefuseChangedSize())
            return;
        if (m_dragState == 1 && MovedBeyondThreshold(m_dragStart, pt))
            m_dragState = 2;
    } else if (event.LeftUp() && m_dragState != 0) {
        if (RefuseChangedSize())
            return;
        m_dragEnd = pt;
        LogLine("再生位置の設定を終了します。");
        const int W = GetClientSize().x;
        const int a = std::max(std::min(m_dragStart.x, m_dragEnd.x) - kInset, 0);
        const int b = std::min(std::max(m_dragStart.x, m_dragEnd.x) - kInset, W - kInset);
        // A click, or a selection that covers no column of the plot (both
        // ends beyond the same edge), resets the range to the whole waveform.
        if (std::abs(m_dragEnd.x - m_dragStart.x) <= 1 || b <= a) {
            m_playStart = 0;
            m_playLength = m_sampleCount;
            DrawWaveformPicture();
            Refresh();
            LogLine("再生幅が小さいため、再生位置の初期化と判断しました。");
        } else {
            const int64_t r = W - 2 * kInset > 0 ? m_sampleCount / (W - 2 * kInset) : 0;
            m_playStart = static_cast<int>(ClampToInt(a * r));
            m_playLength = static_cast<int>(ClampToInt((b - a) * r));
            DrawBand(a + kInset, b - a);
            Refresh();
            LogLine("再生位置を設定しました。");
        }
        if (m_memoListener)
            m_memoListener->StopSound();
        m_dragState = 0;
    } else if (event.RightDown()) {
        OpenPopup(pt);
    }
}

void myCanvasPanel::HandleShapeDragMouse(wxMouseEvent& event)
{
    const wxPoint pt = event.GetPosition();
    if (event.LeftDown()) {
        if (RefuseChangedSize())
            return;
        if (m_camvasBitmap)
            m_archbitmap = std::make_unique<wxBitmap>(
                m_camvasBitmap->GetSubBitmap(wxRect(wxPoint(0, 0), m_camvasBitmap->GetSize())));
        if (DragShape* shape = FindShape(pt)) {
            m_dragState = 1;
            m_dragStart = pt;
            m_draggedShape = shape;
        }
    } else if (event.Dragging() && m_dragState != 0) {
        if (RefuseChangedSize())
            return;
        if (m_dragState == 1) {
            if (MovedBeyondThreshold(m_dragStart, pt))
                BeginShapeDrag(pt);
        } else if (m_dragState == 2) {
            TrackShapeDrag(pt);
        }
    } else if (event.LeftUp() && m_dragState != 0) {
        if (PictureSizeDiffers()) {
            // The drop cannot be placed on a picture of another size; give
            // the pointer back and leave the shape where it was.
            CancelShapeDrag();
            RefuseChangedSize();
            return;
        }
        EndShapeDrag(pt);
    }
}

void myCanvasPanel::BeginShapeDrag(const wxPoint& pt)
{
    DragShape* shape = m_draggedShape;
    if (!OwnsShape(shape)) {
        m_draggedShape = nullptr;
        m_dragState = 0;
        return;
    }
    m_dragState = 2;
    m_dragImage.reset();
    shape->m_visible = false;
    Refresh(true);
    Update();
    const wxCursor hand(wxCURSOR_HAND);
    if (shape->m_dragKind == 2 || !shape->m_image.IsOk())
        m_dragImage = std::make_unique<MyDragImage>(this, wxString("test string."), hand);
    else
        m_dragImage = std::make_unique<MyDragImage>(this, shape->m_image, hand);
    const wxPoint hotSpot = m_dragStart - shape->m_position;
    if (!m_dragImage->BeginDrag(hotSpot, this, false)) {
        // The shape stays hidden until the memo's shapes are rebuilt.
        m_dragImage.reset();
        m_draggedShape = nullptr;
        m_dragState = 0;
        return;
    }
    m_dragImage->Move(pt);
    m_dragImage->Show();
}

void myCanvasPanel::TrackShapeDrag(const wxPoint& pt)
{
    if (!m_dragImage)
        return;
    DragShape* over = FindShape(pt);
    const bool unhighlight = m_highlightedShape && over != m_highlightedShape;
    const bool highlight = over && over != m_highlightedShape && over->m_visible;
    if (unhighlight || highlight) {
        m_dragImage->Hide();
        m_highlightedShape = highlight ? over : nullptr;
        Refresh(unhighlight);
        Update();
    }
    m_dragImage->Move(pt);
    if (unhighlight || highlight)
        m_dragImage->Show();
}

void myCanvasPanel::EndShapeDrag(const wxPoint& pt)
{
    m_dragState = 0;
    DragShape* shape = OwnsShape(m_draggedShape) ? m_draggedShape : nullptr;
    if (!shape || !m_dragImage) {
        // A press without a drag: nothing moved, nothing to save.
        CancelShapeDrag();
        return;
    }
    const wxSize client = GetClientSize();
    const wxPoint moved = shape->m_position + (pt - m_dragStart);
    if (moved.x >= 0 && moved.x < client.x && moved.y >= 0 && moved.y < client.y)
        shape->m_position = moved;
    m_dragImage->Hide();
    m_dragImage->EndDrag();
    m_dragImage.reset();
    shape->m_visible = true;
    m_highlightedShape = nullptr;
    m_draggedShape = nullptr;
    if (m_memoListener)
        m_memoListener->SaveMemoPositions();
    Refresh(true);
}

// The dragged shape (if still one of ours) shows again and no drag is left.
void myCanvasPanel::ForgetDrag()
{
    if (OwnsShape(m_draggedShape))
        m_draggedShape->m_visible = true;
    m_draggedShape = nullptr;
    m_highlightedShape = nullptr;
    m_dragState = 0;
    Refresh();
}

// Ends a drag without moving anything: the image goes, the shape shows again.
void myCanvasPanel::CancelShapeDrag()
{
    if (m_dragImage) {
        m_dragImage->Hide();
        m_dragImage->EndDrag();
        m_dragImage.reset();
    }
    ForgetDrag();
}

void myCanvasPanel::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // The pointer was taken away mid-drag: the capture is already gone, so
    // the drag image is dropped without releasing it again.
    if (m_dragImage) {
        m_dragImage->Hide();
        m_dragImage.reset();
        SetCursor(wxCursor(wxCURSOR_ARROW));
    }
    ForgetDrag();
}
