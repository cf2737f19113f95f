// Reading a named file for the memo commands of larkspan-cli the way the
// program's read flow does: a memo file (or the memo file beside a WAV file)
// before its recording, a transcript after it.
#pragma once

#include <memory>
#include <string>

#include "memo/MemoFile.h"
#include "wave/CWavPara.h"

namespace memo {

// The overview canvas height the command line places overview marks for (the
// program uses the height of its overview canvas): a mark's height ratio is
// then a multiple of 0.01.
inline constexpr int kCliOverviewHeight = 100;

struct CliRead {
    std::string wavPath;             // the recording's path
    std::unique_ptr<CWavPara> wave;  // the recording (m_totalLength 0 when unread)
    int waveResult = -1;             // ReadWave's result; -1 when not read
    MemoReadResult memos;            // the memos and the lines the program logs for them
};

// Transcript beside wavPath: the recording is read first (a default
// section limit), then the transcript.  memos.read is true when the
// transcript was read to its end; memos.content.headerOk when it was opened.
// A recording that cannot be read logs the program's lines for it and
// leaves the memos empty.
CliRead ReadTranscriptForCli(const std::string& wavPath);

// Any file the program opens: ".lkp", ".txt" and ".trn" names and WAV
// files (whose memo file is read), with the recording read too.
CliRead ReadForCli(const std::string& namedPath);

}  // namespace memo
