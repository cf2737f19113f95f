#include "playback/gui/StretchedSound.h"

#include <wx/msgdlg.h>

#include "playback/SpeechStretcher.h"

namespace {

playback::PcmFormat MonoFormat(int32_t rate)
{
    playback::PcmFormat format;
    format.type = playback::SoundFileType::Wave;
    format.sampleRate = rate;
    format.bitsPerSample = 16;
    format.channels = 1;
    return format;
}

}  // namespace

// ------------------------------------------------------------ LoopedRangeSound

LoopedRangeSound::~LoopedRangeSound()
{
    Stop();
    m_output.reset();
}

bool LoopedRangeSound::Play(const int16_t* samples, int32_t count, int32_t rate, int speed, bool repeat,
                            int pauseChoice)
{
    Stop();
    m_output.reset();
    m_repeat = repeat;
    // The worker is stopped and the device no longer feeds from the loop:
    // both may be set up afresh.
    if (!m_render.Start(samples, count, rate, speed))
        return false;
    m_loop.Reset(&m_render, repeat, playback::RepeatPauseFrames(m_render.Total(), pauseChoice));
    m_output = SoundOutput::Open(MonoFormat(rate), &LoopedRangeSound::Fill, this);
    if (!m_output || !m_output->Pause(false)) {
        m_render.Cancel();
        m_output.reset();
        return false;
    }
    m_playing = true;
    return true;
}

void LoopedRangeSound::Stop()
{
    if (m_output)
        m_output->Pause(true);
    m_render.Cancel();
    m_playing = false;
}

bool LoopedRangeSound::IsPlaying() const
{
    return m_playing && m_output && m_output->IsCurrent() && !m_loop.Done();
}

std::size_t LoopedRangeSound::Fill(void* self, uint8_t* out, std::size_t len)
{
    auto* sound = static_cast<LoopedRangeSound*>(self);
    // SDL's buffers are allocated with at least the alignment of a sample.
    return 2 * sound->m_loop.Fill(reinterpret_cast<int16_t*>(out), len / 2);
}

// ------------------------------------------------------------ MMBoardStretchedFile

MMBoardStretchedFile::MMBoardStretchedFile(const wxString& path, int speed)
{
    m_inputStream.reset(std::fopen(path.fn_str(), "rb"));
    if (m_inputStream) {
        const auto size = playback::FileSize(m_inputStream.get());
        const auto reader = playback::FileReader(m_inputStream.get());
        std::optional<playback::PcmFormat> format;
        if (size) {
            format = playback::ParseWave(reader, *size);
            if (!format)
                format = playback::ParseAiff(reader, *size);
        }
        if (format) {
            m_stretch = std::make_unique<playback::StreamStretch>(m_inputStream.get(), *format, speed);
            m_fileType = static_cast<uint8_t>(format->type);
        }
    }
    // A file the stretcher cannot read is left to the normal wrapper, which
    // also tells about a missing device.
    if (!Stretchable()) {
        m_error = true;
        return;
    }
    const playback::PcmFormat& format = m_stretch->SourceFormat();
    m_length = playback::SecondsToTime(format.dataLength / format.BytesPerSecond());
    if (InitSoundSystem())
        m_outputDevice = SoundOutput::Open(m_stretch->OutputFormat(), &MMBoardStretchedFile::Fill, this);
    if (!m_outputDevice)
        wxMessageBox("Your system has no multimedia capabilities. We are exiting now.", "Major error !",
                     wxOK | wxICON_ERROR);
}

MMBoardStretchedFile::~MMBoardStretchedFile()
{
    if (m_outputDevice)
        m_outputDevice->Pause(true);
    m_stretch.reset();
    m_outputDevice.reset();
    m_inputStream.reset();
}

void MMBoardStretchedFile::Play()
{
    if (!m_outputDevice || !m_stretch)
        return;
    if (m_state == State::Paused) {
        Resume();
        return;
    }
    if (m_state == State::Playing)
        return;
    m_outputDevice->Pause(true);
    m_finished.store(false);
    m_stretch->Start(m_startByte);
    if (m_outputDevice->Pause(false))
        m_state = State::Playing;
}

void MMBoardStretchedFile::Pause()
{
    if (m_state != State::Playing || !m_outputDevice)
        return;
    m_outputDevice->Pause(true);
    m_state = State::Paused;
}

void MMBoardStretchedFile::Resume()
{
    if (m_state != State::Paused || !m_outputDevice)
        return;
    if (m_outputDevice->Pause(false))
        m_state = State::Playing;
}

void MMBoardStretchedFile::Stop()
{
    if (m_outputDevice)
        m_outputDevice->Pause(true);
    if (m_stretch)
        m_stretch->Halt();
    m_state = State::Stopped;
    m_startByte = 0;
    m_finished.store(false);
}

SoundTime MMBoardStretchedFile::GetPosition()
{
    if (IsStopped() || !m_stretch)
        return {};
    const auto rate = static_cast<uint64_t>(m_stretch->SourceFormat().sampleRate);
    return playback::SecondsToTime(m_stretch->SourceFrame() / rate);
}

void MMBoardStretchedFile::SetPosition(SoundTime time)
{
    if (!m_stretch)
        return;
    const playback::PcmFormat& format = m_stretch->SourceFormat();
    const uint64_t frame = playback::TimeToFrame(time, static_cast<uint32_t>(format.sampleRate));
    m_startByte = std::min(frame * format.BlockAlign(), format.dataLength);
    if (m_state == State::Stopped || !m_outputDevice)
        return;
    m_outputDevice->Pause(true);
    m_finished.store(false);
    m_stretch->Start(m_startByte);
    if (m_state == State::Playing && !m_outputDevice->Pause(false))
        m_state = State::Stopped;
}

bool MMBoardStretchedFile::IsStopped()
{
    // Taken over by another sound, the stream is not heard any more.
    return m_state == State::Stopped ||
           (m_state == State::Playing && (m_finished.load() || !m_outputDevice->IsCurrent()));
}

bool MMBoardStretchedFile::IsPaused() { return m_state == State::Paused; }

wxString MMBoardStretchedFile::GetStringType()
{
    switch (m_fileType) {
    case 1: return "WAVE file";
    case 2: return "AIFF file";
    default: return "Unknown file";
    }
}

wxString MMBoardStretchedFile::GetStringInformation()
{
    if (!m_stretch)
        return "Unknown";
    return wxString::FromUTF8(playback::DescribeFormat(m_stretch->SourceFormat()));
}

std::size_t MMBoardStretchedFile::Fill(void* self, uint8_t* out, std::size_t len)
{
    auto* file = static_cast<MMBoardStretchedFile*>(self);
    const std::size_t n = file->m_stretch->Pull(out, len);
    if (file->m_stretch->Drained())
        file->m_finished.store(true);
    return n;
}

std::unique_ptr<MMBoardFile> OpenMediaFileAtSpeed(const wxString& path, int speed, int& played)
{
    played = playback::kNormalSpeed;
    if (speed != playback::kNormalSpeed && playback::IsSpeed(speed)) {
        auto file = std::make_unique<MMBoardStretchedFile>(path, speed);
        if (!file->m_error) {
            played = speed;
            return file;
        }
        // A layout the stretcher does not read plays at the normal speed.
    }
    return OpenMediaFile(path);
}
