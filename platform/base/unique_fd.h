#pragma once

#include <utility>

#include <unistd.h>

namespace uqx {

/// Owns a file descriptor and closes it on destruction.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~UniqueFd() { close(); }

    explicit operator bool() const { return m_fd >= 0; }
    [[nodiscard]] int get() const { return m_fd; }
    [[nodiscard]] int release() { return std::exchange(m_fd, -1); }

    /// Closes the descriptor now. False when the system reports a failure, which after a write
    /// means that the data may not have arrived.
    bool close() { return m_fd < 0 || ::close(release()) == 0; }

private:
    int m_fd = -1;
};

} // namespace uqx
