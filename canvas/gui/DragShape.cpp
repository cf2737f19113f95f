#include "canvas/gui/DragShape.h"

#include <algorithm>

#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/image.h>

namespace {

constexpr std::size_t kLabelMaxChars = 100;
// Alpha of the label's ground: the picture below shows through almost fully.
constexpr unsigned char kGroundAlpha = 10;

wxFont LabelFont()
{
    return wxFont(10, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false);
}

wxColour PriorityColour(int priority)
{
    switch (priority) {
    case 0: return wxColour(255, 0, 0);
    case 1: return wxColour(0, 255, 0);
    default: return wxColour(0, 127, 255);
    }
}

// The size the label takes in the label font.  An empty label measures as
// two blanks, so that a shape with an empty title still has an area that can
// be hit (and reached by its popup).
wxSize MeasureLabel(const wxString& label)
{
    wxBitmap work(800, 30, 32);
    wxMemoryDC dc(work);
    dc.SetFont(LabelFont());
    wxSize extent = dc.GetMultiLineTextExtent(label);
    if (extent.x <= 0 || extent.y <= 0)
        extent = dc.GetTextExtent("  ");
    extent.x = std::max(extent.x, 1);
    extent.y = std::max(extent.y, 1);
    return extent;
}

// The label in red on black, then recoloured: grey pixels (the black ground)
// become nearly transparent, every other pixel (the text, including its
// anti-aliased edge) takes the priority's colour, opaque.
wxBitmap MakeLabelPicture(const wxString& label, int priority)
{
    const wxSize size = MeasureLabel(label);
    wxBitmap picture(size.x, size.y, 24);
    {
        wxMemoryDC dc(picture);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        dc.SetBrush(*wxBLACK_BRUSH);
        dc.SetFont(LabelFont());
        dc.SetTextForeground(wxColour("RED"));
        dc.SetTextBackground(wxColour("BLACK"));
        dc.DrawText(label, 0, 0);
    }
    wxImage image = picture.ConvertToImage();
    if (!image.HasAlpha())
        image.InitAlpha();
    const wxColour colour = PriorityColour(priority);
    unsigned char* rgb = image.GetData();
    unsigned char* alpha = image.GetAlpha();
    const long pixels = static_cast<long>(image.GetWidth()) * image.GetHeight();
    for (long p = 0; p < pixels; ++p, rgb += 3) {
        if (rgb[0] == rgb[1] && rgb[1] == rgb[2]) {
            alpha[p] = kGroundAlpha;
        } else {
            rgb[0] = colour.Red();
            rgb[1] = colour.Green();
            rgb[2] = colour.Blue();
            alpha[p] = 255;
        }
    }
    return wxBitmap(image, 32);
}

}  // namespace

DragShape::DragShape(const wxString& label, int priority)
    : m_image(MakeLabelPicture(label.Left(kLabelMaxChars), priority)),
      m_label(label.Left(kLabelMaxChars)),
      m_shapePriority(priority)
{
}

DragShape::DragShape(const wxBitmap& bitmap, int priority) : m_image(bitmap), m_shapePriority(priority) {}

DragShape::~DragShape() = default;

bool DragShape::HitTest(const wxPoint& pt) const
{
    if (!m_image.IsOk())
        return false;
    const wxRect rect(m_position, m_image.GetSize());
    return rect.Contains(pt);
}

bool DragShape::Draw(wxDC& dc, bool highlight)
{
    if (!m_image.IsOk())
        return false;
    dc.DrawBitmap(m_image, m_position, true);
    if (highlight) {
        dc.SetPen(*wxWHITE_PEN);
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(wxRect(m_position, m_image.GetSize()));
    }
    return true;
}
