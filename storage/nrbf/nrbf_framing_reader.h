#pragma once

// The reading half of a record class's fast path: it compares whole runs of constant framing with
// one memcmp and reads the few values between them. Every step answers false instead of throwing,
// so that the caller can hand any unexpected byte to the full reader (Nrbf::Read), which then
// gives the error or the general decoding. The checks on values are those of the full reader.

#include "storage/nrbf/nrbf_utf8.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace Nrbf {

class FramingReader {
public:
    explicit FramingReader(std::span<const std::uint8_t> bytes) : m_Bytes(bytes) {}

    std::size_t Left() const { return m_Bytes.size() - m_Pos; }

    // The next bytes are exactly `constant`.
    bool Expect(std::span<const std::uint8_t> constant) {
        if (Left() < constant.size() || std::memcmp(m_Bytes.data() + m_Pos, constant.data(), constant.size()) != 0) return false;
        m_Pos += constant.size();
        return true;
    }

    bool U8(std::uint8_t& out) {
        if (Left() < 1) return false;
        out = m_Bytes[m_Pos++];
        return true;
    }

    // A raw little-endian value.
    template <typename T>
    bool Fixed(T& out) {
        static_assert(std::endian::native == std::endian::little);
        if (Left() < sizeof(T)) return false;
        std::memcpy(&out, m_Bytes.data() + m_Pos, sizeof(T));
        m_Pos += sizeof(T);
        return true;
    }

    // A length-prefixed string by the full reader's rules: a 7-bit-encoded count of at most 5 bytes
    // that fits 31 bits and the bytes left, then valid UTF-8. The view points into the input.
    bool Text(std::string_view& out) {
        std::uint32_t length = 0;
        for (int i = 0;; ++i) {
            std::uint8_t b;
            if (!U8(b)) return false;
            if (i == 4) {
                if (b > 0x07) return false;
                length |= static_cast<std::uint32_t>(b) << 28;
                break;
            }
            length |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
            if (!(b & 0x80)) break;
        }
        if (length > Left()) return false;
        std::string_view text(reinterpret_cast<const char*>(m_Bytes.data() + m_Pos), length);
        if (!IsAscii(text) && !ValidUtf8(text)) return false;
        m_Pos += length;
        out = text;
        return true;
    }

private:
    std::span<const std::uint8_t> m_Bytes;
    std::size_t m_Pos = 0;
};

} // namespace Nrbf
