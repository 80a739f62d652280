// core/files: reading, writing and finding files, their digests, and the user's home folder.
//
// A move-only owner of a file descriptor. The system calls behind it are in fd_posix.cpp.
#pragma once

#include <string_view>
#include <utility>

namespace trovela {

// close() of `fd`: 0, or -1 with errno set.
int close_descriptor(int fd);

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            reset(std::exchange(other.m_fd, -1));
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    [[nodiscard]] int get() const { return m_fd; }
    [[nodiscard]] bool valid() const { return m_fd >= 0; }
    explicit operator bool() const { return valid(); }

    // Closes the descriptor now; returns the result of close() (0 when there was none).
    int close()
    {
        if (m_fd < 0) {
            return 0;
        }
        return close_descriptor(std::exchange(m_fd, -1));
    }
    void reset(int fd = -1)
    {
        if (m_fd >= 0) {
            close_descriptor(m_fd);
        }
        m_fd = fd;
    }
    [[nodiscard]] int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd = -1;
};

// Writes all of `data`, going on after an interrupted or partial write; false when a write
// fails (errno tells why) or takes nothing. Only calls write(), so a signal handler may use it.
bool write_all(int fd, std::string_view data);

}  // namespace trovela
