// Test helpers for stretched sound: a steady synthetic vowel, a pitch
// estimate by autocorrelation, and the median pitch of the voiced frames of a
// recording.  Shared by the core and the GUI tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

namespace pitch_probe {

// A steady vowel: harmonics of f0 shaped by three formants (700, 1200,
// 2600 Hz), peak about 12000, never exactly 0 for long.
inline std::vector<int16_t> Vowel(int length, int rate, double f0)
{
    constexpr double kPi = std::numbers::pi;
    auto formant = [](double hz, double centre, double width) {
        const double d = (hz - centre) / width;
        return 1.0 / (1.0 + d * d);
    };
    std::vector<double> amplitude;
    for (int h = 1; h * f0 < rate / 2.0 && h <= 40; ++h) {
        const double hz = h * f0;
        amplitude.push_back(formant(hz, 700, 130) + 0.6 * formant(hz, 1200, 150) + 0.3 * formant(hz, 2600, 200) +
                            0.02);
    }
    std::vector<double> x(length);
    double peak = 0;
    for (int i = 0; i < length; ++i) {
        double v = 0;
        for (std::size_t h = 0; h < amplitude.size(); ++h)
            v += amplitude[h] * std::sin(2 * kPi * f0 * double(h + 1) * i / rate + 0.7 * double(h * h));
        x[i] = v;
        peak = std::max(peak, std::abs(v));
    }
    std::vector<int16_t> out(length);
    for (int i = 0; i < length; ++i)
        out[i] = static_cast<int16_t>(std::lround(x[i] / peak * 12000));
    return out;
}

// The pitch of one frame: the lag of the largest normalised autocorrelation
// between the lags of maxHz and minHz, taking the shortest lag whose peak
// comes within 10 % of the largest (so that a period is not taken for two),
// refined by a parabola through the peak and its neighbours.  0 when the
// largest correlation stays below `voicing` (an unvoiced or silent frame).
inline double FramePitch(const int16_t* x, std::size_t n, int rate, double voicing = 0.8, double minHz = 60,
                         double maxHz = 500)
{
    const std::size_t lagMin = static_cast<std::size_t>(rate / maxHz);
    const std::size_t lagMax = std::min(static_cast<std::size_t>(rate / minHz) + 1, n / 2);
    if (lagMin < 2 || lagMax <= lagMin + 2)
        return 0;
    std::vector<double> r(lagMax + 2, 0.0);
    for (std::size_t lag = lagMin - 1; lag <= lagMax + 1 && lag < n; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (std::size_t i = 0; i + lag < n; ++i) {
            xy += double(x[i]) * x[i + lag];
            xx += double(x[i]) * x[i];
            yy += double(x[i + lag]) * x[i + lag];
        }
        r[lag] = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
    }
    double best = 0;
    for (std::size_t lag = lagMin; lag <= lagMax; ++lag)
        best = std::max(best, r[lag]);
    if (best < voicing)
        return 0;
    for (std::size_t lag = lagMin; lag <= lagMax; ++lag) {
        if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
            const double a = r[lag - 1], b = r[lag], c = r[lag + 1];
            const double denominator = a - 2 * b + c;
            const double shift = denominator != 0 ? 0.5 * (a - c) / denominator : 0.0;
            return rate / (double(lag) + std::clamp(shift, -0.5, 0.5));
        }
    }
    return 0;
}

// The median pitch of the voiced frames (2048 samples every 1024, louder
// than `minRms`), and how many there were.
struct VoicedPitch {
    double median = 0;
    std::size_t frames = 0;
};

inline VoicedPitch MedianVoicedPitch(const std::vector<int16_t>& x, int rate, double minRms = 300)
{
    constexpr std::size_t kFrame = 2048, kHop = 1024;
    std::vector<double> pitches;
    for (std::size_t at = 0; at + kFrame <= x.size(); at += kHop) {
        double energy = 0;
        for (std::size_t i = 0; i < kFrame; ++i)
            energy += double(x[at + i]) * x[at + i];
        if (std::sqrt(energy / kFrame) < minRms)
            continue;
        const double f0 = FramePitch(x.data() + at, kFrame, rate, 0.85);
        if (f0 > 0)
            pitches.push_back(f0);
    }
    VoicedPitch result;
    result.frames = pitches.size();
    if (!pitches.empty()) {
        std::nth_element(pitches.begin(), pitches.begin() + pitches.size() / 2, pitches.end());
        result.median = pitches[pitches.size() / 2];
    }
    return result;
}

// The channel-1 samples of a canonical 16-bit WAV file.
inline std::vector<int16_t> ReadWavSamples(const std::vector<uint8_t>& file, int channels)
{
    std::vector<int16_t> out;
    for (std::size_t at = 44; at + 2 * channels <= file.size(); at += 2 * channels)
        out.push_back(static_cast<int16_t>(file[at] | file[at + 1] << 8));
    return out;
}

}  // namespace pitch_probe
