#pragma once

// What loading a package may allocate beyond its own bytes (decoded images, mesh data that has to
// be copied, converted or generated), so that memory stays bounded by the input: a small package
// cannot make the viewer allocate gigabytes. The bound is k_Floor plus k_PerByte times the
// package's size. Any thread; one budget per load.

#include "platform/bundle/message_place.h"

#include <cstdint>

namespace Platform {

class DecodeBudget {
public:
    static constexpr std::uint64_t k_Floor = 64ull << 20;
    static constexpr std::uint64_t k_PerByte = 16;

    explicit DecodeBudget(std::uint64_t packageBytes) : m_Limit(k_Floor + k_PerByte * packageBytes), m_Bytes(packageBytes) {}

    // Takes `bytes` for `what`, or throws PackageError saying that the package would decode to
    // more than its bound.
    void Charge(std::uint64_t bytes, const MessagePlace& what);

    std::uint64_t Used() const { return m_Used; }
    std::uint64_t Limit() const { return m_Limit; }
    std::uint64_t PackageBytes() const { return m_Bytes; }

private:
    std::uint64_t m_Limit;
    std::uint64_t m_Bytes;
    std::uint64_t m_Used = 0;
};

} // namespace Platform
