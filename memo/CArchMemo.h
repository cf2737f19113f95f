// One memo record.  Every record of the memo store is a CArchMemo in one of
// three roles:
//   term record      the title (m_index 0) or an item (m_index >= 1) of a
//                    memo, placed at a point of the time-frequency canvas;
//   overview record  the memo's "▲" mark on the overview canvas; its
//                    m_priority is the memo's priority;
//   parameter record the parameter text in force when the memo was made, with
//                    the section start, frame offset and section length.
// Members a role does not use stay empty or 0.  Texts are UTF-8.
// Toolkit-free: a plain value type (copyable, comparable).
#pragma once

#include <cstdint>
#include <string>

class CArchMemo {
public:
    // The text of the record: title, item, "▲" or parameter text.
    const std::string& GetMemoText() const { return m_memoText; }
    void SetMemoText(std::string text) { m_memoText = std::move(text); }

    // The priority as the raw text stored in the memo file.
    const std::string& GetPriorityText() const { return m_priority; }
    void SetPriorityText(std::string text) { m_priority = std::move(text); }

    // 1 or 2 when m_priority is, as a whole, a base-10 integer of that value
    // (leading white space and a sign allowed, nothing after the digits);
    // 0 for everything else, the empty text included.  0 high, 1 middle,
    // 2 low.
    int GetPriority() const;
    // For p = 0, 1 or 2, m_priority becomes "0", "1" or "2"; any other p
    // leaves the record unchanged.
    void SetPriority(int p);

    bool operator==(const CArchMemo&) const = default;

    std::string m_memoText;
    std::string m_priority;
    int32_t m_id = 0;             // identifier of the memo the record belongs to
    int32_t m_index = 0;          // position in the term list (0 = title)
    float m_xRatio = 0.0f;        // horizontal place as a fraction of the canvas width
    float m_yRatio = 0.0f;        // vertical place as a fraction of the canvas height
    int32_t m_freq = 0;           // frequency in Hz at the vertical place (term records)
    int32_t m_sectionStart = 0;   // section start in samples (parameter record)
    int32_t m_frameOffset = 0;    // frame offset in the section (parameter record)
    int32_t m_sectionLength = 0;  // section length in samples (parameter record)
};

namespace memo {

// The frequency at a height of the canvas: trunc(low + (high - low) *
// (1 - yRatio)) in double precision; the top (0) is `high`, the bottom (1)
// `low`.  Results beyond 32 bits are clamped.
int32_t FreqAtRatio(int32_t freqLow, int32_t freqHigh, float yRatio);
// The inverse: (high - freq) / (high - low); 0 when the range is empty.
float RatioAtFreq(int32_t freqLow, int32_t freqHigh, int32_t freq);
// v / size as a float quotient; 0 when size is not positive.
float Ratio(int v, int size);
// trunc(size * ratio): the pixel of a stored ratio, kept inside the int range
// (NaN gives 0), so that ratios read from a file always give a drawable place.
// A product within 0.005 of a whole pixel counts as that pixel, so that
// PixelAt(Ratio(x, size), size) == x.
int PixelAt(float ratio, int size);
// The height of a memo's overview mark on a canvas Hsub pixels high:
// trunc(Hsub * id * 0.25) modulo trunc(Hsub * 0.9); successive memos step
// down by a quarter of the height and wrap before 90 % of it.  0 when the
// canvas is too small to wrap (trunc(Hsub * 0.9) < 1) or id is negative.
int OverviewHeight(int hsub, int32_t id);

}  // namespace memo
