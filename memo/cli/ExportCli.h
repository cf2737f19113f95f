// larkspan-cli export FILE --filter 0|1|2 [--blank] [--out OUT.wav]: the
// memo export of the program, from the command line.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// args without the program name, starting with "export".  Prints the lines
// the program logs for the export.  Returns the exit status: 0 written,
// 1 nothing to export, the recording unreadable or the file not writable,
// 2 wrong command line.
int RunExportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The usage paragraph of the command.
extern const char* const kExportUsage;
