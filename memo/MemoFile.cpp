/*
 * Reads and writes the text format of memo files. Reading goes from the recording's path through
 * MemoFileNamesFor and ReadMemoFileFor to ReadMemoFileAt, which loads the bytes and hands them to
 * ParseMemoFile; there a LineReader walks the text and ReadRecord takes one record at a time.
 * Saving runs the other way: FormatMemoFile builds the whole text in memory, and SaveMemoFile
 * writes it to a temporary file and renames that. ReadRecord and AppendRecord must keep the same
 * field order, since the format carries no field names.
 */
#include "memo/MemoFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "memo/MemoMessages.h"
#include "memo/TextDecode.h"

namespace memo {

namespace {

constexpr std::string_view kLineBreakMark = "&#xD;";
constexpr std::size_t kHeaderChars = 19;

// ------------------------------------------------------------------ names

std::string Lower(std::string_view s)
{
    // Works byte by byte, so the result is as long as the input and a position found in it also
    // holds in the original. MemoFileNamesFor relies on this to cut the base with its letter case
    // kept.
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// ------------------------------------------------------------------ reading

// The lines of a text: each ends at LF, CR LF or a lone CR; a last line
// without line end counts too.
class LineReader {
public:
    // Lines are handed out as views into text, so the text must outlive the reader and the lines
    // taken from it.
    explicit LineReader(std::string_view text) : m_text(text) {}

    bool Next(std::string_view& line)
    {
        if (m_pos >= m_text.size())
            return false;
        // The next LF, then a CR before it: two fast scans per line.
        const char* begin = m_text.data() + m_pos;
        const std::size_t rest = m_text.size() - m_pos;
        const auto* lf = static_cast<const char*>(std::memchr(begin, '\n', rest));
        const std::size_t upTo = lf ? static_cast<std::size_t>(lf - begin) : rest;
        const auto* cr = static_cast<const char*>(std::memchr(begin, '\r', upTo));
        if (cr) {
            line = std::string_view(begin, static_cast<std::size_t>(cr - begin));
            m_pos += line.size() + 1;
            // In "ab\r\ncd" the CR is at 2 and the LF at 3: the line is "ab" and reading goes on
            // at 4. In "a\rb\n" the LF does not follow the CR directly, so "b" becomes a line of
            // its own.
            if (cr + 1 == lf)
                ++m_pos;  // CR LF
            return true;
        }
        line = std::string_view(begin, upTo);
        // With or without a final LF the position ends up at the end of the text, so a closing LF
        // adds no empty line.
        m_pos += upTo + (lf ? 1 : 0);
        return true;
    }

    // The next line that holds more than white space (numbers may follow
    // blank lines, as a formatted read skips them).
    bool NextNonBlank(std::string_view& line)
    {
        while (Next(line))
            if (!Trim(line).empty())
                return true;
        return false;
    }

    static std::string_view Trim(std::string_view s)
    {
        auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
        while (!s.empty() && blank(s.front()))
            s.remove_prefix(1);
        while (!s.empty() && blank(s.back()))
            s.remove_suffix(1);
        return s;
    }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

// The whole trimmed line must be one number, so "12 a" is refused, and value is written only on
// success. from_chars does not accept a leading plus, which is why that is removed first.
bool ReadInt(LineReader& lines, int32_t& value)
{
    std::string_view line;
    if (!lines.NextNonBlank(line))
        return false;
    line = LineReader::Trim(line);
    if (!line.empty() && line.front() == '+')
        line.remove_prefix(1);
    int64_t v = 0;
    const auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), v);
    // Parsing into 64 bits lets 3000000000 be read and then refused by the range check; a number
    // beyond 64 bits already fails through ec.
    if (ec != std::errc() || ptr != line.data() + line.size() || v < std::numeric_limits<int32_t>::min() ||
        v > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

bool ReadRatio(LineReader& lines, float& value)
{
    std::string_view line;
    if (!lines.NextNonBlank(line))
        return false;
    line = LineReader::Trim(line);
    if (!line.empty() && line.front() == '+')
        line.remove_prefix(1);
    double v = 0.0;
    const auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), v);
    if (ec != std::errc() || ptr != line.data() + line.size())
        return false;
    const auto f = static_cast<float>(v);
    // from_chars accepts "inf" and "nan", and a double such as 1e39 is beyond the range of a
    // float; these are refused here.
    if (!std::isfinite(f))
        return false;
    value = f;
    return true;
}

// A stored text: every "&#xD;" becomes a line break.
std::string UnmarkLineBreaks(std::string_view line)
{
    std::string out;
    // A five-byte mark becomes a single byte, so the length of the input is always enough.
    out.reserve(line.size());
    std::size_t pos = 0;
    while (true) {
        const std::size_t mark = line.find(kLineBreakMark, pos);
        if (mark == std::string_view::npos)
            break;
        out.append(line.substr(pos, mark - pos));
        out += '\n';
        pos = mark + kLineBreakMark.size();
    }
    out.append(line.substr(pos));
    return out;
}

bool ReadRecord(LineReader& lines, CArchMemo& record)
{
    // The two texts are read with Next because an empty line is a valid empty text, while the
    // numbers may skip blank lines.
    std::string_view text, priority;
    if (!lines.Next(text) || !lines.Next(priority))
        return false;
    record.m_memoText = UnmarkLineBreaks(text);
    record.m_priority = UnmarkLineBreaks(priority);
    // The && chain runs left to right, so the reads follow the order of the lines and stop at the
    // first bad one. The record may then be half filled; ParseMemoFile drops it.
    return ReadInt(lines, record.m_sectionLength) && ReadInt(lines, record.m_sectionStart) &&
           ReadInt(lines, record.m_frameOffset) && ReadInt(lines, record.m_freq) &&
           ReadRatio(lines, record.m_xRatio) && ReadRatio(lines, record.m_yRatio);
}

// The first line cut to at most 19 bytes, backing off to a character
// boundary so that the cut text stays UTF-8.
std::string HeaderOf(std::string_view line)
{
    std::size_t n = std::min(line.size(), kHeaderChars);
    // Bytes of the form 10xxxxxx continue a character. If a three-byte character occupies bytes 18
    // to 20, n goes from 19 to 18 and the character is left out whole.
    if (n < line.size())
        while (n > 0 && (static_cast<unsigned char>(line[n]) & 0xC0) == 0x80)
            --n;
    return std::string(line.substr(0, n));
}

// Reads at most kMaxMemoFileBytes + 1 bytes of a regular file.  nullopt when
// the path names no readable regular file (a directory, device or pipe is
// not a memo file, and reading one could block or never end).
std::optional<std::string> ReadFileBytes(const std::string& path)
{
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer. fstat on the descriptor
    // then tests the very file that was opened, even if the name changes meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(std::min<std::size_t>(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)), kMaxMemoFileBytes) + 1);
    char buffer[65536];
    bool failed = false;
    // The last read can carry the size past the limit by up to one buffer. The excess tells
    // ReadMemoFileAt that the file is too long, and it cuts the bytes back before parsing.
    while (bytes.size() <= kMaxMemoFileBytes) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            failed = true;
            break;
        }
        if (got == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (failed)
        return std::nullopt;
    return bytes;
}

// ------------------------------------------------------------------ writing

void AppendMarked(std::string& out, std::string_view text)
{
    // CR LF, CR and LF each give one mark, so the text stays on one line as ReadRecord expects.
    // "a\r\nb" becomes "a&#xD;b" and is read back with a plain LF.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += kLineBreakMark;
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += kLineBreakMark;
        } else {
            out += c;
        }
    }
    out += '\n';
}

void AppendInt(std::string& out, int64_t v)
{
    // A 64-bit number takes at most 20 characters with its sign, so to_chars cannot run out of
    // room.
    char buffer[24];
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, ptr);
    out += '\n';
}

// "%f" of the float widened to double: fixed, six digits after the point.
void AppendRatio(std::string& out, float v)
{
    // The largest float has 39 digits before the point; with sign, point and six decimals that
    // makes 47 characters.
    char buffer[400];
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(v),
                                         std::chars_format::fixed, 6);
    if (ec == std::errc())
        out.append(buffer, ptr);
    out += '\n';
}

void AppendRecord(std::string& out, const CArchMemo& r)
{
    AppendMarked(out, r.m_memoText);
    AppendMarked(out, r.m_priority);
    AppendInt(out, r.m_sectionLength);
    AppendInt(out, r.m_sectionStart);
    AppendInt(out, r.m_frameOffset);
    AppendInt(out, r.m_freq);
    AppendRatio(out, r.m_xRatio);
    AppendRatio(out, r.m_yRatio);
}

bool WriteAll(const FileOps& ops, int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ops.write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string DirectoryOf(const std::string& path)
{
    // "talk.lkp" gives ".", "/talk.lkp" gives "/" and "/rec/talk.lkp" gives "/rec".
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::optional<MemoFileNames> MemoFileNamesFor(std::string_view wavPath)
{
    const std::size_t pos = Lower(wavPath).rfind(".wav");
    if (pos == std::string::npos)
        return std::nullopt;
    const std::string base(wavPath.substr(0, pos));
    return MemoFileNames{base + ".lkp", base + ".txt", base + "-0.lkp"};
}

ParsedMemoFile ParseMemoFile(std::string_view bytes)
{
    ParsedMemoFile parsed;
    // Declared outside the branch because text, and the lines taken from it, may point into this
    // string until the function ends.
    std::string decoded;
    std::string_view text = bytes;
    if (!IsValidUtf8(bytes)) {
        decoded = DecodeText(bytes);
        text = decoded;
    }
    LineReader lines(text);

    std::string_view first;
    if (!lines.Next(first))
        return parsed;
    parsed.header = HeaderOf(first);
    if (parsed.header.find("Ver.") == std::string::npos)
        return parsed;
    parsed.headerOk = true;

    int32_t n = 0;
    if (!ReadInt(lines, n) || n < 0)
        return parsed;
    CMemoStore& store = parsed.store;
    for (int32_t i = 0; i < n; ++i) {
        CArchMemo param, overview;
        int32_t m = 0;
        // The format has no marks by which to find the next memo, so the first unreadable part
        // ends the reading. The memos stored before it are returned with complete still false.
        if (!ReadRecord(lines, param) || !ReadRecord(lines, overview) || !ReadInt(lines, m) || m < 1)
            return parsed;
        CMemoStore::TermList terms;
        bool cut = false;
        for (int32_t j = 0; j < m; ++j) {
            CArchMemo record;
            if (!ReadRecord(lines, record)) {
                cut = true;
                break;
            }
            record.m_index = j;
            terms.push_back(std::move(record));
        }
        // m is at least 1 here, so an empty list means the title itself could not be read, and the
        // memo is dropped. With m = 5 and a failure at j = 3, the three records read are stored
        // before the return.
        if (terms.empty())
            return parsed;
        // Copied first because param is moved from in the next statement.
        const int32_t sectionLength = param.m_sectionLength;
        store.AppendMemo(std::move(param), std::move(overview), std::move(terms));
        parsed.memoSectionLength = sectionLength;
        if (cut)
            return parsed;
    }
    // Text after the last announced memo is not looked at. A count of 0 arrives here too, with an
    // empty store.
    parsed.complete = true;
    return parsed;
}

MemoReadResult ReadMemoFileAt(const std::string& path)
{
    MemoReadResult result;
    const std::optional<std::string> bytes = ReadFileBytes(path);
    if (!bytes) {
        result.log.emplace_back(kMsgCannotRead);
        return result;
    }
    result.path = path;
    const std::string_view content =
        std::string_view(*bytes).substr(0, std::min(bytes->size(), kMaxMemoFileBytes));
    result.content = ParseMemoFile(content);
    // A file over the limit counts as incomplete even if the part kept held all the announced
    // memos.
    if (bytes->size() > kMaxMemoFileBytes)
        result.content.complete = false;
    if (!result.content.complete) {
        result.log.emplace_back(kMsgInvalid);
        return result;
    }
    result.read = true;
    result.log.push_back(path + " : " + std::string(kMsgRead));
    return result;
}

MemoReadResult ReadMemoFileFor(std::string_view wavPath, int dataOrigin)
{
    const std::optional<MemoFileNames> names = MemoFileNamesFor(wavPath);
    if (!names) {
        MemoReadResult result;
        result.log.emplace_back(kMsgNoWavExtension);
        return result;
    }
    auto regularFile = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
    };
    std::string chosen;
    switch (dataOrigin) {
    // The old file is chosen without a test of its own; if it cannot be read either,
    // ReadMemoFileAt reports that.
    case 0: chosen = regularFile(names->memo) ? names->memo : names->old; break;
    case 1: chosen = names->memo; break;
    case 2: chosen = names->old; break;
    default: {
        MemoReadResult result;
        result.log.emplace_back(kMsgCannotRead);
        return result;
    }
    }
    return ReadMemoFileAt(chosen);
}

std::string FormatMemoFile(const CMemoStore& store, bool& complete)
{
    complete = true;
    std::string out;
    std::size_t estimate = 64;
    for (const CArchMemo& p : store.m_paramMemos)
        estimate += p.m_memoText.size() + 160;
    for (const CMemoStore::TermList& list : store.m_termLists)
        for (const CArchMemo& r : list)
            estimate += r.m_memoText.size() + 80;
    out.reserve(estimate);

    out += kMemoFileVersion;
    out += '\n';
    const int n = store.Count();
    AppendInt(out, n);
    for (int i = 0; i < n; ++i) {
        // The skipped memo is still counted in the line above, so a reader would run out of
        // records. SaveMemoFile therefore does not rename such a text into place.
        if (i >= static_cast<int>(store.m_titleSubMemos.size()) || i >= static_cast<int>(store.m_termLists.size()) ||
            store.m_termLists[i].empty()) {
            complete = false;
            continue;
        }
        AppendRecord(out, store.m_paramMemos[i]);
        AppendRecord(out, store.m_titleSubMemos[i]);
        const CMemoStore::TermList& terms = store.m_termLists[i];
        AppendInt(out, static_cast<int64_t>(terms.size()));
        for (const CArchMemo& record : terms)
            AppendRecord(out, record);
    }
    return out;
}

FileOps FileOps::Posix()
{
    FileOps ops;
    ops.open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); };
    ops.write = [](int fd, const void* data, std::size_t size) { return ::write(fd, data, size); };
    ops.fsync = [](int fd) { return ::fsync(fd); };
    ops.close = [](int fd) { return ::close(fd); };
    ops.rename = [](const char* from, const char* to) { return ::rename(from, to); };
    ops.unlink = [](const char* path) { return ::unlink(path); };
    return ops;
}

SaveResult SaveMemoFile(const CMemoStore& store, const std::string& memoPath, const std::string& tempPath,
                        const FileOps& ops)
{
    SaveResult result;
    // Tested before a file is opened, so a refusal here leaves an earlier temporary file as it
    // was.
    if (!store.Aligned()) {
        result.log.emplace_back(kMsgSaveInconsistent);
        return result;
    }
    bool complete = true;
    const std::string text = FormatMemoFile(store, complete);

    const int fd = ops.open(tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        result.log.emplace_back(kMsgCannotSave);
        return result;
    }
    // The new memo file keeps the permission bits of the old one.
    struct stat st {};
    // The rename puts the temporary file, mode included, in the place of the old one, so the mode
    // is set beforehand. The mask drops the file type bits. Without an old memo file, the mode
    // given to open stands, less the umask.
    if (::stat(memoPath.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        (void)::fchmod(fd, st.st_mode & 07777);

    const bool written = WriteAll(ops, fd, text) && ops.fsync(fd) == 0;
    // Closed even after a failed write, so the descriptor is not leaked. A failing close counts as
    // a failed save, since some file systems report write errors only there.
    const bool closed = ops.close(fd) == 0;
    if (!written || !closed) {
        ops.unlink(tempPath.c_str());
        result.log.emplace_back(kMsgCannotSave);
        return result;
    }
    if (!complete) {
        result.log.emplace_back(kMsgSaveInconsistent);
        return result;
    }
    if (ops.rename(tempPath.c_str(), memoPath.c_str()) != 0) {
        result.log.emplace_back(kMsgCannotSave);
        result.log.push_back("save " + tempPath + " , temporary");
        return result;
    }
    // The new name itself must reach the disk too.
    const int dir = ::open(DirectoryOf(memoPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure to open or sync the directory does not change the result, since the rename has
    // already taken place.
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    result.saved = true;
    result.log.push_back(memoPath + " " + std::string(kMsgSaved));
    return result;
}

}  // namespace memo
