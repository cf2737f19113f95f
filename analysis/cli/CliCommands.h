// The commands of larkspan-cli, kept apart from main() so that they can be
// run with any argument list and output streams.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Exit statuses of the command-line program.
inline constexpr int kCliOk = 0;
inline constexpr int kCliFailed = 1;  // the file could not be read, analysed or written
inline constexpr int kCliUsage = 2;   // unknown command, option or value

// Runs the command named by args (without the program name).  Results go to
// out, errors as one line to err.  Returns the exit status.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The usage text that --help prints.
std::string CliUsage();
