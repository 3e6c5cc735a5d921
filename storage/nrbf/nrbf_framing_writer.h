#pragma once

// The writing half of a record class's fast path: a stream is its constant framing, copied in
// runs, with the values between. The caller sizes the buffer once (MaxTextSize bounds a string
// with its length prefix); the writer appends without checks of its own. Also used to build the
// constant runs once, from the same steps the full writer takes.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace Nrbf {

class FramingWriter {
public:
    // Bytes that a string of `size` bytes takes with its length prefix, at most.
    static constexpr std::size_t MaxTextSize(std::size_t size) { return size + 5; }

    explicit FramingWriter(std::size_t capacity) : m_Out(capacity), m_At(m_Out.data()) {}

    void Raw(std::span<const std::uint8_t> bytes) {
        std::memcpy(m_At, bytes.data(), bytes.size());
        m_At += bytes.size();
    }
    void U8(std::uint8_t b) { *m_At++ = b; }
    template <typename T>
    void Fixed(T value) {
        static_assert(std::endian::native == std::endian::little);
        std::memcpy(m_At, &value, sizeof(T));
        m_At += sizeof(T);
    }
    // A length-prefixed string (7-bit-encoded byte count, then the bytes); at most INT32_MAX bytes.
    void Text(std::string_view s) {
        auto n = static_cast<std::uint32_t>(s.size());
        do {
            std::uint8_t b = n & 0x7F;
            n >>= 7;
            if (n) b |= 0x80;
            *m_At++ = b;
        } while (n);
        if (s.empty()) return;
        std::memcpy(m_At, s.data(), s.size());
        m_At += s.size();
    }

    // The bytes written; the writer is spent.
    std::vector<std::uint8_t> Take() {
        m_Out.resize(static_cast<std::size_t>(m_At - m_Out.data()));
        return std::move(m_Out);
    }

private:
    std::vector<std::uint8_t> m_Out;
    std::uint8_t* m_At;
};

} // namespace Nrbf
