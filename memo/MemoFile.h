// Memo files: every memo of a recording in one text file beside it
// (base + ".lkp"; ".txt" files of the older generation have the same format
// and are read, never written).
//
//   "Ver. 4.0"                  version line (any first line with "Ver."
//                               within its first 19 characters is accepted)
//   n                           the number of memos
//   n memo blocks, in list order:
//     parameter record block
//     overview record block
//     m                         the number of term records (title first)
//     m term record blocks
//
// A record block is eight lines: the text and the priority (every line
// break written as "&#xD;"), then section length, section start, frame
// offset and frequency ("%ld") and the x and y ratios ("%f", six digits
// after the point).  m_id and m_index are not stored: a memo's identifier is
// its position in the file, a term record's index its position in its list.
//
// Reading takes CR LF, LF (and a lone CR) line ends and UTF-8 or CP932 text;
// writing gives UTF-8 with LF.  Numbers are written and read in the "C"
// form whatever the process locale is.  Toolkit-free: results carry the log
// lines for the window to show.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "memo/CMemoStore.h"

namespace memo {

inline constexpr std::string_view kMemoFileVersion = "Ver. 4.0";
// The longest file the reader takes in; the rest of a longer file (or of
// a device that never ends) is not read and the file counts as malformed.
inline constexpr std::size_t kMaxMemoFileBytes = std::size_t{512} << 20;

// ------------------------------------------------------------------ names

struct MemoFileNames {
    std::string memo;  // base + ".lkp"
    std::string old;   // base + ".txt", the older generation (read only)
    std::string temp;  // base + "-0.lkp", written first when saving
};
// The base is the path up to its last ".wav", found in any letter case
// (TALK.WAV gives TALK.lkp); nullopt when the path has no ".wav".
std::optional<MemoFileNames> MemoFileNamesFor(std::string_view wavPath);

// ------------------------------------------------------------------ reading

struct ParsedMemoFile {
    CMemoStore store;             // the complete memos, identifiers 0 .. n - 1
    std::string header;           // the first line, at most 19 characters
    int32_t memoSectionLength = 0;  // m_sectionLength of the last memo's parameter record; 0 for none
    bool headerOk = false;        // the first line holds "Ver."
    // The whole file was read as announced.  False when the header was
    // bad, a count was negative or not a number, a memo announced no title,
    // a value could not be read, or the file ended early; the memos read
    // completely up to that point are kept (a memo that had its parameter and
    // overview records and at least its title, with the items read so far),
    // nothing is made for records the file does not hold.
    bool complete = false;
};
// Parses the bytes of a memo file (decoded as UTF-8, else CP932).  Never
// reserves space by an announced count: memory grows only with what is read.
ParsedMemoFile ParseMemoFile(std::string_view bytes);

struct MemoReadResult {
    bool read = false;            // a memo file was read completely
    std::string path;             // the file chosen (empty when none)
    ParsedMemoFile content;       // what was loaded (also when not complete)
    std::vector<std::string> log; // the lines to log, in order
};
// Reads the memo file that belongs to a recording, by the data origin of the
// read (0 a WAV file was named: the memo file, or the old memo file when the
// memo file cannot be opened; 1 the memo file; 2 the old memo file; other
// values none).  Log lines: "wavデータの拡張子が.wavではありません。" (no
// ".wav": nothing read), "メモ を読めません。" (no file), "メモ の内容が不正
// です。" (bad header or malformed content: what was complete stays in
// content), or path + " : メモ を読み込みました。".
MemoReadResult ReadMemoFileFor(std::string_view wavPath, int dataOrigin);
// The same for a named memo file.
MemoReadResult ReadMemoFileAt(const std::string& path);

// ------------------------------------------------------------------ writing

// The memo file text of a store.  complete is false when a position of the
// lists has no record in one of them or a term list is empty: that memo is
// left out of the text (the count line still announces every memo).
std::string FormatMemoFile(const CMemoStore& store, bool& complete);

// The file-system calls of a save, replaceable so that tests can make each
// of them fail (a full disk, a failing sync or rename).  Each returns what
// its POSIX namesake returns and sets errno the same way.
struct FileOps {
    std::function<int(const char* path, int flags, mode_t mode)> open;
    std::function<ssize_t(int fd, const void* data, std::size_t size)> write;
    std::function<int(int fd)> fsync;
    std::function<int(int fd)> close;
    std::function<int(const char* from, const char* to)> rename;
    std::function<int(const char* path)> unlink;
    // The POSIX calls themselves.
    static FileOps Posix();
};

struct SaveResult {
    bool saved = false;
    std::vector<std::string> log;
};
// Saves the store: the text goes completely into tempPath first (written,
// flushed and synced), which then replaces memoPath by one rename, so the
// memo file is either the old one, byte for byte, or the new one.  The memo
// file's permission bits are kept.  Log lines:
//   lists of different length, or a position without record:
//     "メモ に内部的な不整合があり保存を中止します。" (an incomplete text
//     stays in tempPath; the memo file is untouched);
//   the temporary file cannot be created, written or synced:
//     "メモ を保存できません。" (the partial temporary file is removed);
//   the rename fails: "メモ を保存できません。" and
//     "save " + tempPath + " , temporary" (the memos stay in tempPath);
//   success: memoPath + " メモ を保存しました。".
SaveResult SaveMemoFile(const CMemoStore& store, const std::string& memoPath, const std::string& tempPath,
                        const FileOps& ops = FileOps::Posix());

}  // namespace memo
