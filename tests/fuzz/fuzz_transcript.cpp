// libFuzzer harness of the transcript reader.  The first input byte picks
// the recording (rate, length, section limit); the rest is the transcript.
// Checks, beyond not crashing: the memo lists stay aligned with identifiers
// by position, titles and items are numbered as made, every frame lies inside
// the recording, every text is valid UTF-8, the log ends with the read or the
// stop line; and, when no line is longer than the reader keeps, the streamed
// read makes exactly the memos of a plain whole-file read of the same bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "memo/TextDecode.h"
#include "memo/Transcript.h"

#define FUZZ_CHECK(cond)                                                                  \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

namespace {

// The bytes as an anonymous in-memory file that the reader opens by path.
class MemoryFile {
public:
    MemoryFile(const uint8_t* data, std::size_t size)
    {
        m_fd = memfd_create("larkspan-fuzz-trn", MFD_CLOEXEC);
        FUZZ_CHECK(m_fd >= 0);
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = write(m_fd, data + done, size - done);
            FUZZ_CHECK(n > 0);
            done += static_cast<std::size_t>(n);
        }
        m_path = "/proc/self/fd/" + std::to_string(m_fd);
    }
    ~MemoryFile() { close(m_fd); }
    const std::string& Path() const { return m_path; }

private:
    int m_fd = -1;
    std::string m_path;
};

memo::TranscriptRecording Recording(uint8_t pick)
{
    static const int32_t rates[] = {8000, 16000, 22050, 44100};
    static const int32_t lengths[] = {1, 4000, 100000, 882000};
    static const int32_t limits[] = {441000, 1000, 50000, 441000};
    memo::TranscriptRecording rec;
    rec.sampleFreq = rates[pick & 3];
    rec.totalLength = lengths[(pick >> 2) & 3];
    rec.sectionLimit = limits[(pick >> 4) & 3];
    rec.freqHigh = rec.sampleFreq / 2;
    return rec;
}

// A line of a CP932 file: a 0xFF byte (no UTF-8, no CP932) forces the CP932
// reading even of a line that alone is valid UTF-8; its U+FFFD is dropped.
std::string Cp932(std::string_view line)
{
    std::string text = memo::DecodeText(std::string(line) + "\xFF");
    text.resize(text.size() - 3);
    return text;
}

// The reference: decode the whole text, split at line feeds, feed the lines.
memo::TranscriptImporter WholeFileRead(std::string_view bytes, const memo::TranscriptRecording& rec, bool& stopped)
{
    const bool utf8 = memo::IsValidUtf8(bytes);
    if (utf8 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    memo::TranscriptImporter importer(rec, 100);
    stopped = false;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t lf = bytes.find('\n', pos);
        const std::string_view line = bytes.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
        if (!importer.AddLine(utf8 ? std::string(line) : Cp932(line))) {
            stopped = true;
            break;
        }
        if (lf == std::string_view::npos)
            break;
        pos = lf + 1;
    }
    return importer;
}

bool LinesWithinLimit(std::string_view bytes)
{
    std::size_t pos = 0;
    while (true) {
        const std::size_t lf = bytes.find('\n', pos);
        const std::size_t end = lf == std::string_view::npos ? bytes.size() : lf;
        if (end - pos > memo::kTranscriptLineLimit)
            return false;
        if (lf == std::string_view::npos)
            return true;
        pos = lf + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const memo::TranscriptRecording rec = Recording(data[0]);
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    MemoryFile file(data + 1, size - 1);
    const memo::TranscriptReadResult r = memo::ReadTranscriptFile(file.Path(), rec, 100);

    FUZZ_CHECK(r.opened);
    FUZZ_CHECK(!r.log.empty());
    FUZZ_CHECK(r.read ? r.log.back() == file.Path() + " : trn file read." : r.log.back() == "quit to read " + file.Path());
    const CMemoStore& store = r.store;
    FUZZ_CHECK(store.Aligned());
    for (int i = 0; i < store.Count(); ++i) {
        const CArchMemo& param = store.m_paramMemos[i];
        FUZZ_CHECK(param.m_id == i && store.m_titleSubMemos[i].m_id == i);
        FUZZ_CHECK(param.m_sectionStart >= 0 && param.m_frameOffset >= 0);
        FUZZ_CHECK(static_cast<int64_t>(param.m_sectionStart) + param.m_frameOffset < rec.totalLength);
        FUZZ_CHECK(param.m_sectionLength == rec.sectionLimit);
        FUZZ_CHECK(store.m_titleSubMemos[i].m_memoText == "▲");
        const CMemoStore::TermList& terms = store.m_termLists[i];
        FUZZ_CHECK(!terms.empty());
        for (std::size_t k = 0; k < terms.size(); ++k) {
            FUZZ_CHECK(terms[k].m_id == i && terms[k].m_index == static_cast<int32_t>(k));
            FUZZ_CHECK(terms[k].m_freq >= 500);
            FUZZ_CHECK(memo::IsValidUtf8(terms[k].m_memoText));
        }
    }
    for (const std::string& line : r.log)
        FUZZ_CHECK(memo::IsValidUtf8(line));

    if (LinesWithinLimit(bytes)) {
        bool stopped = false;
        const memo::TranscriptImporter reference = WholeFileRead(bytes, rec, stopped);
        FUZZ_CHECK(stopped == !r.read);
        FUZZ_CHECK(reference.Store().m_termLists == store.m_termLists);
        FUZZ_CHECK(reference.Store().m_paramMemos == store.m_paramMemos);
        FUZZ_CHECK(reference.Store().m_titleSubMemos == store.m_titleSubMemos);
    }
    return 0;
}
