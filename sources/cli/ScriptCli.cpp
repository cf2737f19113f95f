/*
 * Runs LoadScript without a window and prints what came of it as JSON. The hooks collect the log
 * in memory and answer the download question, and the object is written only after loading has
 * finished. A failed load therefore still prints a whole object, with the exit status telling the
 * difference.
 */
#include "sources/cli/ScriptCli.h"

#include <cstdio>

#include "analysis/cli/CliCommands.h"
#include "app/ReadOrigin.h"
#include "sources/ScriptSource.h"
#include "sources/ToolLookup.h"
#include "sources/net/DownloadToFile.h"

namespace {

void WriteJsonArray(std::ostream& out, const std::vector<std::string>& items)
{
    out << '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
        out << (i ? ",\n    " : "\n    ");
        WriteJsonString(out, items[i]);
    }
    out << (items.empty() ? "]" : "\n  ]");
}

}  // namespace

int RunScriptCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    // rfind from position 0 can match only at the very start, so a leading "--" is refused as an
    // option while "a--b.wav" is accepted.
    if (args.size() != 1 || args[0].empty() || args[0].rfind("--", 0) == 0) {
        return CliError(err, "script needs exactly one WAV file", kCliUsage);
    }
    // The companion files sit beside the recording, named from its base path
    // as the read flow finds it.
    const std::string base = FindReadOrigin(args[0]).basePath;

    std::vector<std::string> log;
    ScriptSourceHooks hooks;
    hooks.log = [&log](const std::string& line) { log.push_back(line); };
    hooks.askDownload = [] { return true; };
    const DownloadLimits limits = DownloadLimitsFromEnvironment();
    // limits and err are held by reference and must outlive the hooks. The detailed reason goes to
    // err, while LoadScript puts its own general message into the log.
    hooks.download = [&limits, &err](const std::string& url, const std::string& path) {
        std::string reason;
        const bool ok = DownloadToFile(url, path, limits, &reason);
        if (!ok)
            CliError(err, reason);
        return ok;
    };
    hooks.programDir = RunningProgramDirectory();

    std::vector<std::string> lines;
    const bool loaded = LoadScript(base, hooks, lines);
    out << "{\n  \"log\": ";
    WriteJsonArray(out, log);
    out << ",\n  \"lines\": ";
    WriteJsonArray(out, lines);
    out << "\n}\n";
    return loaded ? kCliOk : kCliFailed;
}
