// Script excerpt and image items on the main canvas: the shape that shows an
// "[EslScript]=" item (its stretch of the script, or a row of "-" while the
// script is hidden) or an "[ImageMemo]=" item (the image beside the
// recording), or the text that tells the user what is wrong with the item.
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>

#include "app/MyFrame.h"
#include "canvas/gui/DragShape.h"
#include "canvas/gui/myCanvasPanel.h"
#include "sources/ScriptExcerpt.h"

namespace {

// Turns the text of an excerpt or image item into a shape for the canvas. The Show methods call
// the matching Make method and pass its result to the canvas panel. A Make method returns null,
// after a log line, when it finds no item of its kind in the text; an item that is there but
// unusable becomes a text shape with a message instead. Both kinds end in PlaceShape, which stamps
// the position, the memo id and the item's index within the memo.
std::unique_ptr<DragShape> PlaceShape(std::unique_ptr<DragShape> shape, int x, int y, int memoId, int index)
{
    shape->m_position = wxPoint(x, y);
    shape->m_memoId = memoId;
    shape->m_memoIndex = index;
    return shape;
}

std::unique_ptr<DragShape> TextShape(const wxString& label, int x, int y, int memoId, int index, int priority)
{
    return PlaceShape(std::make_unique<DragShape>(label, priority), x, y, memoId, index);
}

std::string Utf8(const wxString& text) { return std::string(text.utf8_str()); }

}  // namespace

wxString MyFrame::ScriptExcerpt(const wxString& itemText) const
{
    // The parse gets the number of lines because the index it yields is used below with no further
    // check.
    const auto ref = ParseExcerptItem(Utf8(itemText), m_scriptLines.size());
    if (!ref)
        return wxString();
    const wxString& line = m_scriptLines[ref->line];
    // The line ending is kept out of the range: "abc\r\n" has length 5 and lineEnd 2, so the
    // excerpt is cut from 3 characters.
    const std::size_t lineEnd = line.EndsWith("\r\n") ? 2 : line.EndsWith("\n") ? 1 : 0;
    const ExcerptSpan span = ExcerptRange(*ref, line.length() - lineEnd);
    return span.count == 0 ? wxString() : line.Mid(span.start, span.count);
}

std::unique_ptr<DragShape> MyFrame::MakeExcerptShape(const wxString& itemText, int x, int y, int index, int priority)
{
    const std::string text = Utf8(itemText);
    if (text.find(kExcerptKey) == std::string::npos) {
        wxLogMessage("[EslScript]= not found");
        return nullptr;
    }
    wxString label;
    // ScriptExcerpt gives an empty string both for a bad reference and for an empty span, so the
    // reference is parsed here first to tell the two apart.
    if (!ParseExcerptItem(text, m_scriptLines.size())) {
        label = "bad param. will you edit this ?";
    } else {
        wxString excerpt = ScriptExcerpt(itemText);
        if (excerpt.empty())
            excerpt += "empty string, something worng";
        label = m_nonDispScript->GetValue() ? wxString('-', excerpt.length()) : excerpt;
    }
    return TextShape(label, x, y, m_currentMemo, index, priority);
}

std::unique_ptr<DragShape> MyFrame::MakeImageShape(const wxString& itemText, int x, int y, int index, int priority)
{
    const std::optional<std::string> name = ImageItemName(Utf8(itemText));
    if (!name) {
        wxLogMessage("[ImageMemo]= not found");
        return nullptr;
    }
    wxImage image;
    if (ImageNameStaysBeside(*name)) {
        // The name is appended to the base path, not placed in a folder: base "/rec/talk" and name
        // "a.png" give "/rec/talk-a.png".
        const wxString path = m_basePath + "-" + wxString::FromUTF8(name->c_str());
        // A missing or unreadable file is told on the canvas, not in the log.
        wxLogNull quiet;
        if (wxFileName::FileExists(path))
            image.LoadFile(path, wxBITMAP_TYPE_ANY);
    } else {
        wxLogMessage("image name leaves the recording's folder: %s", wxString::FromUTF8(name->c_str()));
    }
    // A refused name, a missing file and a failed load all leave the image invalid and share this
    // message.
    if (!image.IsOk())
        return TextShape("image file not found. will you edit this ?", x, y, m_currentMemo, index, priority);
    if (!ImageSizeFits(image.GetWidth(), image.GetHeight()))
        return TextShape("image size not good. will you edit this ?", x, y, m_currentMemo, index, priority);
    auto shape = std::make_unique<DragShape>(wxBitmap(image), priority);
    shape->m_label = itemText;
    return PlaceShape(std::move(shape), x, y, m_currentMemo, index);
}

void MyFrame::ShowExcerptItem(const wxString& itemText, int x, int y, int index, int priority)
{
    m_canvasPanel->AddShape(MakeExcerptShape(itemText, x, y, index, priority));
}

void MyFrame::ShowImageItem(const wxString& itemText, int x, int y, int index, int priority)
{
    m_canvasPanel->AddShape(MakeImageShape(itemText, x, y, index, priority));
}
