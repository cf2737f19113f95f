// Sound output at another speed than the normal one, and repeated range
// play: the stretching runs on worker threads of the core (RangeRender,
// StreamStretch); SDL's audio callback only copies what they made ready.
// Everything here is called on the GUI thread.
#pragma once

#include <cstdint>
#include <memory>

#include <wx/string.h>

#include "playback/RangeRender.h"
#include "playback/StreamStretch.h"
#include "playback/gui/SoundPlayer.h"

// Range play of mono samples at a speed, once or again and again with a
// pause after every pass until stopped.  At the normal speed the samples are
// played unchanged.
class LoopedRangeSound {
public:
    LoopedRangeSound() = default;
    ~LoopedRangeSound();
    LoopedRangeSound(const LoopedRangeSound&) = delete;
    LoopedRangeSound& operator=(const LoopedRangeSound&) = delete;

    // Stops what this sound played, then plays `count` samples (copied) at
    // `rate` and `speed` percent; with `repeat`, pauseChoice picks the pause
    // after each pass (0 none, 1 or 2 times the length heard).  false, and
    // silence, when the stretcher or the device cannot be had.
    bool Play(const int16_t* samples, int32_t count, int32_t rate, int speed, bool repeat, int pauseChoice);
    void Stop();
    bool IsOk() const { return m_output != nullptr; }
    // Sound (or a pause between passes) is still being handed out.
    bool IsPlaying() const;
    bool Repeating() const { return m_repeat; }
    // Passes begun so far; whether the silence between two passes is being
    // handed out.
    uint32_t Passes() const { return m_loop.Passes(); }
    bool InPause() const { return m_loop.InPause(); }
    // Frames of one pass as heard, and whether all of them are ready.
    std::size_t PassFrames() const { return m_render.Total(); }
    bool Rendered() const { return m_render.Ready() == m_render.Total(); }

private:
    static std::size_t Fill(void* self, uint8_t* out, std::size_t len);

    playback::RangeRender m_render;
    playback::RangeLoop m_loop;
    bool m_repeat = false;
    bool m_playing = false;
    std::unique_ptr<SoundOutput> m_output;  // last: closed before the rest goes
};

// A WAVE (or AIFF) file streamed at a speed other than the normal one, with
// the interface of the normal stream wrapper.  Positions are those of the
// file's own time line.
class MMBoardStretchedFile : public MMBoardStreamedFile {
public:
    MMBoardStretchedFile(const wxString& path, int speed);
    ~MMBoardStretchedFile() override;

    // The file's layout is one the stretcher reads.
    bool Stretchable() const { return m_stretch && m_stretch->Ok(); }

protected:
    bool HasSource() const override { return m_stretch != nullptr; }
    const playback::PcmFormat& StreamFormat() const override { return m_stretch->SourceFormat(); }
    const playback::PcmFormat& FileFormat() const override { return m_stretch->SourceFormat(); }
    void StartSource(uint64_t byte) override { m_stretch->Start(byte); }
    void HaltSource() override { m_stretch->Halt(); }
    std::size_t PullSource(uint8_t* out, std::size_t len) override { return m_stretch->Pull(out, len); }
    bool SourceDrained() const override { return m_stretch->Drained(); }
    uint64_t SourceSeconds() const override;

private:
    std::unique_ptr<playback::StreamStretch> m_stretch;
};

// The stream wrapper for continuous play of the file at `speed` percent:
// the normal wrapper at the normal speed, and also for a file whose layout
// the stretcher cannot read; `played` tells the speed it will sound at.
// nullptr when the file cannot be streamed.
std::unique_ptr<MMBoardFile> OpenMediaFileAtSpeed(const wxString& path, int speed, int& played);
