// Transcripts: a labelled transcription of a recording, read into memos.
//
// A transcript (base + ".trn" beside the recording) is a text of lines.  A
// label line names the next label number, a time range in seconds and a body:
//
//   1 0.0-2.5 speaker A
//   first text line       -> title of memo 0: "first text line speaker A"
//   second text line      -> item 1 of memo 0
//   2 2.5-4.0 speaker B
//   ...
//
// Each label becomes one memo whose frame covers the range (a parameter
// record with its own parameter text), with a "▲" overview record and a title
// made of the first text line after the label and the label body; every
// further text line is an item.  Lines starting with "%" are comments.
//
// Reading streams the file: memory stays bounded by the line limit below and
// the memos made, whatever the file's size.  The file is decoded as a whole,
// UTF-8 when all of it is valid UTF-8 (a leading byte-order mark is dropped),
// else CP932; lines end at LF, and every CR is removed from them.  A last line
// without line feed is read like the others.  Toolkit-free: results carry the
// log lines for the window to show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "memo/CMemoStore.h"

class CWavPara;

namespace memo {

// The longest line kept, in bytes as stored in the file.  A longer line keeps
// its first bytes (cut at a character boundary) and the rest up to its line
// feed is skipped, with a log line saying so.
inline constexpr std::size_t kTranscriptLineLimit = 65536;

// Log lines of the import.
inline constexpr std::string_view kMsgTranscriptOpenFailed = "trn file read failed.";
inline constexpr std::string_view kMsgTranscriptRead = " : trn file read.";
inline constexpr std::string_view kMsgWrongLine = "something wrong line : ";
inline constexpr std::string_view kMsgQuitToRead = "quit to read ";
inline constexpr std::string_view kMsgRangeLimited = "time range limited.";
inline constexpr std::string_view kMsgRangeExpanded = "expand range size.";
// The title a memo keeps until the first text line after its label.
inline constexpr std::string_view kNoLabelBody = "not exist label body in trn file.";

// What the import needs to know of the loaded recording.
struct TranscriptRecording {
    int32_t sampleFreq = 0;    // R
    int32_t quantBit = 16;
    int32_t channelCount = 1;
    int32_t totalLength = 0;   // N, samples per channel
    int32_t sectionLimit = 0;  // Lmax, the section-length setting
    int32_t freqHigh = 0;      // the upper display frequency (kept by the parameter record)
};
TranscriptRecording RecordingOf(const CWavPara& wave);

// ------------------------------------------------------------------ lines

// Tabs and full-width blanks become blanks, runs of blanks one blank, and
// blanks at both ends go.
std::string NormaliseTranscriptLine(std::string_view line);

struct TranscriptLabel {
    double start = 0.0;     // seconds, >= 0
    double end = 0.0;       // seconds, > start
    std::string_view body;  // the text after the second blank (never empty)
};
// A normalised line is a label when its first word is the decimal integer
// `number`, its second word is start "-" end (split at the first "-"; both
// plain decimal numbers with an optional fraction after "."; start >= 0 and
// end > start), and text follows the second word.  nullopt: a text line.
std::optional<TranscriptLabel> ParseLabelLine(std::string_view line, int number);

// The parameter text a label's memo carries: the wave-file values, the
// execution values with repeatTimes and executionSize, and the display ranges
// of the recording's rate, on three lines.
std::string TranscriptParamText(const TranscriptRecording& rec, int32_t repeatTimes, int32_t executionSize);

// ------------------------------------------------------------------ memos

// Turns lines into memos, one line at a time.  The memos are numbered by
// position (m_id 0, 1, ...); their overview marks step down the overview
// canvas as new memos' marks do, for a canvas overviewHeight pixels high.
class TranscriptImporter {
public:
    TranscriptImporter(const TranscriptRecording& rec, int overviewHeight);

    // One decoded line without its line feed (CRs still in it).  Returns
    // false when reading must stop: a label reaches the end of the recording
    // ("something wrong line : " + the line is logged; the memos made so far
    // stay).
    bool AddLine(std::string_view line);

    CMemoStore& Store() { return m_store; }
    const CMemoStore& Store() const { return m_store; }
    std::vector<std::string>& Log() { return m_log; }

private:
    void AddLabel(const TranscriptLabel& label);
    void AddText(std::string_view text);

    TranscriptRecording m_rec;
    int m_overviewHeight;
    CMemoStore m_store;
    std::vector<std::string> m_log;
    std::string m_pendingBody;   // the newest memo's label body until its title is set
    bool m_titlePending = false;
    int m_itemCount = 0;         // k of the next item of the newest memo, less one
};

// ------------------------------------------------------------------ files

// base + ".trn", the base being the path up to its last ".wav" found in any
// letter case (the path keeps its own case); nullopt without ".wav".
std::optional<std::string> TranscriptPathFor(std::string_view wavPath);

struct TranscriptReadResult {
    bool read = false;             // read to its end
    bool opened = false;           // the file was opened (memos may have been made)
    std::string path;              // the transcript (empty when there was no ".wav")
    CMemoStore store;              // the memos made (also those made before a stop)
    std::vector<std::string> log;  // the lines to log, in order
};
// Reads the transcript at path.  Log lines: "trn file read failed." (cannot
// be opened, or not a regular file); the import's lines; at a stop
// "something wrong line : " + line and "quit to read " + path; at the end
// path + " : trn file read.".
TranscriptReadResult ReadTranscriptFile(const std::string& path, const TranscriptRecording& rec,
                                        int overviewHeight);
// The same for the transcript beside a recording; a path without ".wav" logs
// "wavデータの拡張子が.wavではありません。" and reads nothing.
TranscriptReadResult ReadTranscriptFor(std::string_view wavPath, const TranscriptRecording& rec,
                                       int overviewHeight);

}  // namespace memo
