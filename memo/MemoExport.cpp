/*
 * Builds one WAV file from excerpts of a recording. ExportMemos drives the work: PlanExport turns
 * the store into sample ranges and a total without touching a file, ExportPathFor derives the
 * name, and WriteExport streams the ranges into a temporary file. The total must be final before
 * writing starts, because the header goes out first. Samples are pulled through SampleSource;
 * WaveSectionSource serves them by moving the section window of the shared CWavPara.
 */
#include "memo/MemoExport.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

#include "memo/MemoMessages.h"
#include "wave/CWavPara.h"
#include "wave/ParamBlock.h"

namespace memo {

namespace {

constexpr int32_t kWriteChunk = 65536;  // samples per write

// Writes all of data; false on an error.
bool WriteAll(const FileOps& ops, int fd, const void* data, std::size_t size)
{
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ops.write(fd, p, size);
        // An interrupted write took no bytes, so the same ones are tried again. A return of 0
        // counts as a failure below, since retrying it could loop forever.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void ToLittleEndian(int16_t* samples, std::size_t count)
{
    // WAV samples are little-endian, so a big-endian machine swaps the two bytes in place: 0x1234
    // becomes 0x3412.
    if constexpr (std::endian::native == std::endian::big)
        for (std::size_t i = 0; i < count; ++i)
            {
                const auto u = static_cast<uint16_t>(samples[i]);
                samples[i] = static_cast<int16_t>(static_cast<uint16_t>((u << 8) | (u >> 8)));
            }
}

}  // namespace

ExcerptSize ExcerptSizeOf(std::string_view paramText)
{
    using paramblock::ParamError;
    struct Key {
        std::string_view key;
        ParamError error;
    };
    static constexpr Key keys[] = {{paramblock::kKeySsftSize, ParamError::Size1},
                                   {paramblock::kKeyInterval, ParamError::Interval},
                                   {paramblock::kKeyRepeatTimes, ParamError::Repeat}};
    int64_t values[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const std::optional<std::string_view> text = paramblock::FindValue(paramText, keys[i].key);
        const std::optional<int32_t> value = text ? paramblock::ParseWhole(*text) : std::nullopt;
        if (!value)
            return ExcerptSize{0, paramblock::ErrorMessages(keys[i].error).front()};
        // With values 1024, 256 and 10 the result below is 1024 + 9 * 256 = 3328. A result under
        // zero is not refused here; PlanExport raises it to 0.
        values[i] = *value;
    }
    // 32-bit values: the product and sum stay far inside 64 bits.
    return ExcerptSize{values[0] + (values[2] - 1) * values[1], std::nullopt};
}

std::optional<std::string> ExportPathFor(std::string_view wavPath, bool blank)
{
    // The last ".wav" need not end the path, and what follows it is dropped: "talk.wav.bak" gives
    // "talk-ExportFromMemo.wav".
    const std::size_t pos = wavPath.rfind(".wav");
    if (pos == std::string_view::npos)
        return std::nullopt;
    return std::string(wavPath.substr(0, pos)) + std::string(blank ? kExportBlankSuffix : kExportSuffix);
}

ExportPlan PlanExport(const CMemoStore& store, int priorLimit, bool blank, int64_t recordingLength)
{
    ExportPlan plan;
    plan.blank = blank;
    if (store.Empty()) {
        plan.log.emplace_back(kMsgNoMemoToExport);
        return plan;
    }
    // Every memo's size first: one bad parameter text stops the export
    // before anything is written.
    std::vector<int64_t> sizes;
    sizes.reserve(store.m_paramMemos.size());
    for (const CArchMemo& param : store.m_paramMemos) {
        const ExcerptSize size = ExcerptSizeOf(param.m_memoText);
        // This comes before the priority filter, so a bad text stops the export even in a memo the
        // filter would leave out.
        if (size.error) {
            plan.log.push_back(*size.error);
            return plan;
        }
        sizes.push_back(size.size);
    }
    int64_t total = 0;
    for (int i = 0; i < store.Count(); ++i) {
        const std::optional<bool> passes = store.PassesPriorityFilter(i, priorLimit);
        if (!passes) {
            plan.log.emplace_back(kMsgInconsistent);
            continue;
        }
        if (!*passes)
            continue;
        const CArchMemo& param = store.m_paramMemos[i];
        // The frame's first sample; the part of the excerpt inside the
        // recording is what is written.
        const int64_t start = static_cast<int64_t>(param.m_sectionStart) + param.m_frameOffset;
        // In a recording of 10000 samples, start 9000 and size 3328 give 9000 to 10000, so length
        // 1000; start -100 and size 300 give 0 to 200. With first as the lower bound of end, the
        // length cannot go negative.
        const int64_t first = std::clamp<int64_t>(start, 0, recordingLength);
        const int64_t end = std::clamp<int64_t>(start + std::max<int64_t>(sizes[i], 0), first, recordingLength);
        plan.excerpts.push_back(ExportExcerpt{i, first, end - first});
        total += end - first;
    }
    plan.totalSamples = blank ? 2 * total : total;
    // The header holds 2 * T + 36 in 32 bits.
    if (2 * plan.totalSamples + 36 > std::numeric_limits<uint32_t>::max()) {
        // The largest total that passes is 2147483629, as twice that plus 36 is 4294967294. The
        // limit also lets WriteExport cast the total to 32 bits without loss.
        plan.log.emplace_back(kMsgExportTooLong);
        plan.excerpts.clear();
        return plan;
    }
    plan.ok = true;
    return plan;
}

WaveSectionSource::WaveSectionSource(CWavPara& wave) : m_wave(wave), m_savedStart(wave.m_sectionStart) {}

WaveSectionSource::~WaveSectionSource()
{
    m_wave.m_sectionStart = m_savedStart;
}

void WaveSectionSource::Read(int64_t first, int32_t count, int16_t* out)
{
    const int64_t length = m_wave.m_sectionLength;
    while (count > 0) {
        // The loaded section is reused while it covers first, so consecutive chunks need few
        // loads. With a section length of 1000 and 10000 samples in all, first = 9500 loads from
        // 9000 and copies from offset 500.
        if (m_loadedStart < 0 || first < m_loadedStart || first >= m_loadedStart + length) {
            // A section that starts at the sample asked for, kept inside the
            // recording.
            const int64_t start = std::clamp<int64_t>(first, 0, std::max<int64_t>(0, m_wave.m_totalLength - length));
            m_wave.m_sectionStart = static_cast<int32_t>(start);
            m_wave.LoadSection16();
            m_loadedStart = start;
        }
        const int64_t offset = first - m_loadedStart;
        const auto n = static_cast<int32_t>(std::min<int64_t>(count, length - offset));
        // The rest of the request becomes silence, so the caller still gets count samples and the
        // file keeps the length its header announced. Returning also matters because the loop
        // makes no progress when n is 0.
        if (!m_wave.m_sectionSamples16 || n <= 0) {
            std::fill(out, out + count, int16_t{0});  // no samples loaded
            return;
        }
        std::memcpy(out, m_wave.m_sectionSamples16.get() + offset, static_cast<std::size_t>(n) * sizeof(int16_t));
        out += n;
        first += n;
        count -= n;
    }
}

ExportResult WriteExport(const ExportPlan& plan, int32_t sampleFreq, int32_t quantBit, const std::string& path,
                         SampleSource& source, const FileOps& ops)
{
    ExportResult result;
    result.path = path;
    // A name of its own beside the export, so that the rename stays on one
    // file system and nothing else is touched.
    const std::string temp = path + "." + std::to_string(::getpid()) + ".part";
    // O_EXCL makes the open fail on an existing name instead of writing into that file. Only that
    // failure leads to the single retry, after the old file is removed.
    int fd = ops.open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST && ops.unlink(temp.c_str()) == 0)  // left by an earlier run that died
        fd = ops.open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        result.log.emplace_back(kMsgExportCreateFailed);
        return result;
    }

    const auto header = MakeWavHeader(sampleFreq, quantBit, static_cast<uint32_t>(plan.totalSamples));
    bool ok = WriteAll(ops, fd, header.data(), header.size());
    const auto buffer = std::make_unique<int16_t[]>(kWriteChunk);
    for (const ExportExcerpt& excerpt : plan.excerpts) {
        // The sound passes through one buffer in pieces: 150000 samples take 65536, 65536 and
        // 18928. Once ok is false, the loops of the remaining excerpts do nothing.
        for (int64_t done = 0; ok && done < excerpt.length;) {
            const auto n = static_cast<int32_t>(std::min<int64_t>(kWriteChunk, excerpt.length - done));
            source.Read(excerpt.first + done, n, buffer.get());
            ToLittleEndian(buffer.get(), static_cast<std::size_t>(n));
            ok = WriteAll(ops, fd, buffer.get(), static_cast<std::size_t>(n) * sizeof(int16_t));
            done += n;
        }
        if (plan.blank) {
            // The buffer still holds sound, so it is cleared before it serves as silence; the next
            // excerpt's Read fills it again.
            std::fill(buffer.get(), buffer.get() + kWriteChunk, int16_t{0});
            for (int64_t done = 0; ok && done < excerpt.length;) {
                const auto n = static_cast<int32_t>(std::min<int64_t>(kWriteChunk, excerpt.length - done));
                ok = WriteAll(ops, fd, buffer.get(), static_cast<std::size_t>(n) * sizeof(int16_t));
                done += n;
            }
        }
    }
    // The data is synced before the rename, so that the final name does not come to stand for
    // samples that never reached the disk.
    ok = ok && ops.fsync(fd) == 0;
    // close stands first in the expression so that the descriptor is released even after a
    // failure.
    ok = ops.close(fd) == 0 && ok;
    ok = ok && ops.rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ops.unlink(temp.c_str());
        result.log.emplace_back(kMsgExportWriteFailed);
        return result;
    }
    result.written = true;
    result.log.push_back(path + std::string(kMsgExported));
    return result;
}

ExportResult ExportMemos(const CMemoStore& store, CWavPara& wave, std::string_view wavPath, int priorLimit,
                         bool blank, const FileOps& ops)
{
    ExportResult result;
    ExportPlan plan = PlanExport(store, priorLimit, blank, wave.m_totalLength);
    result.log = std::move(plan.log);
    if (!plan.ok)
        return result;
    const std::optional<std::string> path = ExportPathFor(wavPath, blank);
    if (!path) {
        result.log.emplace_back(kMsgNoWavExtension);
        return result;
    }
    // Lives until the return, where its destructor puts the section start back whether or not the
    // write succeeded.
    WaveSectionSource source(wave);
    ExportResult written = WriteExport(plan, wave.m_sampleFreq, wave.m_quantBit, *path, source, ops);
    result.written = written.written;
    result.path = std::move(written.path);
    for (std::string& line : written.log)
        result.log.push_back(std::move(line));
    return result;
}

}  // namespace memo
