// Support for GUI tests that listen to what the program plays: the SDL audio
// driver chosen per test (the disk driver writes what would be heard to a
// file), and the main window on a recording written by the test.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GuiTest.h"
#include "playback/gui/SoundPlayer.h"
#include "playback/gui/StretchedSound.h"

namespace guitest {

// Sets an environment variable for the life of the object.
class ScopedEnvVar {
public:
    ScopedEnvVar(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvVar()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    ScopedEnvVar(const ScopedEnvVar&) = delete;
    ScopedEnvVar& operator=(const ScopedEnvVar&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

inline std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A mono 16-bit file of the given samples.
inline void WriteMonoWav(const std::string& path, int rate, const std::vector<int16_t>& samples)
{
    std::ofstream out(path, std::ios::binary);
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff)); };
    auto put16 = [&](uint16_t v) { out.put(static_cast<char>(v & 0xff)); out.put(static_cast<char>(v >> 8)); };
    const auto bytes = static_cast<uint32_t>(samples.size() * 2);
    out.write("RIFF", 4); put32(36 + bytes); out.write("WAVEfmt ", 8); put32(16); put16(1); put16(1);
    put32(static_cast<uint32_t>(rate)); put32(static_cast<uint32_t>(rate * 2)); put16(2); put16(16);
    out.write("data", 4); put32(bytes);
    for (int16_t s : samples)
        put16(static_cast<uint16_t>(s));
}

// The 16-bit samples of a raw little-endian mono byte stream.
inline std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes)
{
    std::vector<int16_t> out(bytes.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return out;
}

// The main window with the audio driver chosen by the test; the audio
// subsystem starts afresh with it and again with the old one afterwards.
class ListeningFixture : public FrameFixture {
protected:
    void UseDriver(const char* driver)
    {
        m_env.push_back(std::make_unique<ScopedEnvVar>("SDL_AUDIODRIVER", driver));
        ShutdownSoundSystem();
    }
    // The disk driver writing to a file of the test's own folder, one buffer
    // every delayMs: 1 is fast, RealTimeDelay(rate) the pace of a real device.
    std::string UseDiskDriver(int delayMs = 1)
    {
        const std::string out = dir + "/heard.raw";
        m_env.push_back(std::make_unique<ScopedEnvVar>("SDL_DISKAUDIOFILE", out));
        m_env.push_back(std::make_unique<ScopedEnvVar>("SDL_DISKAUDIODELAY", std::to_string(delayMs)));
        UseDriver("disk");
        return out;
    }
    // Sets another environment variable for the rest of the test.
    void SetEnv(const char* name, const std::string& value)
    {
        m_env.push_back(std::make_unique<ScopedEnvVar>(name, value));
    }
    // Milliseconds one device buffer (1024 frames) lasts at `rate`.
    static int RealTimeDelay(int rate) { return (1024 * 1000 + rate - 1) / rate; }
    // A stretch is made well ahead of a real device, but not ahead of the
    // fast pace; heard at that pace it would come with gaps.  Half the pace
    // of a real device leaves the stretcher room on a loaded machine, and a
    // quarter of that in a sanitizer build, whose stretcher runs several
    // times slower.
    static int UnhurriedDelay(int rate) { return 2 * kSanitizerSlowdown * RealTimeDelay(rate); }
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    static constexpr int kSanitizerSlowdown = 4;
#else
    static constexpr int kSanitizerSlowdown = 1;
#endif
    // Ends all sound and closes the device, so that its file is complete.
    void CloseDevice()
    {
        frame->StopSound();
        frame->m_sound.reset();
        frame->m_loopSound.reset();
        ShutdownSoundSystem();
    }
    void TearDown() override
    {
        FrameFixture::TearDown();
        ShutdownSoundSystem();
        m_env.clear();
        std::filesystem::remove_all(dir);
    }
    void Load(const std::string& path) { StartWith(wxString::FromUTF8(path)); }

    std::string dir = MakeTempDir();

private:
    std::vector<std::unique_ptr<ScopedEnvVar>> m_env;
};

}  // namespace guitest
