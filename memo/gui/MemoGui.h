// Helpers shared by the memo handlers of the main window (not an API).
#pragma once

#include <iterator>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <wx/log.h>
#include <wx/string.h>

#include "canvas/gui/DragShape.h"
#include "canvas/gui/myCanvasPanel.h"

namespace memo_gui {

inline wxString U8(std::string_view s) { return wxString::FromUTF8(s.data(), s.size()); }
inline std::string Utf8(const wxString& s) { return std::string(s.utf8_str()); }

inline void Log(std::string_view line) { wxLogMessage("%s", U8(line)); }
inline void Log(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        Log(line);
}

// A labelled shape of a memo record: label, priority colour, top-left
// corner, memo identifier and record index.
inline std::unique_ptr<DragShape> LabelShape(const wxString& label, int priority, wxPoint position, int memoId,
                                             int index)
{
    auto shape = std::make_unique<DragShape>(label, priority);
    shape->m_position = position;
    shape->m_memoId = memoId;
    shape->m_memoIndex = index;
    return shape;
}

// Removes the shapes of a canvas for which pred holds; returns how many.
template <typename Pred>
int RemoveShapes(myCanvasPanel& canvas, Pred pred)
{
    int removed = 0;
    for (auto it = canvas.m_shapes.begin(); it != canvas.m_shapes.end();) {
        if (pred(**it)) {
            if (canvas.m_draggedShape == it->get())
                canvas.m_draggedShape = nullptr;
            if (canvas.m_highlightedShape == it->get())
                canvas.m_highlightedShape = nullptr;
            it = canvas.m_shapes.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    return removed;
}

// Puts a new shape in the place of an old one of the same canvas.
inline void ReplaceShape(myCanvasPanel& canvas, std::unique_ptr<DragShape>& slot, std::unique_ptr<DragShape> shape)
{
    if (canvas.m_draggedShape == slot.get())
        canvas.m_draggedShape = nullptr;
    if (canvas.m_highlightedShape == slot.get())
        canvas.m_highlightedShape = nullptr;
    slot = std::move(shape);
}

// Moves the element at position `from` of a list to position `to`, the
// others keeping their order (as the memo lists move).
template <typename T>
void MoveListElement(std::list<T>& list, int from, int to)
{
    if (from == to)
        return;
    std::list<T> taken;
    taken.splice(taken.begin(), list, std::next(list.begin(), from));
    list.splice(std::next(list.begin(), to), taken);
}

}  // namespace memo_gui
