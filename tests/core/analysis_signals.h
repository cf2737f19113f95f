// Deterministic speech-like test signals in 16-bit sample units.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <numbers>
#include <vector>

#include "wave/CWavPara.h"  // MakeWavHeader

namespace analysis_signals {

// Uniform noise in [-1, 1) from a fixed linear congruential sequence, the
// same on every platform.
class Noise {
public:
    explicit Noise(std::uint64_t seed) : m_state(seed) {}
    double Next()
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(m_state >> 11) / 4503599627370496.0 - 1.0;
    }

private:
    std::uint64_t m_state;
};

// A vowel-like stretch: a glottal pulse train with a gliding pitch (110 to
// 160 Hz) through three formant resonators (700, 1200, 2600 Hz), then a
// fricative-like noise burst and a short pause, repeated; peak 12000, with a
// little background noise, rounded to whole values like samples read from a
// file.
inline std::vector<double> SpeechLike(int length, int sampleRate, std::uint64_t seed = 7)
{
    constexpr double kPi = std::numbers::pi;
    struct Resonator {
        double a1, a2, y1 = 0, y2 = 0;
        double Step(double x)
        {
            const double y = x + a1 * y1 - a2 * y2;
            y2 = y1;
            y1 = y;
            return y;
        }
    };
    auto resonator = [&](double hz, double bandwidth) {
        const double r = std::exp(-kPi * bandwidth / sampleRate);
        return Resonator{2.0 * r * std::cos(2.0 * kPi * hz / sampleRate), r * r};
    };
    Resonator f1 = resonator(700, 90), f2 = resonator(1200, 110), f3 = resonator(2600, 160);
    Noise noise(seed);
    std::vector<double> out(length);
    double phase = 0.0;
    const int cycle = sampleRate * 6 / 10;  // 0.6 s: 0.4 vowel, 0.12 noise, 0.08 pause
    for (int i = 0; i < length; ++i) {
        const int t = i % cycle;
        double excitation = 0.0;
        double gain = 0.0;
        if (t < cycle * 4 / 6) {
            const double pitch = 110.0 + 50.0 * t / (cycle * 4.0 / 6.0);
            phase += pitch / sampleRate;
            if (phase >= 1.0) {
                phase -= 1.0;
                excitation = 1.0;
            }
            gain = 3.0;
        } else if (t < cycle * 5 / 6) {
            excitation = 0.3 * noise.Next();
            gain = 1.0;
        }
        out[i] = f3.Step(f2.Step(f1.Step(excitation))) * gain;
    }
    double peak = 1.0;
    for (double v : out) peak = std::max(peak, std::fabs(v));
    for (double& v : out) v = std::round(v * 12000.0 / peak + 2.0 * noise.Next());
    return out;
}

// A canonical mono 16-bit WAV file of the signal (each value cast to a
// sample).
inline void WriteMonoWav16(const std::string& path, const std::vector<double>& samples, int rate)
{
    std::ofstream file(path, std::ios::binary);
    const auto header = MakeWavHeader(rate, 16, static_cast<uint32_t>(samples.size()));
    file.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    for (const double v : samples) {
        const auto s = static_cast<int16_t>(v);
        file.put(static_cast<char>(s & 0xff));
        file.put(static_cast<char>((s >> 8) & 0xff));
    }
}

}  // namespace analysis_signals
