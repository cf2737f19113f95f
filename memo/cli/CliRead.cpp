/*
 * Turns a named file into one CliRead holding the memos and the loaded recording. ReadForCli finds
 * the file's origin and hands a transcript (origin 3) to ReadTranscriptForCli; both keep the wave
 * result in waveResult and add the lines for a failure to memos.log. The two paths read in
 * opposite orders, because each second read needs a value from the first.
 */
#include "memo/cli/CliRead.h"

#include "app/ReadOrigin.h"
#include "memo/Transcript.h"

namespace memo {

namespace {

// The program's lines for a recording that cannot be read.
void LogWaveFailure(int result, std::vector<std::string>& log)
{
    log.emplace_back("ファイルの読み込みに失敗しました。");
    if (result == 4)
        log.emplace_back("wavファイルのチャンネル数は1か2になるようにしてください。");
    else if (result == 5)
        log.emplace_back("wavファイルの量子化数は16になるようにしてください。");
}

}  // namespace

CliRead ReadTranscriptForCli(const std::string& wavPath)
{
    CliRead read;
    read.wavPath = wavPath;
    read.wave = std::make_unique<CWavPara>();
    read.waveResult = read.wave->ReadWave(wavPath);
    if (read.waveResult != 0) {
        LogWaveFailure(read.waveResult, read.memos.log);
        return read;
    }
    // RecordingOf describes the loaded wave, so this must stay below the check of waveResult.
    TranscriptReadResult transcript = ReadTranscriptFor(wavPath, RecordingOf(*read.wave), kCliOverviewHeight);
    read.memos.read = transcript.read;
    read.memos.path = transcript.path;
    read.memos.log = std::move(transcript.log);
    read.memos.content.store = std::move(transcript.store);
    read.memos.content.headerOk = transcript.opened;
    read.memos.content.complete = transcript.read;
    return read;
}

CliRead ReadForCli(const std::string& namedPath)
{
    const ReadOrigin origin = FindReadOrigin(namedPath);
    if (origin.dataOrigin == 3)
        return ReadTranscriptForCli(origin.wavPath);
    CliRead read;
    read.wavPath = origin.wavPath;
    read.memos = ReadMemoFileFor(origin.wavPath, origin.dataOrigin);
    // The limit has to be known before the wave object is built; 0 means the memo file gave none.
    const int32_t limit = read.memos.content.memoSectionLength;
    read.wave = limit != 0 ? std::make_unique<CWavPara>(limit) : std::make_unique<CWavPara>();
    read.waveResult = read.wave->ReadWave(origin.wavPath);
    // Unlike the transcript path, the memos already read stay in the result.
    if (read.waveResult != 0)
        LogWaveFailure(read.waveResult, read.memos.log);
    return read;
}

}  // namespace memo
