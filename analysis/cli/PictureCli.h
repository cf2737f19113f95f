// larkspan-cli picture: the grey-level picture of every section of a
// recording, one PNG file per section, from one read of the file.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Runs "picture ARGS..." (args[0] is "picture").  Returns the exit status
// of RunCli; errors go to err as one line, the progress line to progress.
int RunPictureCommand(const std::vector<std::string>& args, std::ostream& err,
                      std::ostream& progress);

// The paragraph of the usage text.
std::string PictureUsage();
