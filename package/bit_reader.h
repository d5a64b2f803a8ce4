#pragma once

#include "package/inflate.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace plix {

/// The part of a callback's endless input that is in memory.
class InputWindow {
public:
    /// How many bytes advance() leaves in the window at least.
    static constexpr int kLookahead = sizeof(uint64_t);

    InputWindow(void* handle, JAR_ReadCallback read) : m_handle(handle), m_read(read) {}
    Q_DISABLE_COPY_MOVE(InputWindow)

    [[nodiscard]] const uint8_t* end() const { return m_end; }

    /// How many bytes of the input lie before this place in the window.
    [[nodiscard]] int64_t offsetOf(const uint8_t* place) const { return m_total - (m_end - place); }

    /// Drops what lies before `next`, which is less than kLookahead from the end, and reads on.
    /// Returns where the byte at `next` now is.
    [[gnu::noinline]] const uint8_t* advance(const uint8_t* next)
    {
        const auto kept = size_t(m_end - next);
        std::memmove(m_bytes.data(), next, kept);
        m_end = m_bytes.data() + kept;
        while (m_end - m_bytes.data() < kLookahead) {
            int count = m_read(reinterpret_cast<char*>(m_end), kChunkSize, m_handle);
            if (count <= 0) {
                *m_end = kFiller;
                count = 1;
            }
            m_end += count;
            m_total += count;
        }
        return m_bytes.data();
    }

private:
    static constexpr int kChunkSize = 256;
    static constexpr uint8_t kFiller = 0xFF;

    void* m_handle;
    JAR_ReadCallback m_read;
    std::array<uint8_t, kLookahead + kChunkSize> m_bytes;
    uint8_t* m_end = m_bytes.data();
    int64_t m_total = 0;
};

/// Takes bits from the input, least significant first. It is a small value, so that a hot loop can
/// work on a copy in registers and store that back.
class BitReader {
public:
    /// How many bits refill() makes available at least.
    static constexpr unsigned kRefillBits = 56;

    explicit BitReader(InputWindow& window) : m_window(&window), m_next(window.end()) {}

    void refill()
    {
        if (m_window->end() - m_next < InputWindow::kLookahead) [[unlikely]]
            m_next = m_window->advance(m_next);
        // Bits beyond the count are the start of the next byte, and are merged in again with it.
        m_bits |= qFromLittleEndian<uint64_t>(m_next) << m_count;
        m_next += (63 - m_count) / 8;
        m_count |= kRefillBits;
    }

    // These three need the bits to be available.
    [[nodiscard]] uint32_t peek() const { return uint32_t(m_bits); }
    void drop(unsigned count)
    {
        m_bits >>= count;
        m_count -= count;
    }
    uint32_t take(unsigned count)
    {
        const uint32_t value = peek() & ((1U << count) - 1);
        drop(count);
        return value;
    }

    /// Takes up to 16 bits, available or not.
    uint32_t read(unsigned count)
    {
        refill();
        return take(count);
    }

    void alignToByte() { drop(m_count % 8); }

    /// Takes whole bytes, from a byte boundary.
    void readBytes(uint8_t* out, size_t count)
    {
        for (; count > 0 && m_count > 0; --count)
            *out++ = uint8_t(take(8));
        while (count > 0) {
            m_bits = 0;
            if (m_next == m_window->end())
                m_next = m_window->advance(m_next);
            const size_t run = std::min(count, size_t(m_window->end() - m_next));
            out = std::copy_n(m_next, run, out);
            m_next += run;
            count -= run;
        }
    }

    /// How many bytes of the input have been taken, wholly or in part.
    [[nodiscard]] int64_t bytesTaken() const { return m_window->offsetOf(m_next) - m_count / 8; }

private:
    InputWindow* m_window;
    const uint8_t* m_next;
    uint64_t m_bits = 0;
    unsigned m_count = 0;
};

} // namespace plix
