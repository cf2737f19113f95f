// The memo store: the three parallel lists, identifiers, items, deletion,
// reordering with the positions kept in step, the priority filter, stepping
// and searching.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "memo/CMemoStore.h"

namespace {

// Only the title and the place vary; the other values are fixed so that tests can compare against
// constants. The place goes into overviewX, which SortByTime orders by, so memos made with the
// default all share place 0.
CMemoStore::NewMemo Memo(const std::string& title, float place = 0.0f)
{
    CMemoStore::NewMemo memo;
    memo.title = title;
    memo.titleX = 0.5f;
    memo.titleY = 0.25f;
    memo.titleFreq = 6000;
    memo.overviewX = place;
    memo.paramText = "params of " + title;
    memo.sectionStart = 441000;
    memo.frameOffset = 100;
    memo.sectionLength = 441000;
    return memo;
}

// Every position carries one memo's records under one identifier.
void ExpectAligned(const CMemoStore& store)
{
    // A fatal failure leaves only this helper, not the calling test. It must come first because
    // the loop uses one index for all three lists.
    ASSERT_TRUE(store.Aligned());
    for (int i = 0; i < store.Count(); ++i) {
        const int32_t id = store.m_paramMemos[i].m_id;
        EXPECT_EQ(store.m_titleSubMemos[i].m_id, id) << "position " << i;
        // This check has to be fatal, because front() on an empty list is undefined.
        ASSERT_FALSE(store.m_termLists[i].empty());
        EXPECT_EQ(store.m_termLists[i].front().m_index, 0);
        for (const CArchMemo& r : store.m_termLists[i])
            EXPECT_EQ(r.m_id, id) << "position " << i;
    }
}

// Relies on the title being the first record of each term list, so no list may be empty.
std::vector<std::string> Titles(const CMemoStore& store)
{
    std::vector<std::string> titles;
    for (const auto& list : store.m_termLists)
        titles.push_back(list.front().m_memoText);
    return titles;
}

TEST(MemoStore, addMemoFillsTheThreeListsWithOneIdentifier)
{
    CMemoStore store;
    // Asking for an identifier does not reserve it: the AddMemo that follows still gets 0.
    EXPECT_EQ(store.NewMemoId(), 0);
    EXPECT_EQ(store.AddMemo(Memo("first", 0.25f)), 0);
    EXPECT_EQ(store.AddMemo(Memo("second")), 1);
    ExpectAligned(store);

    const CArchMemo& title = store.m_termLists[0].front();
    EXPECT_EQ(title.m_memoText, "first");
    EXPECT_EQ(title.m_xRatio, 0.5f);
    EXPECT_EQ(title.m_freq, 6000);
    EXPECT_TRUE(title.m_priority.empty());
    const CArchMemo& overview = store.m_titleSubMemos[0];
    EXPECT_EQ(overview.m_memoText, "▲");
    // The place 0.25 differs from titleX 0.5, so a mix-up between the overview mark and the title
    // record would show.
    EXPECT_EQ(overview.m_xRatio, 0.25f);
    EXPECT_EQ(overview.GetPriority(), 0);  // new memos are high
    const CArchMemo& param = store.m_paramMemos[0];
    EXPECT_EQ(param.m_memoText, "params of first");
    EXPECT_EQ(param.m_sectionStart, 441000);
    EXPECT_EQ(param.m_frameOffset, 100);
    EXPECT_EQ(param.m_sectionLength, 441000);
}

// After reordering, the last memo need not carry the largest identifier; a
// new memo must still get one that no memo uses.
TEST(MemoStore, newIdentifierIsNeverInUseAfterReordering)
{
    CMemoStore store;
    for (const char* t : {"a", "b", "c"})
        store.AddMemo(Memo(t));
    ASSERT_TRUE(store.MoveMemo(2, 0));  // c a b: the last one is b (id 1)
    // One more than the last memo's identifier would be 2, which c already holds. The result is
    // one above the largest in use.
    EXPECT_EQ(store.AddMemo(Memo("d")), 3);
    store.DeleteMemo(3);
    store.DeleteMemo(0);
    // The memos left are c and b with identifiers 2 and 1, so 3 is offered again. A deleted memo's
    // identifier can come back, and the count, 2, would collide with c.
    EXPECT_EQ(store.NewMemoId(), 3);
    ExpectAligned(store);
}

TEST(MemoStore, itemsFollowTheLastIndexAndCarryTheMemoPriority)
{
    CMemoStore store;
    store.AddMemo(Memo("a"));
    const int32_t id = store.AddMemo(Memo("b"));
    // The priority is set on the overview record alone; AddItem has to look it up there for the
    // new item.
    store.m_titleSubMemos[1].SetPriority(2);
    const auto one = store.AddItem(id, "item 1", 0.1f, 0.2f, 123);
    ASSERT_EQ(one.result, CMemoStore::ItemResult::Added);
    EXPECT_EQ(one.index, 1);
    EXPECT_EQ(one.priority, 2);
    const auto two = store.AddItem(id, "item 2", 0.1f, 0.2f, 123);
    EXPECT_EQ(two.index, 2);
    // After a deletion the next index still follows the last record: gaps stay.
    EXPECT_EQ(store.DeleteItem(id, 1), 1);
    // The records left have indices 0 and 2, so the next is 2 + 1 = 3. Numbering by the count of
    // records would give a second 2.
    EXPECT_EQ(store.AddItem(id, "item 3", 0, 0, 0).index, 3);
    std::vector<int> indices;
    for (const CArchMemo& r : store.m_termLists[1])
        indices.push_back(r.m_index);
    EXPECT_EQ(indices, (std::vector<int>{0, 2, 3}));
    // List position 1 now holds the record with index 2: after a deletion, a record's position and
    // its m_index no longer agree.
    EXPECT_EQ(store.m_termLists[1][1].m_freq, 123);
    EXPECT_EQ(store.m_termLists[0].size(), 1u);
}

TEST(MemoStore, itemWithoutItsMemoChangesNothing)
{
    CMemoStore store;
    store.AddMemo(Memo("a"));
    EXPECT_EQ(store.AddItem(7, "x", 0, 0, 0).result, CMemoStore::ItemResult::NoTermList);
    EXPECT_EQ(store.AddItem(-1, "x", 0, 0, 0).result, CMemoStore::ItemResult::NoTermList);
    // Only the overview list is emptied, so the term list is found but no priority can be. AddItem
    // must notice this before it appends, or the size check below would see 2 records.
    store.m_titleSubMemos.clear();  // an overview list out of step
    EXPECT_EQ(store.AddItem(0, "x", 0, 0, 0).result, CMemoStore::ItemResult::NoOverview);
    EXPECT_EQ(store.m_termLists[0].size(), 1u);
}

TEST(MemoStore, deleteItemKeepsTheTitleAndDeleteMemoTakesAllThreeLists)
{
    CMemoStore store;
    store.AddMemo(Memo("a"));
    store.AddMemo(Memo("b"));
    store.AddItem(0, "a1", 0, 0, 0);
    EXPECT_EQ(store.DeleteItem(0, 0), 0);  // the title is not an item
    EXPECT_EQ(store.DeleteItem(0, 5), 0);
    EXPECT_EQ(store.DeleteItem(0, 1), 1);

    const CMemoStore::MemoDeleted deleted = store.DeleteMemo(0);
    EXPECT_EQ(deleted.termLists, 1);
    EXPECT_EQ(deleted.overviews, 1);
    EXPECT_EQ(deleted.params, 1);
    EXPECT_EQ(Titles(store), std::vector<std::string>{"b"});
    EXPECT_EQ(store.m_paramMemos[0].m_id, 1);  // the others keep their identifiers
    const CMemoStore::MemoDeleted none = store.DeleteMemo(0);
    // Memo b now stands at position 0, but DeleteMemo goes by identifier. Nothing has identifier 0
    // any more, so b stays and all three counts are 0.
    EXPECT_EQ(none.termLists + none.overviews + none.params, 0);
}

TEST(MemoStore, sortByTimeKeepsEqualPlacesInOrderAndReportsEveryMove)
{
    CMemoStore store;
    store.AddMemo(Memo("at 0.5", 0.5f));
    store.AddMemo(Memo("first at 0.2", 0.2f));
    store.AddMemo(Memo("second at 0.2", 0.2f));
    // A list kept in step through the callback, as the overview marks are.
    std::vector<int> marks = {0, 1, 2};
    store.SortByTime([&marks](int from, int to) {
        const int moved = marks[from];
        // Erasing before inserting means that "to" counts in the list without the moved entry. A
        // report of 0 to 2 turns 0 1 2 into 1 2, then into 1 2 0.
        marks.erase(marks.begin() + from);
        marks.insert(marks.begin() + to, moved);
    });
    EXPECT_EQ(Titles(store), (std::vector<std::string>{"first at 0.2", "second at 0.2", "at 0.5"}));
    // The marks began as the identifiers in order, so they match the store only if each move was
    // reported, and in the order it was made.
    EXPECT_EQ(marks, (std::vector<int>{1, 2, 0}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(store.m_paramMemos[i].m_id, marks[i]);
    ExpectAligned(store);
}

TEST(MemoStore, moveMemoMovesAllThreeListsTogether)
{
    CMemoStore store;
    for (const char* t : {"a", "b", "c", "d"})
        store.AddMemo(Memo(t));
    // The target is the memo's final position: taking b out leaves a c d, and inserting at 3 puts
    // it after d.
    EXPECT_TRUE(store.MoveMemo(1, 3));
    EXPECT_EQ(Titles(store), (std::vector<std::string>{"a", "c", "d", "b"}));
    EXPECT_TRUE(store.MoveMemo(2, 0));
    EXPECT_EQ(Titles(store), (std::vector<std::string>{"d", "a", "c", "b"}));
    // With four memos the valid positions are 0 to 3. A refused move must leave the order alone,
    // which the lookups below depend on.
    EXPECT_FALSE(store.MoveMemo(4, 0));
    EXPECT_FALSE(store.MoveMemo(0, -1));
    ExpectAligned(store);
    // These lookups turn an identifier into a position: d has identifier 3 and now stands first.
    // An unknown identifier gives -1.
    EXPECT_EQ(store.OverviewPosition(3), 0);
    EXPECT_EQ(store.TermListPosition(1), 3);
    EXPECT_EQ(store.ParamPosition(9), -1);
}

TEST(MemoStore, appendMemoNumbersByPositionAndRefusesAMemoWithoutTitle)
{
    CMemoStore store;
    CArchMemo param, overview, title, item;
    // Every record starts with the foreign identifier 42, so the checks below show that AppendMemo
    // renumbers all of them, items included.
    param.m_id = overview.m_id = title.m_id = item.m_id = 42;
    overview.m_memoText = "anything";
    title.m_memoText = "t";
    item.m_index = 1;
    // The refused memo must leave no record in any list, since the next one still has to get
    // position 0.
    EXPECT_FALSE(store.AppendMemo(param, overview, {}));
    EXPECT_TRUE(store.AppendMemo(param, overview, {title, item}));
    EXPECT_TRUE(store.AppendMemo(param, overview, {title}));
    ExpectAligned(store);
    EXPECT_EQ(store.m_paramMemos[1].m_id, 1);
    EXPECT_EQ(store.m_termLists[0][1].m_id, 0);
    // Only the identifier is rewritten; the item keeps the index it came with.
    EXPECT_EQ(store.m_termLists[0][1].m_index, 1);
    EXPECT_EQ(store.m_titleSubMemos[0].m_memoText, "▲");
}

TEST(MemoStore, priorityFilterPassesUpToTheSelection)
{
    CMemoStore store;
    for (int p = 0; p < 3; ++p) {
        store.AddMemo(Memo("m"));
        // Each memo's priority equals its position, so the columns of the table below can be read
        // as either.
        store.m_titleSubMemos.back().SetPriority(p);
    }
    // rows: limit; columns: memo of priority 0, 1, 2
    const bool expected[3][3] = {{true, false, false}, {true, true, false}, {true, true, true}};
    for (int limit = 0; limit < 3; ++limit)
        for (int position = 0; position < 3; ++position)
            EXPECT_EQ(store.PassesPriorityFilter(position, limit), expected[limit][position])
                << "limit " << limit << " position " << position;
    // A position without a record gives no value rather than false, so callers can tell a broken
    // store from a memo that is filtered out.
    EXPECT_EQ(store.PassesPriorityFilter(3, 2), std::nullopt);
    EXPECT_EQ(store.PassesPriorityFilter(-1, 2), std::nullopt);

    const CMemoStore::Tally tally = store.TallyPriorities();
    EXPECT_EQ(tally.total, 3);
    EXPECT_EQ(tally.counts[0], 1);
    EXPECT_EQ(tally.counts[1], 1);
    EXPECT_EQ(tally.counts[2], 1);
}

struct CandidateCase {
    int n, c;
    bool forward;
    std::vector<int> positions;
};

TEST(MemoStepping, candidatesWrapAroundAndEndWithTheStart)
{
    // In the first row the walk goes 2, 3, wraps to 0 and ends at 1, so the start is tried last.
    // With -1 there is no start to end on: forward runs 0 to 3, while backward begins at 0 and
    // then wraps to 3. With no memos the list is empty.
    const CandidateCase cases[] = {
        {4, 1, true, {2, 3, 0, 1}},   {4, 1, false, {0, 3, 2, 1}}, {4, -1, true, {0, 1, 2, 3}},
        {4, -1, false, {0, 3, 2, 1}}, {1, 0, true, {0}},           {1, 0, false, {0}},
        {0, -1, true, {}},
    };
    for (const CandidateCase& c : cases)
        EXPECT_EQ(memo::StepCandidates(c.n, c.c, c.forward), c.positions)
            << "n " << c.n << " c " << c.c << (c.forward ? " forward" : " backward");
}

TEST(MemoStepping, oneMemoIsItsOwnNextAndPrevious)
{
    CMemoStore store;
    store.AddMemo(Memo("only"));
    EXPECT_EQ(memo::FindStepTarget(store, 0, true, 0).position, 0);
    EXPECT_EQ(memo::FindStepTarget(store, 0, false, 0).position, 0);
    // Priority 1 is above the limit 0, so even the start memo is rejected. That is an ordinary
    // empty result, position -1, and not an inconsistent store.
    store.m_titleSubMemos[0].SetPriority(1);
    const memo::StepTarget none = memo::FindStepTarget(store, 0, true, 0);
    EXPECT_EQ(none.position, -1);
    EXPECT_FALSE(none.inconsistent);
}

TEST(MemoStepping, skipsMemosTheFilterExcludes)
{
    CMemoStore store;
    for (int p : {0, 2, 1, 0}) {
        store.AddMemo(Memo("m"));
        store.m_titleSubMemos.back().SetPriority(p);
    }
    // Forward from 0 with limit 0, priorities 2 and 1 are passed over and position 3 is reached.
    // Limit 1 already stops at position 2.
    EXPECT_EQ(memo::FindStepTarget(store, 0, true, 0).position, 3);
    EXPECT_EQ(memo::FindStepTarget(store, 0, true, 1).position, 2);
    EXPECT_EQ(memo::FindStepTarget(store, 3, false, 1).position, 2);
    // A position without record ends the search.
    store.m_titleSubMemos.pop_back();
    // Going backward from 0 wraps to position 3 first, which is the one that just lost its
    // overview record.
    EXPECT_TRUE(memo::FindStepTarget(store, 0, false, 0).inconsistent);
}

TEST(MemoSearch, findsTitlesItemsAndScriptExcerpts)
{
    CMemoStore store;
    store.AddMemo(Memo("Hello world"));
    store.AddMemo(Memo("second"));
    store.AddItem(1, "an item with Key", 0, 0, 0);
    store.AddItem(1, "[EslScript]=2 1 5", 0, 0, 0);
    store.AddMemo(Memo("low one has key too"));
    store.m_titleSubMemos[2].SetPriority(2);
    // Yields text for the one script item and an empty string for the rest. Writing std::string on
    // one branch makes the lambda return a string instead of failing to compile with mixed types.
    auto excerpt = [](const std::string& text) { return text == "[EslScript]=2 1 5" ? std::string("quoted") : ""; };

    EXPECT_EQ(memo::SearchMemos(store, "Key", 0, true, 0, excerpt).foundId, 1);
    // Memo 1 has only "Key", and memo 2, which has "key", is of priority 2 and outside limit 0.
    // Raising the limit to 2 in the next check brings it in.
    EXPECT_EQ(memo::SearchMemos(store, "key", 0, true, 0, excerpt).foundId, std::nullopt);  // case counts
    EXPECT_EQ(memo::SearchMemos(store, "key", 0, true, 2, excerpt).foundId, 2);
    EXPECT_EQ(memo::SearchMemos(store, "quoted", 0, false, 0, excerpt).foundId, 1);
    // No stored text contains "quoted", so it can be found only through the excerpt function.
    // Passing null is allowed and leaves excerpts out of the search.
    EXPECT_EQ(memo::SearchMemos(store, "quoted", 0, false, 0, nullptr).foundId, std::nullopt);
    // The start memo itself is the last candidate.
    EXPECT_EQ(memo::SearchMemos(store, "Hello", 0, true, 0, excerpt).foundId, 0);
    EXPECT_EQ(memo::SearchMemos(store, "Hello", -1, false, 0, excerpt).foundId, 0);
}

}  // namespace
