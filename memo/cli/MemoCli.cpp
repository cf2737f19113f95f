/*
 * Reads the memos of a named file, saves them again if asked, and prints the outcome as one JSON
 * object. RunMemosCommand finds the file's origin, takes the memos from the transcript or the memo
 * file, and passes the store to JsonMemos, which builds its records with JsonRecord, JsonFloat and
 * JsonLines's sibling WriteJsonString. The save runs before the printing so that its lines can
 * join the output, and the exit status is settled last.
 */
#include "memo/cli/MemoCli.h"

#include <charconv>
#include <string_view>

#include "analysis/cli/CliCommands.h"
#include "app/ReadOrigin.h"
#include "memo/MemoFile.h"
#include "memo/cli/CliRead.h"

const char* const kMemosUsage = R"(  memos FILE [--save OUT.lkp]
      Reads a memo file (FILE.lkp or FILE.txt, or the memo file beside
      FILE.wav: FILE.lkp, else FILE.txt) as the program does and prints one
      JSON object: "log" (the lines the program logs for the read),
      "memoSectionLength" and "memos", each with "id", "param", "overview"
      and "terms" (a list); every record has "index", "text", "priority"
      (the raw text), "sectionLength", "sectionStart", "frameOffset",
      "freq", "xRatio" and "yRatio".  --save writes the memos that were
      loaded to OUT.lkp as the program saves them (through OUT-0.lkp) and
      adds its lines as "saveLog".  Exit status 1 when the file is missing
      or malformed (the memos read up to the fault are still printed) or
      the save fails.
      A transcript (FILE.trn) is imported beside its recording FILE.wav as
      the program does (overview marks placed for an overview 100 pixels
      high); "log" holds the transcript's lines and "memoSectionLength" is 0.
)";

namespace {

// The shortest text that reads back as the same float.
void JsonFloat(std::ostream& out, float v)
{
    // to_chars writes no terminating zero, so the length is taken from ptr. 0.25f comes out as
    // 0.25.
    char buffer[64];
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.write(buffer, ptr - buffer);
}

void JsonLines(std::ostream& out, const std::vector<std::string>& lines)
{
    out << '[';
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The separator goes before each element but the first, which leaves no trailing comma.
        if (i)
            out << ", ";
        WriteJsonString(out, lines[i]);
    }
    out << ']';
}

void JsonRecord(std::ostream& out, const CArchMemo& r)
{
    out << "{\"index\": " << r.m_index << ", \"text\": ";
    WriteJsonString(out, r.m_memoText);
    out << ", \"priority\": ";
    WriteJsonString(out, r.m_priority);
    out << ", \"sectionLength\": " << r.m_sectionLength << ", \"sectionStart\": " << r.m_sectionStart
        << ", \"frameOffset\": " << r.m_frameOffset << ", \"freq\": " << r.m_freq << ", \"xRatio\": ";
    JsonFloat(out, r.m_xRatio);
    out << ", \"yRatio\": ";
    JsonFloat(out, r.m_yRatio);
    out << '}';
}

// Reads the param, overview and term lists at the same position i, so the three must be aligned:
// entry i of each belongs to the same memo.
void JsonMemos(std::ostream& out, const CMemoStore& store)
{
    out << "[";
    for (int i = 0; i < store.Count(); ++i) {
        out << (i ? ",\n    " : "\n    ") << "{\"id\": " << store.m_paramMemos[i].m_id << ",\n     \"param\": ";
        JsonRecord(out, store.m_paramMemos[i]);
        out << ",\n     \"overview\": ";
        JsonRecord(out, store.m_titleSubMemos[i]);
        out << ",\n     \"terms\": [";
        const CMemoStore::TermList& terms = store.m_termLists[i];
        for (std::size_t j = 0; j < terms.size(); ++j) {
            out << (j ? ",\n       " : "\n       ");
            JsonRecord(out, terms[j]);
        }
        out << "]}";
    }
    // An empty store prints as [] on one line; otherwise the bracket closes on its own line.
    out << (store.Empty() ? "]" : "\n  ]");
}

// The temporary file of a save to `path`: its name without ".lkp", then
// "-0.lkp", beside it.
std::string TempPathFor(const std::string& path)
{
    constexpr std::string_view suffix = ".lkp";
    // The size is compared first because the unsigned subtraction would wrap for a name shorter
    // than the suffix. "a.lkp" gives "a-0.lkp"; "a.txt" has no suffix to drop and gives
    // "a.txt-0.lkp".
    std::string base = path;
    if (base.size() >= suffix.size() && base.compare(base.size() - suffix.size(), suffix.size(), suffix) == 0)
        base.resize(base.size() - suffix.size());
    return base + "-0.lkp";
}

}  // namespace

int RunMemosCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    std::string file, savePath;
    bool saving = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--save") {
            // A second --save is refused as well as a missing value. An empty value passes here
            // and is caught after the loop.
            if (saving || i + 1 >= args.size()) {
                return CliError(err, "--save needs one OUT.lkp", kCliUsage);
            }
            saving = true;
            savePath = args[++i];
        } else if (args[i].rfind("--", 0) == 0) {
            return CliError(err, "unknown option '" + args[i] + "' for memos", kCliUsage);
        } else if (!file.empty()) {
            return CliError(err, "more than one file: '" + args[i] + "'", kCliUsage);
        } else {
            file = args[i];
        }
    }
    if (file.empty() || (saving && savePath.empty())) {
        return CliError(err, "memos needs a memo file, a transcript or a WAV file", kCliUsage);
    }

    // What kind of file was named, and the recording it belongs to, as the
    // read flow works it out.
    const ReadOrigin origin = FindReadOrigin(file);
    // Tested before the read and the save, so a wrong name ends the command with the recording
    // untouched.
    if (saving && CliSameFile(savePath, origin.wavPath))
        return CliError(err, "--save names the recording itself: " + savePath, kCliUsage);
    // Only the memos are kept from a transcript read; its wave object is freed at the end of this
    // statement. On the memo file path the recording is not loaded at all.
    memo::MemoReadResult read = origin.dataOrigin == 3 ? memo::ReadTranscriptForCli(origin.wavPath).memos
                                                       : memo::ReadMemoFileFor(origin.wavPath, origin.dataOrigin);
    const CMemoStore& store = read.content.store;

    std::vector<std::string> saveLog;
    bool saved = true;
    // A file that could not be read at all leaves nothing to save; one that
    // is malformed is saved with what was loaded (a way to mend it).
    if (saving) {
        if (read.path.empty() || !read.content.headerOk) {
            // saveLog stays empty here, and is still printed as [] because --save was given.
            saved = false;
        } else {
            memo::SaveResult result = memo::SaveMemoFile(store, savePath, TempPathFor(savePath));
            saved = result.saved;
            saveLog = std::move(result.log);
        }
    }

    // Printed before the failures are reported, so a caller gets the log and the loaded memos even
    // when the exit status is not 0.
    out << "{\n  \"log\": ";
    JsonLines(out, read.log);
    out << ",\n  \"memoSectionLength\": " << read.content.memoSectionLength << ",\n  \"memos\": ";
    JsonMemos(out, store);
    if (saving) {
        out << ",\n  \"saveLog\": ";
        JsonLines(out, saveLog);
    }
    out << "\n}\n";
    // A failed read is reported ahead of a failed save, so when both fail only this message
    // appears. A malformed file whose memos were saved ends here too.
    if (!read.read)
        return CliError(err, "the memos of " + file + " could not be read (see \"log\")");
    if (!saved)
        return CliError(err, "the memos were not saved to " + savePath);
    return kCliOk;
}
