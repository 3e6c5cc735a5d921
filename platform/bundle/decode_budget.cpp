/*
 * Adds each charge to the load's running total, throwing instead when one would pass the limit.
 */
#include "platform/bundle/decode_budget.h"

#include "platform/bundle/gltf_template_loader.h"

#include <fmt/format.h>

namespace Platform {

void DecodeBudget::Charge(std::uint64_t bytes, const MessagePlace& what) {
    // Subtracting avoids the wrap that m_Used + bytes could have; m_Used never exceeds m_Limit, so
    // the difference cannot underflow.
    if (bytes > m_Limit - m_Used)
        throw PackageError(fmt::format("{}: the package would decode to more than {} bytes, the bound for a package of {} "
                                       "bytes ({} MiB plus {} times its size)",
                                       what.Text(), m_Limit, m_Bytes, k_Floor >> 20, k_PerByte));
    m_Used += bytes;
}

} // namespace Platform
