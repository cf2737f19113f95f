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
#include <optional>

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
// The "Major error !" box of a missing sound device.
void ShowNoDeviceMessage();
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

// A WAVE (or AIFF) file streamed to a sound device from a source that
// hands out the bytes the device plays: the play/pause/stop states, seeking,
// positions on the file's own time line, and the device's callback.  The
// subclasses give the source.  Without a device (the "Major error !" box has
// then been shown) the file opens but never plays and always reports itself
// stopped.
class MMBoardStreamedFile : public MMBoardFile {
public:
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

protected:
    MMBoardStreamedFile() = default;
    // Opens path (only a regular file, without waiting: a named pipe would
    // block) and reads its layout; nullopt when it is neither WAVE nor AIFF.
    std::optional<playback::PcmFormat> OpenInput(const wxString& path);
    // Once the source exists: the length from its format and, when the sound
    // system is there, a device for `output` (the message box when it cannot
    // be opened).
    void Ready(const playback::PcmFormat& output, bool soundSystem);
    // Silences and closes the device; the subclass's destructor calls it
    // before its source goes, so the callback never reaches a source that
    // is gone.
    void CloseDevice();

    // The source.  StreamFormat is the layout of the bytes that Start counts
    // and positions are measured in; FileFormat the file's own, as described
    // to the user.
    virtual bool HasSource() const = 0;
    virtual const playback::PcmFormat& StreamFormat() const = 0;
    virtual const playback::PcmFormat& FileFormat() const = 0;
    virtual void StartSource(uint64_t byte) = 0;
    virtual void HaltSource() = 0;
    virtual std::size_t PullSource(uint8_t* out, std::size_t len) = 0;
    virtual bool SourceDrained() const = 0;
    // Whole seconds of the file played so far.
    virtual uint64_t SourceSeconds() const = 0;

    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, FileCloser> m_inputStream;

private:
    enum class State { Stopped, Playing, Paused };
    static std::size_t Fill(void* self, uint8_t* out, std::size_t len);
    // A stream that played to its end, or whose device another sound took
    // over, is stopped from then on: Pause leaves it alone, and Play and
    // SetPosition treat it as any stopped stream.
    void SettleEnd();

    std::unique_ptr<SoundOutput> m_outputDevice;
    SoundTime m_length;
    uint8_t m_fileType = 0;  // 0 unknown, 1 WAVE, 2 AIFF

    State m_state = State::Stopped;
    uint64_t m_startByte = 0;             // where the next Play begins
    std::atomic<bool> m_finished{false};  // the callback handed out the last byte
};

// A WAVE (or AIFF) file streamed to a sound device as it is.
class MMBoardSoundFile : public MMBoardStreamedFile {
public:
    explicit MMBoardSoundFile(const wxString& path);
    ~MMBoardSoundFile() override;

protected:
    bool HasSource() const override { return m_decodedStream != nullptr; }
    const playback::PcmFormat& StreamFormat() const override { return m_decodedStream->Format(); }
    const playback::PcmFormat& FileFormat() const override { return m_decodedStream->SourceFormat(); }
    void StartSource(uint64_t byte) override { m_decodedStream->Start(byte); }
    void HaltSource() override { m_decodedStream->Halt(); }
    std::size_t PullSource(uint8_t* out, std::size_t len) override { return m_decodedStream->Pull(out, len); }
    bool SourceDrained() const override { return m_decodedStream->Drained(); }
    uint64_t SourceSeconds() const override;

private:
    std::unique_ptr<playback::StreamSource> m_decodedStream;
};

// The stream wrapper for the file at path, or nullptr when it cannot be
// streamed.
std::unique_ptr<MMBoardFile> OpenMediaFile(const wxString& path);
