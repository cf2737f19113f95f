// larkspan-cli memos FILE [--save OUT.lkp]: reads a memo file the way the
// program does and prints what it loaded as one JSON object.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// args without the program name, starting with "memos".  Returns the exit
// status: 0 read, 1 unreadable or malformed (the JSON is still printed for
// what was loaded) or the save failed, 2 wrong command line.
int RunMemosCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The usage paragraph of the command.
extern const char* const kMemosUsage;
