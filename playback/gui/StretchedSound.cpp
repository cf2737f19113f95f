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
    if (const std::optional<playback::PcmFormat> format = OpenInput(path))
        m_stretch = std::make_unique<playback::StreamStretch>(m_inputStream.get(), *format, speed);
    // A file the stretcher cannot read is left to the normal wrapper, which
    // also tells about a missing device.
    if (!Stretchable()) {
        m_stretch.reset();
        m_error = true;
        return;
    }
    const bool soundSystem = InitSoundSystem();
    if (!soundSystem)
        ShowNoDeviceMessage();
    Ready(m_stretch->OutputFormat(), soundSystem);
}

MMBoardStretchedFile::~MMBoardStretchedFile()
{
    CloseDevice();
    m_stretch.reset();
}

uint64_t MMBoardStretchedFile::SourceSeconds() const
{
    return m_stretch->SourceFrame() / static_cast<uint64_t>(m_stretch->SourceFormat().sampleRate);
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
