/*
 * Cuts a file's bytes into line pieces. Next takes bytes from m_buffer, which Have refills in
 * chunks, and WholeCharacters tells how much of a full piece may go out. Bytes held back by a cut
 * stay in m_buffer and begin the next piece.
 */
#include "sources/LineReader.h"

#include <algorithm>

#include "sources/TextEncoding.h"

namespace {

bool IsShiftJisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace

bool LineReader::Have(std::size_t count)
{
    while (m_buffer.size() - m_pos < count && !m_end) {
        char chunk[4096];
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, m_file);
        // A read error also gives zero bytes, so it counts as the end of the file.
        if (got == 0)
            m_end = true;
        m_buffer.append(chunk, got);
    }
    return m_buffer.size() - m_pos >= count;
}

bool LineReader::Next(std::size_t bufferSize, std::string& piece)
{
    piece.clear();
    // Bytes already handed out are dropped only here, so that a cut can
    // still step back within the current piece.
    if (m_pos > 0) {
        m_buffer.erase(0, m_pos);
        m_pos = 0;
    }
    // A bufferSize of 0 or 1 is raised to 2, so limit is at least 1 and the subtraction cannot
    // wrap.
    const std::size_t limit = std::max<std::size_t>(bufferSize, 2) - 1;
    while (piece.size() < limit && Have(1)) {
        const char c = m_buffer[m_pos];
        // Have(2) may read another chunk, so a CR LF split between two reads still becomes one
        // "\n"; a lone CR is kept as it is.
        if (c == '\r' && Have(2) && m_buffer[m_pos + 1] == '\n') {
            piece += '\n';
            m_pos += 2;
            return true;
        }
        piece += c;
        ++m_pos;
        if (c == '\n')
            return true;
    }
    if (piece.empty())
        return false;
    if (piece.size() == limit) {
        // A CR LF pair is never cut: a CR that ends a piece has no LF after it.
        const std::size_t keep = WholeCharacters(piece);
        // A folded CR LF returns at once, so here the piece matches the buffer byte for byte and
        // m_pos can step back by the bytes cut off. When keep is 0 the character is longer than
        // limit and is split after all, since an empty piece would make no progress.
        if (keep > 0 && keep < piece.size()) {
            m_pos -= piece.size() - keep;
            piece.resize(keep);
        }
    }
    return true;
}

std::size_t LineReader::WholeCharacters(const std::string& piece) const
{
    if (m_bytes == TextBytes::ShiftJis) {
        // Scanned from the front because a trail byte can have the value of a lead byte; i
        // overshoots by one when the last byte is a lead without its trail.
        std::size_t i = 0;
        while (i < piece.size())
            i += IsShiftJisLead(static_cast<unsigned char>(piece[i])) ? 2 : 1;
        return i > piece.size() ? piece.size() - 1 : piece.size();
    }
    // Start of the last character, and how long it should be.
    std::size_t start = piece.size() - 1;
    while (start > 0 && piece.size() - start < 4 && (static_cast<unsigned char>(piece[start]) & 0xC0) == 0x80)
        --start;
    const auto lead = static_cast<unsigned char>(piece[start]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // A piece ending in E3 81 has its start two bytes from the end and length 3, so both bytes are
    // held back.
    return start + length > piece.size() ? start : piece.size();
}

FirstLine ReadFirstLine(const std::string& path, std::size_t bufferSize)
{
    FirstLine result;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return result;
    LineReader reader(file, FileIsValidUtf8(path) ? TextBytes::Utf8 : TextBytes::ShiftJis);
    result.status = reader.Next(bufferSize, result.text) ? FirstLine::Found : FirstLine::NoLine;
    std::fclose(file);
    return result;
}

std::string RightTrimmed(std::string_view text)
{
    std::size_t end = text.size();
    while (end > 0) {
        const char c = text[end - 1];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\v' && c != '\f')
            break;
        --end;
    }
    return std::string(text.substr(0, end));
}
