// larkspan-cli script FILE.wav: loads the recording's script as the program
// does (answering the download question with yes) and prints the log and
// the script lines as one JSON object.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// args: the arguments after the command name.  Exit status kCliOk when a
// script was loaded, kCliFailed when none, kCliUsage for a wrong command line.
int RunScriptCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
