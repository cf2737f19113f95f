// larkspan-cli stretch: the play range at a chosen speed, written to a WAV
// file exactly as the player would sound it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Runs "stretch FILE.wav --speed S --out OUT.wav [--section-start N]
// [--start P] [--length Q]" (args[0] is "stretch").  A summary goes to out as
// JSON, errors as one line to err.  Returns the exit status of larkspan-cli.
int RunStretchCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
