/*
 * Checks fetched bytes against an optional checksum and opens them as an asset bundle. WebRequest
 * fills m_Data and calls Process on a worker, which either sets m_Bundle or returns an error text.
 * GetContent reads the bundle back through the request and therefore has to wait until that is
 * done.
 */
#include "platform/web/download_handler.h"

#include "platform/bundle/asset_bundle.h"
#include "platform/web/web_request.h"

#include <array>
#include <cstdio>

namespace Platform {

// The common CRC-32 used by zip and PNG: the bytes of "123456789" give CBF43926, and empty input
// gives 0.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    // Built once, on the first call; C++ makes other threads wait for a static local that is still
    // being initialised.
    static const auto k_Table = [] {
        std::array<std::uint32_t, 256> table{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        return table;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) crc = k_Table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::string DownloadHandlerAssetBundle::Process(const std::string& url) {
    // The bytes leave m_Data before the check, so Data() is empty after a CRC mismatch too.
    std::vector<std::uint8_t> bytes = std::move(m_Data);
    m_Data.clear();
    if (m_Crc != 0) {
        const std::uint32_t actual = Crc32(bytes.data(), bytes.size());
        if (actual != m_Crc) {
            char text[96];
            std::snprintf(text, sizeof text, "CRC mismatch: expected %08X, got %08X", m_Crc, actual);
            return text;
        }
    }
    std::string reason;
    m_Bundle = AssetBundle::LoadFromMemory(bytes, &reason, FileNameOfUrl(url));
    return m_Bundle ? std::string() : reason;
}

std::shared_ptr<AssetBundle> DownloadHandlerAssetBundle::GetContent(const WebRequest& request) {
    if (!request.IsDone()) throw std::logic_error("GetContent on a request that is not done: " + request.Url());
    const WebRequestResult result = request.Result();
    // A DataProcessingError does not throw: m_Bundle was left unset, so the caller gets null.
    if (result == WebRequestResult::ConnectionError || result == WebRequestResult::ProtocolError)
        throw WebRequestException(result, request.Error());
    auto* handler = request.GetDownloadHandlerAs<DownloadHandlerAssetBundle>();
    if (!handler) throw std::logic_error("GetContent on a request without an asset-bundle handler: " + request.Url());
    return handler->Bundle();
}

} // namespace Platform
