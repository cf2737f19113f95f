// A labelled picture on a canvas: a memo title, item or overview mark.
#pragma once

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/object.h>
#include <wx/string.h>

class DragShape : public wxObject {
public:
    DragShape(const wxString& label, int priority);
    DragShape(const wxBitmap& bitmap, int priority);
    ~DragShape() override;

    bool HitTest(const wxPoint& pt) const;
    bool Draw(wxDC& dc, bool highlight);

    wxPoint m_position{0, 0};
    wxBitmap m_image;
    int m_dragKind = 1;
    bool m_visible = true;
    int m_memoId = 0;
    int m_memoIndex = 0;
    wxString m_label;
    int m_shapePriority = 0;
};
