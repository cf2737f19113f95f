// The memo store: the memos of the loaded recording in three parallel lists.
//
//   m_titleSubMemos  the overview record of each memo ("▲", its priority)
//   m_termLists      the term list of each memo: the title record first, then
//                    the item records in the order they were added
//   m_paramMemos     the parameter record of each memo
//
// Invariants that every operation here keeps:
//   1. The three lists have the same length; the records at one position
//      belong to one memo and carry the same m_id.
//   2. Every term list holds at least its title (m_index 0) at position 0;
//      each new item gets m_index one more than the last record of its list,
//      so m_index rises along the list (with gaps after deletions).
//   3. m_id is unique among the memos of the store.
// The lists are public so that views and file writers can read them; change
// them only through the operations below (or Clear / AppendMemo, which
// replace the store the way a file reader does).
//
// The store knows nothing of windows: the main window keeps the shapes that
// show memos in step with the positions (moves report each step through a
// callback) and turns the results below into its log lines.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "memo/CArchMemo.h"

class CMemoStore {
public:
    using TermList = std::vector<CArchMemo>;

    std::vector<CArchMemo> m_titleSubMemos;
    std::vector<TermList> m_termLists;
    std::vector<CArchMemo> m_paramMemos;

    // The number of memos (the length of m_paramMemos).
    int Count() const { return static_cast<int>(m_paramMemos.size()); }
    bool Empty() const { return m_paramMemos.empty(); }
    // Invariant 1 on lengths: the three lists are equally long.
    bool Aligned() const;
    void Clear();

    // ---------------------------------------------------------- lookups
    // Positions of a memo, the last match when several records carry id
    // (never with unique identifiers); -1 when none.
    int TermListPosition(int32_t id) const;  // by the title record's m_id
    int OverviewPosition(int32_t id) const;
    int ParamPosition(int32_t id) const;

    // An identifier no memo of the store uses: one more than the largest in
    // use, 0 for an empty store (or, once the largest is INT32_MAX, the
    // smallest unused one from 0).
    int32_t NewMemoId() const;

    // ---------------------------------------------------------- creation
    struct NewMemo {
        std::string title;            // the title text (not empty)
        float titleX = 0, titleY = 0; // place on the main canvas as ratios
        int32_t titleFreq = 0;        // frequency at titleY
        float overviewX = 0;          // (S + f) / N
        float overviewY = 0;          // mark height / overview canvas height
        std::string paramText;        // the confirmed parameter text
        int32_t sectionStart = 0, frameOffset = 0, sectionLength = 0;
    };
    // Appends a memo with a new identifier (NewMemoId) to all three lists and
    // returns that identifier.  The overview record is "▲" with an empty
    // priority (high).
    int32_t AddMemo(const NewMemo& memo);

    enum class ItemResult {
        Added,
        NoTermList,  // no term list whose title has the identifier
        NoOverview,  // the memo's position has no overview record
    };
    struct ItemAdded {
        ItemResult result = ItemResult::NoTermList;
        int32_t index = 0;   // m_index of the new item
        int priority = 0;    // the memo's priority
    };
    // Appends an item to the memo's term list with m_index one more than the
    // list's last record.  Nothing changes unless the result is Added.
    ItemAdded AddItem(int32_t id, std::string text, float xRatio, float yRatio, int32_t freq);

    // Replaces the store's content the way a file or transcript reader does:
    // appends a complete memo at the end, with every record's m_id set to its
    // list position, the overview text "▲" and the overview and parameter
    // m_index 0.  The term records keep the m_index the caller gives them
    // (their position in the list when read from a file).  Refuses (false,
    // nothing changed) a memo without a title record.
    bool AppendMemo(CArchMemo param, CArchMemo overview, TermList terms);

    // Gives every parameter record of id the text; returns how many there
    // were.
    int SetParamText(int32_t id, const std::string& text);

    // ---------------------------------------------------------- deletion
    // Removes the records at positions 1 onward with m_index k from every
    // term list of id; returns how many went.
    int DeleteItem(int32_t id, int32_t k);
    struct MemoDeleted {
        int termLists = 0;
        int overviews = 0;
        int params = 0;
    };
    // Removes every term list, overview record and parameter record of id.
    MemoDeleted DeleteMemo(int32_t id);

    // ---------------------------------------------------------- order
    // Moves the memo at position `from` to position `to` in all three lists
    // (the others keep their order).  Positions out of range: false, nothing
    // moved.
    bool MoveMemo(int from, int to);
    // Selection sort on the overview records' m_xRatio (the place in the
    // whole recording), equal places keeping their order.  Each move is made
    // on the three lists and then reported through onMove(from, to), which
    // must make it on any list kept in step (the overview shapes) before the
    // next move starts.
    void SortByTime(const std::function<void(int from, int to)>& onMove);

    // ---------------------------------------------------------- priorities
    // Does the memo at `position` pass the priority filter?  It passes when
    // priorLimit (0 "優先度 高 以上", 1 "優先度 中 以上", 2 "全て") is at
    // least the priority of its overview record.  nullopt when the position
    // has no overview record.
    std::optional<bool> PassesPriorityFilter(int position, int priorLimit) const;

    struct Tally {
        int total = 0;
        int counts[3] = {0, 0, 0};  // high, middle, low
    };
    Tally TallyPriorities() const;
};

namespace memo {

// The positions tried, in order, when stepping from position c among n
// memos: forward (c + 1) mod n, (c + 2) mod n, ... ending with c; backward
// (c - 1) mod n, ... ending with c.  From c = -1 forward runs 0 .. n - 1 and
// backward takes 0 first, then n - 1 downward.  n values at most (none for
// n <= 0).
std::vector<int> StepCandidates(int n, int c, bool forward);

struct StepTarget {
    int position = -1;         // -1: no memo passes the filter
    bool inconsistent = false; // a candidate position had no record
};
// The first candidate from position c (StepCandidates) whose memo passes the
// priority filter.  Stops at the first candidate without a record.
StepTarget FindStepTarget(const CMemoStore& store, int c, bool forward, int priorLimit);

struct SearchResult {
    std::optional<int32_t> foundId;  // m_id of the first matching record
    bool inconsistent = false;       // a candidate position had no record
};
// Searches the memos that pass the priority filter, candidates as for
// stepping from position c.  A record matches when its text contains key
// (exact bytes), or failing that, when the text is a script reference
// ("[EslScript]=") and excerpt(text) contains key.  excerpt may be empty.
SearchResult SearchMemos(const CMemoStore& store, std::string_view key, int c, bool forward, int priorLimit,
                         const std::function<std::string(const std::string&)>& excerpt);

// The keys of the two special item kinds.
inline constexpr std::string_view kImageMemoKey = "[ImageMemo]=";
inline constexpr std::string_view kEslScriptKey = "[EslScript]=";
inline bool Contains(std::string_view text, std::string_view key) { return text.find(key) != std::string_view::npos; }

}  // namespace memo
