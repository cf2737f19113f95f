// Sound output over SDL2: range play of an in-memory WAV image and
// continuous play streamed from the WAV file.
//
// Everything here is called on the GUI thread.  SDL's audio callback only
// copies prepared bytes: it never allocates, blocks or touches a window, and
// the GUI thread only takes SDL's device lock (through pausing) for brief
// state changes.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>

#include <wx/string.h>
#include <wx/window.h>

#include "playback/PlaybackMath.h"
#include "playback/SoundFormat.h"
#include "playback/StreamSource.h"

using SoundTime = playback::SoundTime;

// SDL's audio subsystem, started on first use and kept for the whole
// process.  false when there is no audio at all (the failure is remembered
// until ShutdownSoundSystem).
bool InitSoundSystem();
// Ends the audio subsystem; runs by itself at program end.  Only call it
// while no sound object exists.
void ShutdownSoundSystem();

// A claim on the process's one SDL playback device.  The device stays open
// between plays and is reopened only when a claim needs another sample
// format (rate, channels, sample type); SDL converts only where the hardware
// cannot take the format.  A newer claim takes the device over: the older
// one is simply no longer fed.  Releasing a claim (destroying it) pauses the
// device; nothing on the GUI thread waits for the audio thread beyond SDL's
// device lock, except when a change of format reopens the device.
class SoundOutput {
public:
    // Fills out with up to len bytes and returns how many it wrote; the rest
    // of the buffer is made silent.  Runs on SDL's audio thread.
    using FillFunction = std::size_t (*)(void* user, uint8_t* out, std::size_t len);

    // Claims the device for `format`, paused.  nullptr when no device can be
    // had (no message is given).
    static std::unique_ptr<SoundOutput> Open(const playback::PcmFormat& format, FillFunction fill,
                                             void* user);
    ~SoundOutput();
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    // Pause(false) claims the device again when another claim took it over
    // (false when that fails).  When Pause(true) returns, fill is not running
    // and will not run until Pause(false).
    bool Pause(bool pause);
    // This claim is the one the device feeds from.
    bool IsCurrent() const;

private:
    SoundOutput(const playback::PcmFormat& format, FillFunction fill, void* user)
        : m_format(format), m_fill(fill), m_user(user)
    {
    }
    bool Claim();
    friend struct SharedDevice;

    playback::PcmFormat m_format;
    FillFunction m_fill;
    void* m_user;
};

// Plays one WAV image from memory asynchronously, once.  The image is not
// copied: it must stay unchanged while the sound exists.
class RangeSound {
public:
    RangeSound() = default;
    ~RangeSound();
    RangeSound(const RangeSound&) = delete;
    RangeSound& operator=(const RangeSound&) = delete;

    // Reads the image's header and opens an output device for it; false (and
    // silence) when the image is not a playable WAV image or there is no
    // device.
    bool Create(const uint8_t* image, std::size_t size);
    bool IsOk() const { return m_output != nullptr; }
    bool Play();
    void Stop();
    // Samples are still being handed to the device.
    bool IsPlaying() const;

    // Stops whatever range sound is playing.
    static void StopAll();

private:
    static std::size_t Fill(void* self, uint8_t* out, std::size_t len);

    const uint8_t* m_data = nullptr;
    std::size_t m_length = 0;
    std::size_t m_blockAlign = 1;
    std::atomic<std::size_t> m_position{0};
    bool m_playing = false;
    std::unique_ptr<SoundOutput> m_output;  // last: closed before the rest goes
};

// A media file that can be played, with play, stop, seek and state queries.
class MMBoardFile {
public:
    virtual ~MMBoardFile() = default;
    virtual bool NeedWindow() = 0;
    virtual void SetWindow(wxWindow* window) = 0;
    virtual void Play() = 0;
    virtual void Record(uint32_t duration) = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void Stop() = 0;
    virtual SoundTime GetPosition() = 0;
    virtual SoundTime GetLength() = 0;
    virtual void SetPosition(SoundTime time) = 0;
    virtual bool IsStopped() = 0;
    virtual bool IsPaused() = 0;
    virtual wxString GetStringType() = 0;
    virtual wxString GetStringInformation() = 0;

    // Set by a constructor when the file cannot be used.
    bool m_error = false;

protected:
    MMBoardFile() = default;
};

// A WAVE (or AIFF) file streamed to a sound device.  Without a device (the
// "Major error !" box has then been shown) it opens but never plays and
// always reports itself stopped.
class MMBoardSoundFile : public MMBoardFile {
public:
    explicit MMBoardSoundFile(const wxString& path);
    ~MMBoardSoundFile() override;

    bool NeedWindow() override { return false; }
    void SetWindow(wxWindow*) override {}
    void Play() override;
    void Record(uint32_t) override {}
    void Pause() override;
    void Resume() override;
    void Stop() override;
    SoundTime GetPosition() override;
    SoundTime GetLength() override { return m_length; }
    void SetPosition(SoundTime time) override;
    bool IsStopped() override;
    bool IsPaused() override;
    wxString GetStringType() override;
    wxString GetStringInformation() override;

private:
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    enum class State { Stopped, Playing, Paused };
    static std::size_t Fill(void* self, uint8_t* out, std::size_t len);
    // A stream that played to its end, or whose device another sound took
    // over, is stopped from then on: Pause leaves it alone, and Play and
    // SetPosition treat it as any stopped stream.
    void SettleEnd();

    std::unique_ptr<SoundOutput> m_outputDevice;
    std::unique_ptr<std::FILE, FileCloser> m_inputStream;
    std::unique_ptr<playback::StreamSource> m_decodedStream;
    SoundTime m_length;
    uint8_t m_fileType = 0;  // 0 unknown, 1 WAVE, 2 AIFF

    State m_state = State::Stopped;
    uint64_t m_startByte = 0;             // where the next Play begins
    std::atomic<bool> m_finished{false};  // the callback handed out the last byte
};

// The stream wrapper for the file at path, or nullptr when it cannot be
// streamed.
std::unique_ptr<MMBoardFile> OpenMediaFile(const wxString& path);
