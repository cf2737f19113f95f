// The image that follows the pointer while a memo shape is dragged on a
// canvas.  Its backing store is filled from the canvas's snapshot instead of
// the screen, so the shape being dragged does not show twice.
#pragma once

#include <wx/dcmemory.h>
#include <wx/generic/dragimgg.h>

class myCanvasPanel;

class MyDragImage : public wxGenericDragImage {
public:
    MyDragImage(myCanvasPanel* canvas, const wxBitmap& image, const wxCursor& cursor);
    MyDragImage(myCanvasPanel* canvas, const wxString& text, const wxCursor& cursor);

    bool UpdateBackingFromWindow(wxDC& windowDC, wxMemoryDC& destDC, const wxRect& sourceRect,
                                 const wxRect& destRect) const override;

private:
    myCanvasPanel* m_canvas;  // the canvas the drag runs in; not owned
};
