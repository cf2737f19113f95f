/*
 * Parses the export arguments, loads the memos and the recording through ReadForCli, and writes
 * the chosen excerpts. Without --out, ExportMemos does the whole job from the recording's path;
 * with it, PlanExport and WriteExport run separately so that the output name can be given. Log
 * lines go to out, while errors go to err through CliError, which also supplies the exit status.
 */
#include "memo/cli/ExportCli.h"

#include <optional>

#include "analysis/cli/CliCommands.h"
#include "memo/MemoExport.h"
#include "memo/cli/CliRead.h"

const char* const kExportUsage = R"(  export FILE --filter 0|1|2 [--blank] [--out OUT.wav]
      Reads FILE as the program does (FILE.lkp, FILE.txt or FILE.trn beside
      FILE.wav, or FILE.wav with its memo file) and exports the excerpts of
      the memos that pass the priority filter (0 high only, 1 high and
      middle, 2 all) to FILE-ExportFromMemo.wav, or with --blank, each
      excerpt followed by as much silence, to FILE-ExportFromMemo-wb.wav;
      --out names another file.  Prints the lines the program logs for the
      export.  Exit status 1 when there is nothing to export, the recording
      cannot be read or the file cannot be written.
)";

namespace {

int Usage(std::ostream& err, const std::string& message)
{
    return CliError(err, message, kCliUsage);
}

}  // namespace

int RunExportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    std::string file, outPath;
    std::optional<int> filter;
    bool blank = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--blank") {
            blank = true;
        } else if (arg == "--filter" || arg == "--out") {
            // The next argument is taken as the value whatever it looks like, so "--out --blank"
            // names a file "--blank".
            if (i + 1 >= args.size())
                return Usage(err, arg + " needs a value");
            const std::string& value = args[++i];
            if (arg == "--out") {
                if (value.empty())
                    return Usage(err, "--out needs a file name");
                outPath = value;
            } else if (value == "0" || value == "1" || value == "2") {
                // The test above leaves a single digit, so '2' - '0' gives 2.
                filter = value[0] - '0';
            } else {
                return Usage(err, "--filter must be 0, 1 or 2, not '" + value + "'");
            }
        } else if (arg.rfind("--", 0) == 0) {
            // rfind from position 0 matches only at the start: "--x" is refused here, but
            // "a--b.wav" is a file name.
            return Usage(err, "unknown option '" + arg + "' for export");
        } else if (!file.empty()) {
            return Usage(err, "more than one file: '" + arg + "'");
        } else {
            file = arg;
        }
    }
    if (file.empty())
        return Usage(err, "export needs a memo file, transcript or WAV file");
    // The optional keeps a missing --filter apart from 0, which is a valid filter.
    if (!filter)
        return Usage(err, "export needs --filter 0, 1 or 2");

    memo::CliRead read = memo::ReadForCli(file);
    if (read.waveResult != 0) {
        for (const std::string& line : read.memos.log)
            out << line << '\n';
        return CliError(err, "cannot read the recording of " + file);
    }
    // The recording's path is known only after the read, and the check must come before anything
    // is written over it.
    if (!outPath.empty() && CliSameFile(outPath, read.wavPath))
        return Usage(err, "--out names the recording itself: " + outPath);
    const CMemoStore& store = read.memos.content.store;
    CWavPara& wave = *read.wave;
    memo::ExportResult result;
    if (outPath.empty()) {
        result = memo::ExportMemos(store, wave, read.wavPath, *filter, blank);
    } else {
        // The plan needs the recording's total length, so the wave must be loaded by now. Its
        // lines come first in the log, then those of the write; a plan that is not ok opens no
        // output.
        memo::ExportPlan plan = memo::PlanExport(store, *filter, blank, wave.m_totalLength);
        result.log = std::move(plan.log);
        if (plan.ok) {
            memo::WaveSectionSource source(wave);
            memo::ExportResult written = memo::WriteExport(plan, wave.m_sampleFreq, wave.m_quantBit, outPath, source);
            result.written = written.written;
            result.log.insert(result.log.end(), written.log.begin(), written.log.end());
        }
    }
    for (const std::string& line : result.log)
        out << line << '\n';
    return result.written ? kCliOk : CliError(err, "nothing was exported (see the lines above)");
}
