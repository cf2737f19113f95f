/*
 * Feeds PCM samples to one SDL device that all sounds of the process share. SoundOutput claims the
 * device, and SDL's callback asks the current owner's fill function for bytes and pads the buffer
 * with silence. RangeSound supplies those bytes from memory, MMBoardStreamedFile from a source its
 * subclass owns. To start or seek, the device is paused first, then the read position is set, then
 * the device is released, because fill reads the same state on the audio thread. Nothing signals
 * the end of a sound: callers poll IsPlaying or IsStopped, which also notice a device taken over
 * by another claim.
 */
#include "playback/gui/SoundPlayer.h"

#include <cstring>

#include <SDL.h>
#include <wx/msgdlg.h>

#include "wave/RegularFile.h"

namespace {

SDL_AudioFormat SdlFormat(const playback::PcmFormat& f)
{
    if (f.bitsPerSample == 8)
        return AUDIO_U8;
    return f.bigEndian ? AUDIO_S16MSB : AUDIO_S16LSB;
}

}  // namespace

void ShowNoDeviceMessage()
{
    wxMessageBox("Your system has no multimedia capabilities. We are exiting now.", "Major error !",
                 wxOK | wxICON_ERROR);
}

// The one open playback device and the claim it feeds from.  owner changes
// only under SDL's device lock, so the callback never sees a claim that is
// going away.
struct SharedDevice {
    SDL_AudioDeviceID id = 0;
    playback::PcmFormat format;
    Uint8 silence = 0;
    SoundOutput* owner = nullptr;

    // Compares just what the device was opened with. Data length and offset play no part, so
    // recordings of different lengths in one format share the open device.
    bool Matches(const playback::PcmFormat& f) const
    {
        return id != 0 && f.sampleRate == format.sampleRate && f.channels == format.channels &&
               f.bitsPerSample == format.bitsPerSample && f.bigEndian == format.bigEndian;
    }

    bool OpenFor(const playback::PcmFormat& f)
    {
        // The count must fit SDL's 8-bit channel field; 256 would wrap to 0.
        if (f.channels < 1 || f.channels > 255)
            return false;
        SDL_AudioSpec want{};
        want.freq = f.sampleRate;
        want.format = SdlFormat(f);
        want.channels = static_cast<Uint8>(f.channels);
        // Sample frames per callback: at 44100 Hz about 23 ms of sound, and 4096 bytes for 16-bit
        // stereo.
        want.samples = 1024;
        want.callback = &SharedDevice::Callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No changes allowed: the device takes the samples in their own
        // format, and SDL converts only if the hardware cannot.
        id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (id == 0)
            return false;
        format = f;
        // Unsigned 8-bit silence is 0x80, not 0, so the fill value must come from SDL.
        silence = have.silence;
        return true;
    }

    void Close()
    {
        // Closing waits for a running callback to end, so owner can be cleared afterwards without
        // the lock.
        if (id != 0)
            SDL_CloseAudioDevice(id);
        id = 0;
        owner = nullptr;
    }

    void SetOwner(SoundOutput* claim)
    {
        // The lock waits for a callback in progress; once this returns, the previous claim is no
        // longer being read and may be destroyed.
        SDL_LockAudioDevice(id);
        owner = claim;
        SDL_UnlockAudioDevice(id);
    }

    static void Callback(void* self, Uint8* stream, int len)
    {
        auto* device = static_cast<SharedDevice*>(self);
        const std::size_t size = len > 0 ? static_cast<std::size_t>(len) : 0;
        // Stays 0 when nobody owns the device, which makes the whole buffer silent. The min below
        // keeps size - n from wrapping if a fill function reports more than it was given.
        std::size_t n = 0;
        if (SoundOutput* claim = device->owner)
            n = std::min(claim->m_fill(claim->m_user, stream, size), size);
        std::memset(stream + n, device->silence, size - n);
    }
};

namespace {

SharedDevice g_device;

enum class AudioState { Untried, Ready, Failed };
AudioState g_audio = AudioState::Untried;

// Ends the audio subsystem when the program ends.
struct SoundSystemGuard {
    // Declared after g_device, so this destructor runs while the device record still exists.
    ~SoundSystemGuard() { ShutdownSoundSystem(); }
} g_soundSystemGuard;

RangeSound* g_playingRange = nullptr;  // the range sound heard now, if any

}  // namespace

bool InitSoundSystem()
{
    if (g_audio == AudioState::Untried) {
        // Audio only: SDL must not take over the process's signals.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Larkspan");
        // SDL's own error texts stay inside SDL; the program reports only
        // its own outcomes.
        g_audio = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 ? AudioState::Ready : AudioState::Failed;
    }
    return g_audio == AudioState::Ready;
}

void ShutdownSoundSystem()
{
    if (g_audio == AudioState::Ready) {
        g_device.Close();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        // SDL is shut down entirely only when no other subsystem of it is still in use.
        if (SDL_WasInit(0) == 0)
            SDL_Quit();
    }
    // Clears a remembered failure too, so the next InitSoundSystem tries again.
    g_audio = AudioState::Untried;
}

// ------------------------------------------------------------ SoundOutput

std::unique_ptr<SoundOutput> SoundOutput::Open(const playback::PcmFormat& format, FillFunction fill,
                                               void* user)
{
    std::unique_ptr<SoundOutput> output(new SoundOutput(format, fill, user));
    if (!output->Claim())
        return nullptr;
    return output;
}

SoundOutput::~SoundOutput()
{
    // A claim that has lost the device must leave it alone, or it would silence the newer owner.
    if (IsCurrent()) {
        SDL_PauseAudioDevice(g_device.id, 1);
        g_device.SetOwner(nullptr);
    }
}

bool SoundOutput::Claim()
{
    if (!InitSoundSystem())
        return false;
    // With an equal format it is enough to pause and change the owner. Otherwise the device is
    // closed first, which ends the older claim even if the reopening then fails.
    if (g_device.Matches(m_format)) {
        SDL_PauseAudioDevice(g_device.id, 1);
    } else {
        g_device.Close();
        if (!g_device.OpenFor(m_format))
            return false;
    }
    g_device.SetOwner(this);
    return true;
}

bool SoundOutput::Pause(bool pause)
{
    if (pause) {
        // A claim that is not current is not being fed, so it already counts as paused and the
        // call succeeds.
        if (IsCurrent())
            SDL_PauseAudioDevice(g_device.id, 1);
        return true;
    }
    if (!IsCurrent() && !Claim())
        return false;
    SDL_PauseAudioDevice(g_device.id, 0);
    return true;
}

bool SoundOutput::IsCurrent() const { return g_device.id != 0 && g_device.owner == this; }

// ------------------------------------------------------------ RangeSound

RangeSound::~RangeSound()
{
    // Also clears g_playingRange, which would otherwise point to a destroyed sound for the next
    // StopAll.
    Stop();
    m_output.reset();
}

bool RangeSound::Create(const uint8_t* image, std::size_t size)
{
    Stop();
    // The old claim goes before m_data and m_length change, since its callback reads them.
    m_output.reset();
    if (!image)
        return false;
    const auto format = playback::ParseWave(playback::MemoryReader(image, size), size);
    if (!format || format->dataLength == 0)
        return false;
    m_data = image + format->dataOffset;
    m_length = static_cast<std::size_t>(format->dataLength);
    m_blockAlign = static_cast<std::size_t>(format->BlockAlign());
    m_position.store(0);
    m_output = SoundOutput::Open(*format, &RangeSound::Fill, this);
    return m_output != nullptr;
}

bool RangeSound::Play()
{
    if (!m_output)
        return false;
    // One range sound is heard at a time. This may stop this very sound, which then simply starts
    // over from the first byte.
    StopAll();
    m_output->Pause(true);
    m_position.store(0);
    if (!m_output->Pause(false))
        return false;
    m_playing = true;
    g_playingRange = this;
    return true;
}

void RangeSound::Stop()
{
    if (m_output)
        m_output->Pause(true);
    m_playing = false;
    if (g_playingRange == this)
        g_playingRange = nullptr;
}

bool RangeSound::IsPlaying() const
{
    // m_playing stays set when the data runs out; the position reaching m_length is what ends the
    // sound here.
    return m_playing && m_output && m_output->IsCurrent() && m_position.load() < m_length;
}

void RangeSound::StopAll()
{
    if (g_playingRange)
        g_playingRange->Stop();
}

// Hands out the next whole sample frames and moves the position on. With 5000 bytes of 16-bit mono
// and calls for 2048, it returns 2048, 2048, 904 and then 0; the callback makes the other 1144
// bytes of the third buffer silent.
std::size_t RangeSound::Fill(void* self, uint8_t* out, std::size_t len)
{
    auto* sound = static_cast<RangeSound*>(self);
    const std::size_t at = sound->m_position.load(std::memory_order_relaxed);
    std::size_t n = std::min(len, sound->m_length - at);
    n -= n % sound->m_blockAlign;
    std::memcpy(out, sound->m_data + at, n);
    // Relaxed order is enough: the GUI thread resets the position only while the device is paused,
    // and SDL's device lock orders the two threads.
    sound->m_position.store(at + n, std::memory_order_relaxed);
    return n;
}

// ------------------------------------------------------------ MMBoardStreamedFile

std::optional<playback::PcmFormat> MMBoardStreamedFile::OpenInput(const wxString& path)
{
    m_inputStream.reset(fileio::OpenRegularFile(std::string(path.fn_str())).file.release());
    if (!m_inputStream)
        return std::nullopt;
    const auto size = playback::FileSize(m_inputStream.get());
    if (!size)
        return std::nullopt;
    // The same reader serves both attempts: WAVE is tried first, AIFF only when that fails.
    const auto reader = playback::FileReader(m_inputStream.get());
    std::optional<playback::PcmFormat> format = playback::ParseWave(reader, *size);
    if (!format)
        format = playback::ParseAiff(reader, *size);
    if (format)
        m_fileType = static_cast<uint8_t>(format->type);
    return format;
}

void MMBoardStreamedFile::Ready(const playback::PcmFormat& output, bool soundSystem)
{
    const playback::PcmFormat& format = StreamFormat();
    // Whole seconds, the fraction dropped: 441000 bytes at 176400 bytes per second give 2.
    m_length = playback::SecondsToTime(format.dataLength / format.BytesPerSecond());
    if (!soundSystem)
        return;
    m_outputDevice = SoundOutput::Open(output, &MMBoardStreamedFile::Fill, this);
    if (!m_outputDevice)
        ShowNoDeviceMessage();
}

void MMBoardStreamedFile::CloseDevice()
{
    if (m_outputDevice)
        m_outputDevice->Pause(true);
    m_outputDevice.reset();
}

// Starts a stopped stream at m_startByte, or resumes a paused one where it was. A stream that ran
// to its end starts again at the last position set, since only Stop returns m_startByte to 0.
void MMBoardStreamedFile::Play()
{
    // Without this, a stream that has ended would still be in the Playing state and the call would
    // do nothing.
    SettleEnd();
    if (!m_outputDevice || !HasSource())
        return;
    if (m_state == State::Paused) {
        Resume();
        return;
    }
    if (m_state == State::Playing)
        return;
    m_outputDevice->Pause(true);
    m_finished.store(false);
    StartSource(m_startByte);
    if (m_outputDevice->Pause(false))
        m_state = State::Playing;
}

void MMBoardStreamedFile::Pause()
{
    SettleEnd();
    if (m_state != State::Playing || !m_outputDevice)
        return;
    m_outputDevice->Pause(true);
    m_state = State::Paused;
}

void MMBoardStreamedFile::Resume()
{
    SettleEnd();
    if (m_state != State::Paused || !m_outputDevice)
        return;
    // Claims the device again if another sound took it during the pause. When that fails the
    // stream stays Paused, so Resume can be tried again.
    if (m_outputDevice->Pause(false))
        m_state = State::Playing;
}

void MMBoardStreamedFile::Stop()
{
    // The device is paused before the source is halted, because the callback pulls from that
    // source.
    if (m_outputDevice)
        m_outputDevice->Pause(true);
    if (HasSource())
        HaltSource();
    m_state = State::Stopped;
    m_startByte = 0;
    m_finished.store(false);
}

SoundTime MMBoardStreamedFile::GetPosition()
{
    if (IsStopped() || !HasSource())
        return {};
    return playback::SecondsToTime(SourceSeconds());
}

void MMBoardStreamedFile::SetPosition(SoundTime time)
{
    if (!HasSource())
        return;
    SettleEnd();
    const playback::PcmFormat& format = StreamFormat();
    const uint64_t frame = playback::TimeToFrame(time, static_cast<uint32_t>(format.sampleRate));
    // A whole frame, so that channels and bytes stay in step.
    m_startByte = std::min(frame * format.BlockAlign(), format.dataLength);
    // A stopped stream just remembers the position for the next Play. A paused one has its source
    // moved below but stays silent.
    if (m_state == State::Stopped || !m_outputDevice)
        return;
    m_outputDevice->Pause(true);
    m_finished.store(false);
    StartSource(m_startByte);
    if (m_state == State::Playing && !m_outputDevice->Pause(false))
        m_state = State::Stopped;
}

bool MMBoardStreamedFile::IsStopped()
{
    // A stream whose device was taken over by another sound is not heard
    // any more: it counts as stopped.
    return m_state == State::Stopped ||
           (m_state == State::Playing && (m_finished.load() || !m_outputDevice->IsCurrent()));
}

void MMBoardStreamedFile::SettleEnd()
{
    if (m_state == State::Playing && IsStopped())
        m_state = State::Stopped;
}

bool MMBoardStreamedFile::IsPaused() { return m_state == State::Paused; }

wxString MMBoardStreamedFile::GetStringType()
{
    switch (m_fileType) {
    case 1: return "WAVE file";
    case 2: return "AIFF file";
    default: return "Unknown file";
    }
}

wxString MMBoardStreamedFile::GetStringInformation()
{
    if (!HasSource())
        return "Unknown";
    return wxString::FromUTF8(playback::DescribeFormat(FileFormat()));
}

std::size_t MMBoardStreamedFile::Fill(void* self, uint8_t* out, std::size_t len)
{
    auto* file = static_cast<MMBoardStreamedFile*>(self);
    const std::size_t n = file->PullSource(out, len);
    // Set in the same call that returns the last bytes, so the stream may count as stopped while
    // the final buffer is still sounding.
    if (file->SourceDrained())
        file->m_finished.store(true);
    return n;
}

// ------------------------------------------------------------ MMBoardSoundFile

MMBoardSoundFile::MMBoardSoundFile(const wxString& path)
{
    const bool deviceMissing = !InitSoundSystem();
    if (deviceMissing)
        ShowNoDeviceMessage();

    // The file is opened even without a sound device, so that its length and format can still be
    // queried.
    if (const std::optional<playback::PcmFormat> format = OpenInput(path)) {
        auto stream = std::make_unique<playback::StreamSource>(m_inputStream.get(), *format);
        if (stream->Ok())
            m_decodedStream = std::move(stream);
    }
    if (!m_decodedStream) {
        m_error = true;
        return;
    }
    // Comes last because Ready asks StreamFormat, which reads m_decodedStream. The virtual call
    // reaches this class's override, as the base is already built.
    Ready(m_decodedStream->Format(), !deviceMissing);
}

MMBoardSoundFile::~MMBoardSoundFile()
{
    CloseDevice();
    // The source holds a plain pointer to the base's m_inputStream, so it goes before that file is
    // closed.
    m_decodedStream.reset();
}

uint64_t MMBoardSoundFile::SourceSeconds() const
{
    // Counts in stream bytes: 264600 at 176400 per second is 1. Callers check HasSource first.
    return m_decodedStream->Position() / m_decodedStream->Format().BytesPerSecond();
}

std::unique_ptr<MMBoardFile> OpenMediaFile(const wxString& path)
{
    auto file = std::make_unique<MMBoardSoundFile>(path);
    if (file->m_error)
        return nullptr;
    return file;
}
