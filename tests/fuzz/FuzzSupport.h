// Helpers shared by the libFuzzer harnesses: a failed check aborts with a
// message (libFuzzer then keeps the input), and in-memory files give the
// readers a path or a FILE* without touching the disk.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

// Checks a property of a result against the input; a failure is a finding.
#define FUZZ_CHECK(cond, ...)                                                        \
    do {                                                                             \
        if (!(cond)) {                                                               \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::fprintf(stderr, "  " __VA_ARGS__);                                  \
            std::fprintf(stderr, "\n");                                              \
            std::abort();                                                            \
        }                                                                            \
    } while (0)

namespace fuzzsupport {

// An anonymous in-memory file holding `bytes`, open for reading through
// Path() (which any fopen takes) or File().
class MemoryFile {
public:
    explicit MemoryFile(const uint8_t* data, std::size_t size)
    {
        m_fd = memfd_create("larkspan-fuzz", MFD_CLOEXEC);
        if (m_fd < 0)
            std::abort();
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = write(m_fd, data + done, size - done);
            if (n <= 0)
                std::abort();
            done += static_cast<std::size_t>(n);
        }
        m_path = "/proc/self/fd/" + std::to_string(m_fd);
    }
    explicit MemoryFile(const std::vector<uint8_t>& bytes) : MemoryFile(bytes.data(), bytes.size()) {}
    ~MemoryFile()
    {
        if (m_file)
            std::fclose(m_file);
        close(m_fd);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    const std::string& Path() const { return m_path; }
    // A stream of its own on the file, opened on first use.
    std::FILE* File()
    {
        if (!m_file)
            m_file = std::fopen(m_path.c_str(), "rb");
        if (!m_file)
            std::abort();
        return m_file;
    }

private:
    int m_fd = -1;
    std::string m_path;
    std::FILE* m_file = nullptr;
};

inline uint16_t LE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t LE32(const uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace fuzzsupport
