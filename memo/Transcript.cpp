#include "memo/Transcript.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "memo/MemoMessages.h"
#include "memo/TextDecode.h"
#include "wave/CWavPara.h"

namespace memo {

namespace {

constexpr std::string_view kFullWidthBlank = "\xE3\x80\x80";  // U+3000
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kReadChunk = 65536;

// The analysis set-up a label gets, by sampling frequency.
struct RateSetup {
    int32_t ssftSize;
    int32_t interval;
    int32_t titleFreq;  // F: the frequency of the title, the top of the items
};
RateSetup SetupFor(int32_t sampleFreq)
{
    return sampleFreq < 22050 ? RateSetup{2048, 256, 5900} : RateSetup{4096, 512, 7900};
}

bool AllDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A plain decimal number: digits with an optional "." and fraction, at least
// one digit, no sign and no exponent.
std::optional<double> ParseSeconds(std::string_view s)
{
    const std::size_t point = s.find('.');
    const std::string_view whole = s.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
    if (whole.empty() && fraction.empty())
        return std::nullopt;
    if ((!whole.empty() && !AllDigits(whole)) || (!fraction.empty() && !AllDigits(fraction)))
        return std::nullopt;
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::fixed);
    if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string Format(const char* format, auto... values)
{
    char text[64];
    const int n = std::snprintf(text, sizeof text, format, values...);
    return std::string(text, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof text) - 1)));
}

}  // namespace

TranscriptRecording RecordingOf(const CWavPara& wave)
{
    TranscriptRecording rec;
    rec.sampleFreq = wave.m_sampleFreq;
    rec.quantBit = wave.m_quantBit;
    rec.channelCount = wave.m_channelCount;
    rec.totalLength = wave.m_totalLength;
    rec.sectionLimit = wave.m_sectionLimit;
    rec.freqHigh = wave.m_freqHigh;
    return rec;
}

// ------------------------------------------------------------------ lines

std::string NormaliseTranscriptLine(std::string_view line)
{
    std::string out;
    out.reserve(line.size());
    bool blank = true;  // drops leading blanks and runs
    for (std::size_t i = 0; i < line.size(); ++i) {
        bool isBlank = line[i] == ' ' || line[i] == '\t';
        if (!isBlank && line.substr(i, kFullWidthBlank.size()) == kFullWidthBlank) {
            isBlank = true;
            i += kFullWidthBlank.size() - 1;
        }
        if (isBlank) {
            if (!blank)
                out += ' ';
            blank = true;
        } else {
            out += line[i];
            blank = false;
        }
    }
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::optional<TranscriptLabel> ParseLabelLine(std::string_view line, int number)
{
    const std::size_t first = line.find(' ');
    if (first == std::string_view::npos)
        return std::nullopt;
    const std::string_view word = line.substr(0, first);
    if (!AllDigits(word))
        return std::nullopt;
    long long value = 0;
    const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || ptr != word.data() + word.size() || value != number)
        return std::nullopt;

    const std::string_view rest = line.substr(first + 1);
    const std::size_t second = rest.find(' ');
    if (second == std::string_view::npos || second + 1 >= rest.size())
        return std::nullopt;
    const std::string_view range = rest.substr(0, second);
    const std::size_t dash = range.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    const std::optional<double> start = ParseSeconds(range.substr(0, dash));
    const std::optional<double> end = ParseSeconds(range.substr(dash + 1));
    if (!start || !end || *start < 0.0 || !(*end > *start))
        return std::nullopt;
    return TranscriptLabel{*start, *end, rest.substr(second + 1)};
}

std::string TranscriptParamText(const TranscriptRecording& rec, int32_t repeatTimes, int32_t executionSize)
{
    const bool low = rec.sampleFreq < 22050;
    const auto seconds = [&rec](int64_t samples) {
        return rec.sampleFreq != 0 ? static_cast<long double>(samples) / rec.sampleFreq : 0.0L;
    };
    std::string text = "    ///// wave file parameter /////     \n[SampleFreq]=";
    text += Format("%ld", static_cast<long>(rec.sampleFreq)) + " [QuantBit]=";
    text += Format("%ld", static_cast<long>(rec.quantBit)) + " [ChannelCount]=";
    text += Format("%ld", static_cast<long>(rec.channelCount)) + " [TotalLength]=";
    text += Format("%ld", static_cast<long>(rec.totalLength)) + " [TotalSec]=";
    text += Format("%Lf", seconds(rec.totalLength));
    text += low ? "[s] \n     ///// execution parameter /////     \n"
                  "[SsftSize]=2048 [SsftSec]=0.047[s] [Interval]=256 [RepeatTimes]="
                : "[s] \n     ///// execution parameter /////     \n"
                  "[SsftSize]=4096 [SsftSec]=0.093[s] [Interval]=512 [RepeatTimes]=";
    text += Format("%ld", static_cast<long>(repeatTimes)) + " [NoiseParameter]=0.0005000000 [ExcutionSize]=";
    text += Format("%ld", static_cast<long>(executionSize)) + " [ExcutionSec]=";
    text += Format("%Lf", seconds(executionSize));
    text += low ? "[s] [FreqrRnage]=[0,6000] [dBRnage]=[-130.0,0.0]" : "[s] [FreqrRnage]=[0,8000] [dBRnage]=[-160.0,0.0]";
    return text;
}

// ------------------------------------------------------------------ memos

TranscriptImporter::TranscriptImporter(const TranscriptRecording& rec, int overviewHeight)
    : m_rec(rec), m_overviewHeight(overviewHeight)
{
}

bool TranscriptImporter::AddLine(std::string_view rawLine)
{
    std::string line(rawLine);
    std::erase(line, '\r');
    if (!line.empty() && line.front() == '%')
        return true;
    const std::string normalised = NormaliseTranscriptLine(line);
    if (const auto label = ParseLabelLine(normalised, m_store.Count() + 1)) {
        // The end sample must lie inside the recording; checked on the
        // product so that absurd times never reach an integer.
        if (static_cast<double>(m_rec.sampleFreq) * label->end >= static_cast<double>(m_rec.totalLength)) {
            m_log.push_back(std::string(kMsgWrongLine) + normalised);
            return false;
        }
        AddLabel(*label);
        return true;
    }
    AddText(normalised);
    return true;
}

void TranscriptImporter::AddLabel(const TranscriptLabel& label)
{
    const int32_t n = m_rec.totalLength;
    const int32_t lmax = m_rec.sectionLimit;
    const RateSetup setup = SetupFor(m_rec.sampleFreq);
    // 0 <= s < e < N, so both fit 32 bits.
    const auto s = static_cast<int32_t>(static_cast<double>(m_rec.sampleFreq) * label.start);
    auto e = static_cast<int32_t>(static_cast<double>(m_rec.sampleFreq) * label.end);
    if (static_cast<int64_t>(lmax) < static_cast<int64_t>(e) - s) {
        e = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(s) + lmax, std::numeric_limits<int32_t>::max()));
        m_log.emplace_back(kMsgRangeLimited);
    }
    int64_t repeatTimes = (static_cast<int64_t>(e) - setup.ssftSize - s - 1) / setup.interval;
    if (repeatTimes < 10) {
        repeatTimes = 10;
        m_log.emplace_back(kMsgRangeExpanded);
    }
    const int64_t executionSize = (repeatTimes + 1) * setup.interval;

    const int32_t id = m_store.Count();
    CArchMemo param;
    param.m_memoText = TranscriptParamText(m_rec, static_cast<int32_t>(repeatTimes), static_cast<int32_t>(executionSize));
    param.m_sectionLength = lmax;
    param.m_sectionStart = static_cast<int32_t>(
        std::max<int64_t>(0, std::min<int64_t>(s, static_cast<int64_t>(n) - lmax - 1)));
    param.m_frameOffset = s - param.m_sectionStart;
    param.m_freq = m_rec.freqHigh;

    CArchMemo overview;
    overview.m_xRatio = Ratio(param.m_sectionStart + param.m_frameOffset, n);
    overview.m_yRatio = Ratio(OverviewHeight(m_overviewHeight, id), m_overviewHeight);

    CArchMemo title;
    title.m_memoText = kNoLabelBody;
    title.m_xRatio = title.m_yRatio = 0.01f;
    title.m_freq = setup.titleFreq;

    m_store.AppendMemo(std::move(param), std::move(overview), CMemoStore::TermList{std::move(title)});
    m_pendingBody = label.body;
    m_titlePending = true;
    m_itemCount = 0;
}

void TranscriptImporter::AddText(std::string_view text)
{
    if (m_store.Empty())
        return;
    CMemoStore::TermList& terms = m_store.m_termLists.back();
    if (m_titlePending) {
        terms.front().m_memoText = std::string(text) + " " + m_pendingBody;
        m_pendingBody.clear();
        m_titlePending = false;
        return;
    }
    const int k = ++m_itemCount;
    const double top = SetupFor(m_rec.sampleFreq).titleFreq;
    CArchMemo item;
    item.m_memoText = text;
    item.m_id = terms.front().m_id;
    item.m_index = k;
    item.m_xRatio = 0.01f;
    item.m_yRatio = static_cast<float>(k * 0.1 + 0.01);
    item.m_freq = static_cast<int32_t>(std::max(500.0, std::trunc(top - k * 0.1 * top)));
    terms.push_back(std::move(item));
}

// ------------------------------------------------------------------ files

namespace {

// An open file descriptor, closed at the end of its scope.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Reads up to size bytes: the count, 0 at the end of the file, -1 on an
// error.
ssize_t ReadSome(int fd, char* data, std::size_t size)
{
    while (true) {
        const ssize_t n = ::read(fd, data, size);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

// Bytes of a UTF-8 sequence by its lead byte; 0 for a byte that cannot lead.
int Utf8Length(unsigned char c)
{
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        return 2;
    if (c >= 0xE0 && c <= 0xEF)
        return 3;
    if (c >= 0xF0 && c <= 0xF4)
        return 4;
    return 0;
}

// Is the whole file valid UTF-8?  Streams it in chunks, carrying a sequence
// cut by a chunk's end over to the next chunk.  nullopt on a read error.
std::optional<bool> FileIsUtf8(int fd)
{
    std::string chunk;
    auto buffer = std::make_unique<char[]>(kReadChunk);
    while (true) {
        const ssize_t n = ReadSome(fd, buffer.get(), kReadChunk);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return IsValidUtf8(chunk);  // a sequence still open here is cut short
        chunk.append(buffer.get(), static_cast<std::size_t>(n));
        // Hold back a sequence that the chunk ends in the middle of.
        std::size_t cut = chunk.size();
        for (std::size_t back = 1; back <= 3 && back <= chunk.size(); ++back) {
            const auto c = static_cast<unsigned char>(chunk[chunk.size() - back]);
            if (c >= 0x80 && c <= 0xBF)
                continue;  // a continuation byte: look further back
            if (Utf8Length(c) > static_cast<int>(back))
                cut = chunk.size() - back;
            break;
        }
        if (!IsValidUtf8(std::string_view(chunk).substr(0, cut)))
            return false;
        chunk.erase(0, cut);
    }
}

// The length of the longest prefix of bytes (at most limit) that ends on a
// character boundary of the file's encoding.
std::size_t CutAtCharacter(std::string_view bytes, std::size_t limit, bool utf8)
{
    if (bytes.size() <= limit)
        return bytes.size();
    if (utf8) {
        std::size_t cut = limit;
        while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
            --cut;
        return cut;
    }
    // CP932: walk the characters from the start (a trail byte may look like
    // a lead byte, so only a walk tells them apart).
    std::size_t i = 0;
    while (i < limit) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const std::size_t width = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC) ? 2 : 1;
        if (i + width > limit)
            break;
        i += width;
    }
    return i;
}

}  // namespace

std::optional<std::string> TranscriptPathFor(std::string_view wavPath)
{
    std::string lower(wavPath);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::size_t pos = lower.rfind(".wav");
    if (pos == std::string::npos)
        return std::nullopt;
    return std::string(wavPath.substr(0, pos)) + ".trn";
}

TranscriptReadResult ReadTranscriptFile(const std::string& path, const TranscriptRecording& rec, int overviewHeight)
{
    TranscriptReadResult result;
    result.path = path;

    // Only a regular file: a FIFO or a device would block or never end.
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    struct stat info {};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        result.log.emplace_back(kMsgTranscriptOpenFailed);
        return result;
    }
    // The encoding is decided for the whole file, as for every text file the
    // program reads: a first pass checks it, the second reads the lines.
    const std::optional<bool> isUtf8 = FileIsUtf8(file.fd);
    if (!isUtf8 || ::lseek(file.fd, 0, SEEK_SET) != 0) {
        result.log.emplace_back(kMsgTranscriptOpenFailed);
        return result;
    }
    const bool utf8 = *isUtf8;
    result.opened = true;

    TranscriptImporter importer(rec, overviewHeight);
    Cp932Decoder cp932;
    std::string line;              // the raw bytes of the line being read, at most the limit (+ 1 to tell)
    bool overLong = false;         // the line ran past the limit: the rest is skipped
    long lineNumber = 0;
    bool stopped = false;
    bool atStart = true;
    auto processLine = [&]() {
        ++lineNumber;
        if (overLong) {
            line.resize(CutAtCharacter(line, kTranscriptLineLimit, utf8));
            importer.Log().push_back("trn line " + std::to_string(lineNumber) + " is longer than " +
                                 std::to_string(kTranscriptLineLimit) + " bytes: only its first " +
                                 std::to_string(line.size()) + " bytes are read.");
        }
        const bool go = utf8 ? importer.AddLine(line) : importer.AddLine(cp932.Decode(line));
        line.clear();
        overLong = false;
        return go;
    };

    auto buffer = std::make_unique<char[]>(kReadChunk);
    bool failed = false;
    while (!stopped) {
        const ssize_t n = ReadSome(file.fd, buffer.get(), kReadChunk);
        if (n <= 0) {
            failed = n < 0;
            break;
        }
        std::string_view chunk(buffer.get(), static_cast<std::size_t>(n));
        if (atStart && utf8 && chunk.substr(0, kByteOrderMark.size()) == kByteOrderMark)
            chunk.remove_prefix(kByteOrderMark.size());
        atStart = false;
        while (!chunk.empty()) {
            const std::size_t lf = chunk.find('\n');
            const std::string_view piece = chunk.substr(0, lf);
            if (!overLong) {
                // Keep one byte past the limit so that a character cut by the
                // limit can be told from one that ends at it.
                const std::size_t room = kTranscriptLineLimit + 1 - line.size();
                line.append(piece.substr(0, room));
                overLong = line.size() > kTranscriptLineLimit || piece.size() > room;
            }
            if (lf == std::string_view::npos)
                break;
            chunk.remove_prefix(lf + 1);
            if (!processLine()) {
                stopped = true;
                break;
            }
        }
    }
    // A last line without line feed is a line too.
    if (!stopped && !failed && (!line.empty() || overLong) && !processLine())
        stopped = true;

    result.store = std::move(importer.Store());
    result.log = std::move(importer.Log());
    if (failed) {
        // The memos read before the error stay, as at a stop.
        result.log.emplace_back(kMsgTranscriptOpenFailed);
        return result;
    }
    if (stopped) {
        result.log.push_back(std::string(kMsgQuitToRead) + path);
        return result;
    }
    result.log.push_back(path + std::string(kMsgTranscriptRead));
    result.read = true;
    return result;
}

TranscriptReadResult ReadTranscriptFor(std::string_view wavPath, const TranscriptRecording& rec, int overviewHeight)
{
    const std::optional<std::string> path = TranscriptPathFor(wavPath);
    if (!path) {
        TranscriptReadResult result;
        result.log.emplace_back(kMsgNoWavExtension);
        return result;
    }
    return ReadTranscriptFile(*path, rec, overviewHeight);
}

}  // namespace memo
