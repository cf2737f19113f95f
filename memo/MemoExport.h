// Memo export: the sound of the memos that pass the priority filter, joined
// in list order into one mono 16-bit WAV file beside the recording
// (base + "-ExportFromMemo.wav", or base + "-ExportFromMemo-wb.wav" when each
// excerpt is followed by an equally long silence).
//
// Each memo contributes the excerpt of its analysis frame: from its frame's
// first sample (section start + frame offset) on, as many samples of channel
// 1 as its parameter text gives: [SsftSize] + ([RepeatTimes] - 1) *
// [Interval].  An excerpt that runs past the end of its section is read on
// into the recording and cut at the recording's end, so the header's total
// is always exactly what is written.
//
// The file is written under a temporary name and renamed into place once it
// is complete, so a failed export never leaves a partial WAV under the final
// name, and an earlier export stays as it was until the new one replaces it.
// Toolkit-free: results carry the log lines for the window to show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "memo/CMemoStore.h"
#include "memo/MemoFile.h"

class CWavPara;

namespace memo {

inline constexpr std::string_view kExportSuffix = "-ExportFromMemo.wav";
inline constexpr std::string_view kExportBlankSuffix = "-ExportFromMemo-wb.wav";

inline constexpr std::string_view kMsgNoMemoToExport = "memo not found to export";
inline constexpr std::string_view kMsgExportCreateFailed = "could not create wave file to export";
inline constexpr std::string_view kMsgExportWriteFailed = "could not write wave file to export";
inline constexpr std::string_view kMsgExportTooLong = "the memos are too long to export as one wave file";
inline constexpr std::string_view kMsgExported = " exported";

// ------------------------------------------------------------------ sizes

// A memo's excerpt size from its parameter text.  Each of "[SsftSize]=",
// "[Interval]=" and "[RepeatTimes]=" must be followed by a whole decimal
// number (up to the next "[", trailing blanks removed).  error names the
// first of the three (in that order) that is missing or unreadable, with
// its log line; size is then 0.
struct ExcerptSize {
    int64_t size = 0;
    std::optional<std::string> error;  // the log line of the first bad key
};
ExcerptSize ExcerptSizeOf(std::string_view paramText);

// base + the export suffix, the base being the path up to its last ".wav"
// (letter case compared exactly); nullopt without ".wav".
std::optional<std::string> ExportPathFor(std::string_view wavPath, bool blank);

// ------------------------------------------------------------------ plan

struct ExportExcerpt {
    int position = 0;    // list position of the memo
    int64_t first = 0;   // first recording sample
    int64_t length = 0;  // samples, cut to the recording
};
struct ExportPlan {
    bool ok = false;                  // something (perhaps only the header) is to be written
    std::vector<std::string> log;     // lines to log, in order
    std::vector<ExportExcerpt> excerpts;
    bool blank = false;
    int64_t totalSamples = 0;         // T: the excerpts, doubled with silence
};
// Sizes every memo's excerpt (stopping at the first parameter text without
// a valid value: one of the three "...に誤りがあるようです。" lines) and
// keeps those that pass the priority filter, in list order.  An empty store
// logs "memo not found to export"; a memo without overview record logs
// "メモに内部的な不整合がありました。" and is left out.
ExportPlan PlanExport(const CMemoStore& store, int priorLimit, bool blank, int64_t recordingLength);

// ------------------------------------------------------------------ writing

// Where the samples come from: channel 1 of the recording.
class SampleSource {
public:
    virtual ~SampleSource() = default;
    // Fills out with samples [first, first + count), all inside the recording.
    virtual void Read(int64_t first, int32_t count, int16_t* out) = 0;
};

// Reads the recording through the 16-bit section load of the wave data: the
// section start is moved to each stretch asked for and put back when the
// source goes (the section's samples are reloaded by whoever needs them
// next).
class WaveSectionSource : public SampleSource {
public:
    explicit WaveSectionSource(CWavPara& wave);
    ~WaveSectionSource() override;
    WaveSectionSource(const WaveSectionSource&) = delete;
    WaveSectionSource& operator=(const WaveSectionSource&) = delete;
    void Read(int64_t first, int32_t count, int16_t* out) override;

private:
    CWavPara& m_wave;
    int32_t m_savedStart;
    int64_t m_loadedStart = -1;  // section start of m_sectionSamples16, -1 none
};

struct ExportResult {
    bool written = false;
    std::string path;               // the export's path (empty without ".wav")
    std::vector<std::string> log;   // lines to log, in order
};
// Writes the planned export to path through a temporary file beside it.
// Log lines: "could not create wave file to export" (the temporary file
// cannot be made), "could not write wave file to export" (writing, syncing
// or renaming failed; nothing is left behind), path + " exported".
ExportResult WriteExport(const ExportPlan& plan, int32_t sampleFreq, int32_t quantBit, const std::string& path,
                         SampleSource& source, const FileOps& ops = FileOps::Posix());

// The whole export of a loaded recording: plan, name, write.  Log lines of
// PlanExport, "wavデータの拡張子が.wavではありません。", and of WriteExport.
ExportResult ExportMemos(const CMemoStore& store, CWavPara& wave, std::string_view wavPath, int priorLimit,
                         bool blank, const FileOps& ops = FileOps::Posix());

}  // namespace memo
