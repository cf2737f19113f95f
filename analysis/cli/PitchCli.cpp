/*
 * Turns one recording into DIR/pitch.csv. RunPitchCommand has AnalyseLikeSpectrogram parse the
 * options and fill a CliFrameAnalysis, then runs ExtractPitchCurves on its work memory. PitchTable
 * reads the resulting curves, so it may run only after the extraction has succeeded. The output
 * folder is touched last, and a run that fails earlier leaves no folder or file from this code.
 */
#include "analysis/cli/PitchCli.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "analysis/Pitch.h"
#include "analysis/cli/CliCommands.h"

namespace {

// One row per slice; the time is the slice's centre in seconds from the
// start of the file.
std::string PitchTable(const CliFrameAnalysis& analysis)
{
    const CWorkMemory& work = analysis.work;
    const double rate = analysis.wave.m_sampleFreq;
    // Counted in samples of the whole file: with section start 0, frame offset 0 and an FFT size
    // of 1024, slice 0 is centred on sample 512, and each later slice lies one hop further.
    const double firstCentre = static_cast<double>(analysis.wave.m_sectionStart) + analysis.frameOffset +
                               work.m_fftSize / 2.0;
    std::string table = "slice,time_s,pitch_hz,level,slice_power,harmonic_power\n";
    // At most 138 bytes are needed: 11 for the int, 24 for each of the five doubles, six
    // separators and the final zero.
    char row[200];
    for (int k = 0; k < work.m_sliceCount; ++k) {
        const double time = (firstCentre + static_cast<double>(k) * work.m_hop) / rate;
        std::snprintf(row, sizeof row, "%d,%.17g,%.17g,%.17g,%.17g,%.17g\n", k, time, work.m_pitchHz[k],
                      work.m_pitchLevel[k], work.m_slicePower[k], work.m_harmonicPower[k]);
        table += row;
    }
    return table;
}

}  // namespace

int RunPitchCommand(const std::vector<std::string>& args, std::ostream&, std::ostream& err)
{
    CliFrameAnalysis analysis;
    const int analysed =
        AnalyseLikeSpectrogram(args, {{"--result", {"standard", "recovery"}}}, analysis, err);
    if (analysed != kCliOk) return analysed;

    const auto result = analysis.choices.find("--result");
    // Without --result the recovery result is used.
    const int shown = result != analysis.choices.end() && result->second == "standard" ? kStandardShown
                                                                                      : kRecoveryShown;
    if (ExtractPitchCurves(analysis.work, analysis.wave.m_sampleFreq, shown) != 0) {
        err << "larkspan-cli: the pitch could not be extracted (sample rate "
            << analysis.wave.m_sampleFreq << " Hz)\n";
        return kCliFailed;
    }

    const std::filesystem::path dir = analysis.outDir;
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    // An existing folder is no error for create_directories, so the result is checked by asking
    // whether the path is a directory now.
    if (error || !std::filesystem::is_directory(dir)) {
        err << "larkspan-cli: cannot create the output folder " << CliOneLine(dir.string()) << "\n";
        return kCliFailed;
    }
    const std::filesystem::path path = dir / "pitch.csv";
    std::ofstream file(path, std::ios::trunc);
    file << PitchTable(analysis);
    // Closing flushes the buffer, so the single test below catches a failed open, a failed write
    // and a full disk alike.
    file.close();
    if (!file) {
        err << "larkspan-cli: cannot write " << CliOneLine(path.string()) << "\n";
        return kCliFailed;
    }
    return kCliOk;
}
