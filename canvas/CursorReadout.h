// What lies under the pointer on a canvas: the arithmetic that turns a
// client point of a picture into a sample, a bin or a cell of the
// time-frequency picture, exactly inverse to how the canvas draws them, and
// the status-bar text that shows it.  Toolkit-free; the canvas only asks.
//
// Every picture is W × H with its plot area at (2, 2), W − 4 wide and
// H − 4 high (the canvas's fixed look).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace readout {

// Where the samples a canvas shows lie in the recording.
struct SampleScale {
    int32_t sampleRate = 0;    // Hz; no readout without a positive rate
    int64_t firstSample = 0;   // recording position of the canvas's sample 0
    int32_t sampleStep = 1;    // recording positions per shown sample (the overview's step)
};

// A waveform of `count` samples: the sample under column x (the one at the
// middle of that pixel column) and its time from the start of the recording.
struct WaveformPoint {
    int index = 0;
    double seconds = 0.0;
};
std::optional<WaveformPoint> WaveformAt(int x, int pictureWidth, int count, const SampleScale& scale);

// A single spectrum of binCount bins drawn over bins [lowBin, highBin]: the
// bin nearest to column x and its frequency (bin j is j · rate / (2 · binCount) Hz).
struct SpectrumPoint {
    int bin = 0;
    double hz = 0.0;
};
std::optional<SpectrumPoint> SpectrumAt(int x, int pictureWidth, int binCount, int lowBin, int highBin,
                                        int32_t sampleRate);

// The time-frequency picture of sliceCount slices of binCount bins (slice
// k's F = 2 · binCount samples start hop · k samples into the frame), drawn
// for lowHz … highHz: the cell nearest to the point, the time of its
// slice's centre from the start of the recording and its bin's frequency.
// Nothing outside the drawn columns and rows.
struct PicturePoint {
    int slice = 0;
    int bin = 0;
    double seconds = 0.0;
    double hz = 0.0;
};
struct PictureShape {
    int sliceCount = 0;
    int binCount = 0;
    int hop = 0;
    int lowHz = 0;
    int highHz = 0;
};
std::optional<PicturePoint> PictureAt(int x, int y, int pictureWidth, int pictureHeight, const PictureShape& shape,
                                      const SampleScale& scale);

// Status-bar texts: "1.234 s   1500.0 Hz   -45.2 dB", "1.234 s   value -1234",
// "1500.0 Hz   -45.2 dB".
std::string FormatPicture(const PicturePoint& point, double dB);
std::string FormatWaveform(const WaveformPoint& point, double value);
std::string FormatSpectrum(const SpectrumPoint& point, double dB);

}  // namespace readout
