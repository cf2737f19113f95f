// larkspan-cli pitch: the analysis of the spectrogram command followed by the
// pitch and harmonics extraction, written as a CSV table.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// args: "pitch", FILE.wav and the options (see CliUsage).  Writes
// DIR/pitch.csv; errors go to err as one line.  Returns the exit status.
int RunPitchCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
