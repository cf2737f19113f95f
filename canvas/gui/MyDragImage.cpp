/*
 * Paints what lies behind a dragged shape: the canvas's snapshot first, then its shapes. Both
 * constructors keep only the canvas pointer, so the canvas must outlive the drag image.
 */
#include "canvas/gui/MyDragImage.h"

#include <wx/dcmemory.h>

#include "canvas/gui/myCanvasPanel.h"

MyDragImage::MyDragImage(myCanvasPanel* canvas, const wxBitmap& image, const wxCursor& cursor)
    : wxGenericDragImage(image, cursor), m_canvas(canvas)
{
}

MyDragImage::MyDragImage(myCanvasPanel* canvas, const wxString& text, const wxCursor& cursor)
    : wxGenericDragImage(text, cursor), m_canvas(canvas)
{
}

// Tiles the snapshot over the destination from its top-left corner, then
// draws the shapes that are not being dragged.
bool MyDragImage::UpdateBackingFromWindow(wxDC&, wxMemoryDC& destDC, const wxRect&,
                                          const wxRect& destRect) const
{
    destDC.SetClippingRegion(destRect);
    const wxBitmap* snapshot = m_canvas->m_archbitmap.get();
    // A zero width or height would give the loops below a step of 0, and they would not end.
    if (snapshot && snapshot->IsOk() && snapshot->GetWidth() > 0 && snapshot->GetHeight() > 0) {
        const int stepX = snapshot->GetWidth();
        const int stepY = snapshot->GetHeight();
        // GetBottom() is the last row inside, hence the + 1: height 100 from 0 with a 40-pixel
        // snapshot tiles at 0, 40 and 80.
        for (int y = destRect.y; y < destRect.GetBottom() + 1; y += stepY)
            for (int x = destRect.x; x < destRect.GetRight() + 1; x += stepX)
                destDC.DrawBitmap(*snapshot, x, y);
    }
    m_canvas->DrawShapes(destDC);
    destDC.DestroyClippingRegion();
    return true;
}
