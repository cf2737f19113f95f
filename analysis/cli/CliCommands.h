// The commands of larkspan-cli, kept apart from main() so that they can be
// run with any argument list and output streams.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/CWorkMemory.h"
#include "wave/CWavPara.h"

// Exit statuses of the command-line program.
inline constexpr int kCliOk = 0;
inline constexpr int kCliFailed = 1;  // the file could not be read, analysed or written
inline constexpr int kCliUsage = 2;   // unknown command, option or value

// Runs the command named by args (without the program name).  Results go to
// out, errors as one line to err.  Returns the exit status.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The usage text that --help prints.
std::string CliUsage();

// An argument or path as error messages quote it: control characters are
// written escaped (\n, \t, \x01), so that every error stays one line.
std::string CliOneLine(const std::string& text);

// Writes an error of a command as its one line on err: "larkspan-cli: "
// and the message (escaped by CliOneLine); a command-line error also points
// to --help.  Returns the exit status that goes with it.
int CliError(std::ostream& err, const std::string& message, int status = kCliFailed);

// True when both paths name one existing file (also through other names or
// links): a command refuses to write its output over its own input.
bool CliSameFile(const std::string& a, const std::string& b);

// Writes text as a JSON string: quoted, with quotes, backslashes and control
// characters escaped (the bytes of UTF-8 text pass unchanged).
void WriteJsonString(std::ostream& out, std::string_view text);

// A frame analysed as the spectrogram command analyses it, for the commands
// that build on that analysis.
struct CliFrameAnalysis {
    CWavPara wave;         // the recording, with the section loaded
    CWorkMemory work;      // both decibel pictures of the frame
    int frameOffset = 0;   // of the frame inside the section
    std::string outDir;
    std::map<std::string, std::string> choices;  // the choice options given, with their values
};

// Parses args (the command's name, FILE.wav, the options of the spectrogram
// command, and each option of `choices` with one of its listed values) and
// runs the spectrogram command's analysis into analysis.  Returns kCliOk, or
// the exit status after one error line on err.
int AnalyseLikeSpectrogram(const std::vector<std::string>& args,
                           const std::map<std::string, std::vector<std::string>>& choices,
                           CliFrameAnalysis& analysis, std::ostream& err);
