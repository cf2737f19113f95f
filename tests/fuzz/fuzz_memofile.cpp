// Fuzzing the memo-file reader: any bytes are read without a crash, hang or
// unbounded allocation; what is read keeps the store's invariants; saving it
// and reading the saved text gives the same memos, and saving those again
// gives the same text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "memo/MemoFile.h"
#include "memo/TextDecode.h"

namespace {

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "memo file fuzz: %s\n", what);
        std::abort();
    }
}

// Positions, identifiers and indices as a reader must leave them.
void CheckInvariants(const CMemoStore& store)
{
    Check(store.Aligned(), "lists of different length");
    for (int i = 0; i < store.Count(); ++i) {
        Check(store.m_paramMemos[i].m_id == i, "parameter record not numbered by position");
        Check(store.m_titleSubMemos[i].m_id == i, "overview record not numbered by position");
        Check(store.m_titleSubMemos[i].m_memoText == "▲", "overview text is not the mark");
        const CMemoStore::TermList& terms = store.m_termLists[i];
        Check(!terms.empty(), "memo without title");
        for (std::size_t j = 0; j < terms.size(); ++j) {
            Check(terms[j].m_id == i, "term record of another memo");
            Check(terms[j].m_index == static_cast<int32_t>(j), "term record not numbered by position");
            Check(memo::IsValidUtf8(terms[j].m_memoText), "text not decoded to UTF-8");
        }
    }
}

bool SameMemos(const CMemoStore& a, const CMemoStore& b)
{
    if (a.Count() != b.Count())
        return false;
    auto same = [](const CArchMemo& x, const CArchMemo& y) {
        return x.m_memoText == y.m_memoText && x.m_priority == y.m_priority && x.m_id == y.m_id &&
               x.m_index == y.m_index && x.m_freq == y.m_freq && x.m_sectionStart == y.m_sectionStart &&
               x.m_frameOffset == y.m_frameOffset && x.m_sectionLength == y.m_sectionLength;
    };
    for (int i = 0; i < a.Count(); ++i) {
        if (!same(a.m_paramMemos[i], b.m_paramMemos[i]) || !same(a.m_titleSubMemos[i], b.m_titleSubMemos[i]) ||
            a.m_termLists[i].size() != b.m_termLists[i].size())
            return false;
        for (std::size_t j = 0; j < a.m_termLists[i].size(); ++j)
            if (!same(a.m_termLists[i][j], b.m_termLists[i][j]))
                return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const memo::ParsedMemoFile first = memo::ParseMemoFile(bytes);
    CheckInvariants(first.store);
    if (!first.headerOk)
        Check(first.store.Empty() && !first.complete, "memos from a file without version line");

    bool complete = false;
    const std::string saved = memo::FormatMemoFile(first.store, complete);
    Check(complete, "a read store that cannot be written whole");

    const memo::ParsedMemoFile second = memo::ParseMemoFile(saved);
    Check(second.headerOk && second.complete, "the saved text does not read back whole");
    CheckInvariants(second.store);
    // Ratios are saved with six decimals; everything else must survive, and
    // a second save must give the same text.
    Check(SameMemos(first.store, second.store), "the memos changed through save and read");
    Check(second.memoSectionLength == first.memoSectionLength, "the section length changed");
    const std::string again = memo::FormatMemoFile(second.store, complete);
    Check(again == saved, "saving the read-back memos gives another text");
    return 0;
}
