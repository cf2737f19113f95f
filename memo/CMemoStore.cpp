/*
 * Keeps memos in three parallel vectors where one position stands for one memo, and serves two
 * kinds of access: by m_id for adding items, editing and deleting, and by position for moving,
 * sorting, stepping and searching. Additions append to all three vectors and deletions filter each
 * of them by m_id, so the positions stay in step. Moves and the sort go through one rotation
 * applied to each vector. Stepping and searching share a single candidate order and priority
 * filter, and report a position without a record instead of reading past a vector's end.
 */
#include "memo/CMemoStore.h"

#include <algorithm>
#include <limits>
#include <set>

namespace {

// Moves v[from] to position `to`, keeping the order of the others.
template <typename T>
void MoveElement(std::vector<T>& v, int from, int to)
{
    // Rotating just the span between the two positions shifts the elements there by one. In {A, B,
    // C, D}, moving 0 to 2 gives {B, C, A, D} and moving 3 to 1 gives {A, D, B, C}. Equal
    // positions change nothing.
    if (from < to)
        std::rotate(v.begin() + from, v.begin() + from + 1, v.begin() + to + 1);
    else if (from > to)
        std::rotate(v.begin() + to, v.begin() + from, v.begin() + from + 1);
}

// The predicate takes an index, not an element, so one backward scan serves both the record
// vectors and the vector of term lists.
template <typename Pred>
int LastPosition(int size, Pred pred)
{
    for (int i = size - 1; i >= 0; --i)
        if (pred(i))
            return i;
    return -1;
}

}  // namespace

// Compares lengths only, not the identifiers at each position. MoveMemo and SortByTime rely on it
// because they use one index for all three lists.
bool CMemoStore::Aligned() const
{
    return m_titleSubMemos.size() == m_paramMemos.size() && m_termLists.size() == m_paramMemos.size();
}

void CMemoStore::Clear()
{
    m_titleSubMemos.clear();
    m_termLists.clear();
    m_paramMemos.clear();
}

int CMemoStore::TermListPosition(int32_t id) const
{
    // The empty test must come first, since front() on an empty vector is undefined.
    return LastPosition(static_cast<int>(m_termLists.size()),
                        [&](int i) { return !m_termLists[i].empty() && m_termLists[i].front().m_id == id; });
}

int CMemoStore::OverviewPosition(int32_t id) const
{
    return LastPosition(static_cast<int>(m_titleSubMemos.size()), [&](int i) { return m_titleSubMemos[i].m_id == id; });
}

int CMemoStore::ParamPosition(int32_t id) const
{
    return LastPosition(static_cast<int>(m_paramMemos.size()), [&](int i) { return m_paramMemos[i].m_id == id; });
}

int32_t CMemoStore::NewMemoId() const
{
    // Every identifier any record of the store carries counts as in use.
    int32_t largest = -1;
    // Starting from -1 makes an empty store yield 0 and keeps negative identifiers from affecting
    // the result.
    auto consider = [&largest](const CArchMemo& r) { largest = std::max(largest, r.m_id); };
    std::for_each(m_titleSubMemos.begin(), m_titleSubMemos.end(), consider);
    std::for_each(m_paramMemos.begin(), m_paramMemos.end(), consider);
    for (const TermList& list : m_termLists)
        std::for_each(list.begin(), list.end(), consider);
    // Adding 1 to the largest int32_t would overflow, so that case falls through to a search for a
    // gap.
    if (largest < std::numeric_limits<int32_t>::max())
        return largest + 1;
    std::set<int32_t> used;
    for (const CArchMemo& r : m_paramMemos)
        used.insert(r.m_id);
    for (const CArchMemo& r : m_titleSubMemos)
        used.insert(r.m_id);
    for (const TermList& list : m_termLists)
        for (const CArchMemo& r : list)
            used.insert(r.m_id);
    // With 0, 1 and the int32_t maximum in use, this stops at 2.
    int32_t id = 0;
    while (used.count(id))
        ++id;
    return id;
}

int32_t CMemoStore::AddMemo(const NewMemo& memo)
{
    const int32_t id = NewMemoId();

    CArchMemo title;
    title.m_memoText = memo.title;
    title.m_xRatio = memo.titleX;
    title.m_yRatio = memo.titleY;
    title.m_freq = memo.titleFreq;
    title.m_id = id;

    CArchMemo overview;
    overview.m_memoText = "▲";
    overview.m_xRatio = memo.overviewX;
    overview.m_yRatio = memo.overviewY;
    overview.m_id = id;

    CArchMemo param;
    param.m_memoText = memo.paramText;
    param.m_id = id;
    param.m_sectionStart = memo.sectionStart;
    param.m_frameOffset = memo.frameOffset;
    param.m_sectionLength = memo.sectionLength;

    // The title keeps the default m_index 0, so the first item AddItem appends to this list gets
    // 1.
    m_termLists.push_back(TermList{std::move(title)});
    m_titleSubMemos.push_back(std::move(overview));
    m_paramMemos.push_back(std::move(param));
    return id;
}

CMemoStore::ItemAdded CMemoStore::AddItem(int32_t id, std::string text, float xRatio, float yRatio, int32_t freq)
{
    ItemAdded added;
    const int position = TermListPosition(id);
    if (position < 0) {
        added.result = ItemResult::NoTermList;
        return added;
    }
    // The position was found in the term lists but is about to index the overview list, so it is
    // checked against that length before anything changes.
    if (position >= static_cast<int>(m_titleSubMemos.size())) {
        added.result = ItemResult::NoOverview;
        return added;
    }
    TermList& list = m_termLists[position];
    added.priority = m_titleSubMemos[position].GetPriority();
    // Counts on from the last record, not from the list size: indices 0, 1, 3 give 4. If the last
    // item was deleted, its index is given out again.
    added.index = list.empty() ? 0 : list.back().m_index + 1;

    CArchMemo item;
    item.m_memoText = std::move(text);
    item.m_xRatio = xRatio;
    item.m_yRatio = yRatio;
    item.m_freq = freq;
    item.m_id = id;
    item.m_index = added.index;
    list.push_back(std::move(item));
    added.result = ItemResult::Added;
    return added;
}

bool CMemoStore::AppendMemo(CArchMemo param, CArchMemo overview, TermList terms)
{
    if (terms.empty())
        return false;
    // Read before the pushes, so it equals the position the memo will take: the fourth memo gets
    // 3. It is unique as long as the identifiers already present match their positions, as when a
    // cleared store is filled through this call alone.
    const auto id = static_cast<int32_t>(m_paramMemos.size());
    param.m_id = id;
    param.m_index = 0;
    overview.m_id = id;
    overview.m_index = 0;
    overview.m_memoText = "▲";
    for (CArchMemo& record : terms)
        record.m_id = id;
    m_paramMemos.push_back(std::move(param));
    m_titleSubMemos.push_back(std::move(overview));
    m_termLists.push_back(std::move(terms));
    return true;
}

int CMemoStore::SetParamText(int32_t id, const std::string& text)
{
    int count = 0;
    for (CArchMemo& param : m_paramMemos)
        if (param.m_id == id) {
            param.m_memoText = text;
            ++count;
        }
    return count;
}

int CMemoStore::DeleteItem(int32_t id, int32_t k)
{
    int removed = 0;
    for (TermList& list : m_termLists) {
        if (list.empty() || list.front().m_id != id)
            continue;
        // Starting at the second record keeps the title even when k is 0. The remaining items are
        // not renumbered.
        const auto end = std::remove_if(list.begin() + 1, list.end(),
                                        [k](const CArchMemo& r) { return r.m_index == k; });
        removed += static_cast<int>(list.end() - end);
        list.erase(end, list.end());
    }
    return removed;
}

CMemoStore::MemoDeleted CMemoStore::DeleteMemo(int32_t id)
{
    MemoDeleted deleted;
    auto removeRecords = [id](std::vector<CArchMemo>& list) {
        const auto end = std::remove_if(list.begin(), list.end(), [id](const CArchMemo& r) { return r.m_id == id; });
        // Counted before the erase, which invalidates the iterator.
        const int n = static_cast<int>(list.end() - end);
        list.erase(end, list.end());
        return n;
    };
    // An empty term list has no title to compare and is left in place.
    const auto end = std::remove_if(m_termLists.begin(), m_termLists.end(), [id](const TermList& list) {
        return !list.empty() && list.front().m_id == id;
    });
    deleted.termLists = static_cast<int>(m_termLists.end() - end);
    m_termLists.erase(end, m_termLists.end());
    deleted.overviews = removeRecords(m_titleSubMemos);
    deleted.params = removeRecords(m_paramMemos);
    return deleted;
}

bool CMemoStore::MoveMemo(int from, int to)
{
    const int n = Count();
    // Everything is checked before the first move, so either all three lists change or none does.
    if (!Aligned() || from < 0 || to < 0 || from >= n || to >= n)
        return false;
    MoveElement(m_titleSubMemos, from, to);
    MoveElement(m_termLists, from, to);
    MoveElement(m_paramMemos, from, to);
    return true;
}

void CMemoStore::SortByTime(const std::function<void(int from, int to)>& onMove)
{
    if (!Aligned())
        return;
    const int n = Count();
    for (int i = 0; i < n; ++i) {
        // The first position with the smallest place; equal places keep
        // their order because only a strictly smaller one is taken.
        int a = i;
        for (int j = i + 1; j < n; ++j)
            if (m_titleSubMemos[j].m_xRatio < m_titleSubMemos[a].m_xRatio)
                a = j;
        if (a == i)
            continue;
        // Inserting instead of swapping keeps ties in order. For places 0.5, 0.5, 0.2 the one move
        // is 2 to 0, and the two equal memos shift down together; a swap would reverse them.
        MoveMemo(a, i);
        if (onMove)
            onMove(a, i);
    }
}

std::optional<bool> CMemoStore::PassesPriorityFilter(int position, int priorLimit) const
{
    if (position < 0 || position >= static_cast<int>(m_titleSubMemos.size()))
        return std::nullopt;
    // Priority text that does not parse counts as 0, so such a memo passes every limit from 0 up.
    return priorLimit >= m_titleSubMemos[position].GetPriority();
}

CMemoStore::Tally CMemoStore::TallyPriorities() const
{
    Tally tally;
    for (const CArchMemo& overview : m_titleSubMemos) {
        ++tally.total;
        // GetPriority returns only 0, 1 or 2, which keeps the index inside counts.
        ++tally.counts[overview.GetPriority()];
    }
    return tally;
}

namespace memo {

std::vector<int> StepCandidates(int n, int c, bool forward)
{
    std::vector<int> positions;
    if (n <= 0)
        return positions;
    positions.reserve(static_cast<std::size_t>(n));
    if (c < 0 || c >= n) {
        if (forward) {
            for (int i = 0; i < n; ++i)
                positions.push_back(i);
        } else {
            // For n = 4 this gives 0, 3, 2, 1.
            positions.push_back(0);
            for (int i = n - 1; i >= 1; --i)
                positions.push_back(i);
        }
        return positions;
    }
    // The remainder of a negative number is negative or zero in C++, hence the added n when going
    // backward: n = 5, c = 1 gives 0, 4, 3, 2, 1. Running to n puts c itself last, so a sole
    // passing memo is found again.
    for (int step = 1; step <= n; ++step)
        positions.push_back(forward ? (c + step) % n : ((c - step) % n + n) % n);
    return positions;
}

StepTarget FindStepTarget(const CMemoStore& store, int c, bool forward, int priorLimit)
{
    StepTarget target;
    for (const int position : StepCandidates(store.Count(), c, forward)) {
        const std::optional<bool> passes = store.PassesPriorityFilter(position, priorLimit);
        // An empty optional means no overview record, which differs from a contained false, a memo
        // merely filtered out.
        if (!passes) {
            target.inconsistent = true;
            return target;
        }
        if (*passes) {
            target.position = position;
            return target;
        }
    }
    return target;
}

SearchResult SearchMemos(const CMemoStore& store, std::string_view key, int c, bool forward, int priorLimit,
                         const std::function<std::string(const std::string&)>& excerpt)
{
    SearchResult result;
    for (const int position : StepCandidates(store.Count(), c, forward)) {
        const std::optional<bool> passes = store.PassesPriorityFilter(position, priorLimit);
        // Candidates are counted from the parameter records, so both other lists need their own
        // bounds check.
        if (!passes || position >= static_cast<int>(store.m_termLists.size())) {
            result.inconsistent = true;
            return result;
        }
        if (!*passes)
            continue;
        for (const CArchMemo& record : store.m_termLists[position]) {
            const std::string& text = record.m_memoText;
            // The order of the tests matters: excerpt runs only when it is set, the direct match
            // failed and the text holds the script key. An empty key matches the first record
            // examined.
            if (Contains(text, key) || (excerpt && Contains(text, kEslScriptKey) && Contains(excerpt(text), key))) {
                // Title and items share the memo's m_id, so the result tells which memo matched
                // but not which of its records.
                result.foundId = record.m_id;
                return result;
            }
        }
    }
    return result;
}

}  // namespace memo
