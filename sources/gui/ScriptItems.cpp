// Script excerpt and image items on the main canvas.  Until the script
// sources arrive, an item shows its own text.
#include "app/MyFrame.h"
#include "canvas/DragShape.h"
#include "canvas/myCanvasPanel.h"

wxString MyFrame::ScriptExcerpt(const wxString&) const { return wxString(); }

namespace {
std::unique_ptr<DragShape> TextShape(const wxString& label, int x, int y, int memoId, int index, int priority)
{
    auto shape = std::make_unique<DragShape>(label, priority);
    shape->m_position = wxPoint(x, y);
    shape->m_memoId = memoId;
    shape->m_memoIndex = index;
    return shape;
}
}  // namespace

std::unique_ptr<DragShape> MyFrame::MakeExcerptShape(const wxString& itemText, int x, int y, int index, int priority)
{
    return TextShape(itemText, x, y, m_currentMemo, index, priority);
}

std::unique_ptr<DragShape> MyFrame::MakeImageShape(const wxString& itemText, int x, int y, int index, int priority)
{
    return TextShape(itemText, x, y, m_currentMemo, index, priority);
}

void MyFrame::ShowExcerptItem(const wxString& itemText, int x, int y, int index, int priority)
{
    m_canvasPanel->AddShape(MakeExcerptShape(itemText, x, y, index, priority));
}

void MyFrame::ShowImageItem(const wxString& itemText, int x, int y, int index, int priority)
{
    m_canvasPanel->AddShape(MakeImageShape(itemText, x, y, index, priority));
}
