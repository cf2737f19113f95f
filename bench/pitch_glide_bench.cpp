// How often the extracted pitch lies within one bin of the truth, on a
// synthetic voiced signal whose pitch glides along known curves.  This
// measures the extraction as it is defined; nothing here tunes it.
//
// The signal: ten seconds of vowel-like stretches (a glottal pulse train
// through three formant resonators at 700, 1200 and 2600 Hz) whose pitch
// moves geometrically between the two frequencies of each glide, separated
// by short pauses, with a little background noise.  For both default set-ups
// (44.1 kHz with F 4096, 16 kHz with F 2048; hop 512) and both sense modes
// the picture is computed, the pitch extracted, and every slice that lies
// wholly inside a voiced stretch is compared with the true pitch at its
// centre.
//
// Run: pitch_glide_bench (no options).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <thread>
#include <vector>

#include "analysis/CWorkMemory.h"
#include "analysis/Pitch.h"
#include "analysis/Spectrogram.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kHop = 512;
constexpr double kNoise = static_cast<double>(0.0005f);

struct Glide {
    double seconds, fromHz, toHz;
};

// Voiced stretches with a pause of kPause seconds before each.
constexpr Glide kGlides[] = {
    {1.6, 100, 220}, {1.4, 240, 130}, {1.2, 180, 330}, {1.5, 120, 160},
    {1.3, 300, 200}, {1.2, 150, 110},
};
constexpr double kPause = 0.25;

// The signal and its true pitch per sample (0 in the pauses).
struct Voice {
    std::vector<double> samples, pitch;
};

Voice MakeVoice(int rate, int length)
{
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
        const double r = std::exp(-kPi * bandwidth / rate);
        return Resonator{2.0 * r * std::cos(2.0 * kPi * hz / rate), r * r};
    };
    Resonator f1 = resonator(700, 90), f2 = resonator(1200, 110), f3 = resonator(2600, 160);
    Voice v{std::vector<double>(length, 0.0), std::vector<double>(length, 0.0)};
    double phase = 0.0, glottal = 0.0;
    int i = 0;
    for (const Glide& g : kGlides) {
        i += static_cast<int>(kPause * rate);
        const int n = static_cast<int>(g.seconds * rate);
        const int fade = rate / 50;
        for (int t = 0; t < n && i < length; ++t, ++i) {
            const double hz = g.fromHz * std::pow(g.toHz / g.fromHz, static_cast<double>(t) / n);
            v.pitch[i] = hz;
            phase += hz / rate;
            double pulse = 0.0;
            if (phase >= 1.0) {
                phase -= 1.0;
                pulse = 1.0;
            }
            glottal = 0.9 * glottal + pulse;  // a softer pulse: harmonics fall off with frequency
            const double envelope = std::min({1.0, static_cast<double>(t) / fade, static_cast<double>(n - t) / fade});
            v.samples[i] = envelope * glottal;
        }
    }
    for (double& s : v.samples) s = f3.Step(f2.Step(f1.Step(s)));
    double peak = 1.0;
    for (double s : v.samples) peak = std::max(peak, std::fabs(s));
    std::uint64_t state = 12345;
    for (double& s : v.samples) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const double noise = static_cast<double>(state >> 11) / 4503599627370496.0 - 1.0;
        s = std::round(s * 12000.0 / peak + 4.0 * noise);
    }
    return v;
}

struct Tally {
    int voiced = 0, withinBin = 0, none = 0, octaveBelow = 0, octaveAbove = 0, third = 0, other = 0;
};

Tally Measure(const Voice& voice, int rate, int fftSize, int fine)
{
    const int length = static_cast<int>(voice.samples.size());
    const int sliceCount = (length - fftSize - 1) / kHop;
    CWorkMemory work;
    if (work.Prepare(fftSize, length, fine, kHop, sliceCount) != 0) return {};
    std::copy(voice.samples.begin(), voice.samples.begin() + work.m_frameLength, work.m_frameSamples.get());
    ComputeSpectrogram(work, kNoise, {}, {});
    FinishSpectrogram(work);
    ExtractPitchCurves(work, rate, kRecoveryShown);

    const double bin = static_cast<double>(rate) / fftSize;
    Tally tally;
    for (int k = 0; k < sliceCount; ++k) {
        const int start = k * kHop;
        const bool voiced = std::all_of(voice.pitch.begin() + start, voice.pitch.begin() + start + fftSize,
                                        [](double hz) { return hz > 0.0; });
        if (!voiced) continue;
        ++tally.voiced;
        const double truth = voice.pitch[start + fftSize / 2];
        const double found = work.m_pitchHz[k];
        if (found <= 0.0)
            ++tally.none;
        else if (std::fabs(found - truth) <= bin)
            ++tally.withinBin;
        else if (std::fabs(found - truth / 2) <= bin)
            ++tally.octaveBelow;
        else if (std::fabs(found - truth * 2) <= bin)
            ++tally.octaveAbove;
        else if (std::fabs(found - truth * 3) <= bin)
            ++tally.third;
        else
            ++tally.other;
    }
    return tally;
}

}  // namespace

int main()
{
    std::printf("pitch on a synthetic glide, %u cores\n", std::max(1u, std::thread::hardware_concurrency()));
    std::printf("glides (Hz):");
    for (const Glide& g : kGlides) std::printf(" %.0f->%.0f", g.fromHz, g.toHz);
    std::printf("\nshare of the voiced slices whose pitch lies within one bin of the truth,\n"
                "has none, lies within one bin of half, twice or three times the truth,\n"
                "or elsewhere:\n");
    std::printf("%-24s %7s %9s %9s %9s %9s %9s %9s\n", "set-up", "voiced", "in 1 bin", "no pitch",
                "half", "twice", "3 times", "other");
    struct SetUp {
        int rate, fftSize;
    };
    for (const SetUp s : {SetUp{44100, 4096}, SetUp{16000, 2048}}) {
        const Voice voice = MakeVoice(s.rate, s.rate * 10);
        for (int fine : {0, 1}) {
            const Tally t = Measure(voice, s.rate, s.fftSize, fine);
            const double n = std::max(t.voiced, 1);
            char name[64];
            std::snprintf(name, sizeof name, "%.1f kHz F %d %s", s.rate / 1000.0, s.fftSize,
                          fine ? "fine" : "normal");
            std::printf("%-24s %7d %8.1f%% %8.1f%% %8.1f%% %8.1f%% %8.1f%% %8.1f%%\n", name, t.voiced,
                        100.0 * t.withinBin / n, 100.0 * t.none / n, 100.0 * t.octaveBelow / n,
                        100.0 * t.octaveAbove / n, 100.0 * t.third / n, 100.0 * t.other / n);
        }
    }
    return 0;
}
