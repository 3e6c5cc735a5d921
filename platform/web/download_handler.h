#pragma once

#include "platform/web/web_response.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

class AssetBundle;
class WebRequest;

// What a WebRequest does with the bytes it fetched. Process runs on the worker that ran the
// transfer, after a successful one, so that decoding large content never blocks the main thread;
// it must not touch the scene. The accessors are for the main thread once the request is done.
class DownloadHandler {
public:
    virtual ~DownloadHandler() = default;

    bool IsDone() const { return m_Done; }
    const std::vector<std::uint8_t>& Data() const { return m_Data; }
    std::string Text() const { return std::string(m_Data.begin(), m_Data.end()); }

protected:
    // Returns an error text when the bytes cannot be used (the request then reports
    // DataProcessingError with it), or an empty string. `url` is the request's.
    virtual std::string Process(const std::string& /*url*/) { return {}; }

    std::vector<std::uint8_t> m_Data;

private:
    friend class WebRequest;
    bool m_Done = false;
};

// Keeps the body as it came.
class DownloadHandlerBuffer final : public DownloadHandler {};

// Opens the body as a content package. The bytes are released once the package is open, so
// Data() is empty afterwards. A package whose default scene has no name is named after the URL's
// file name.
class DownloadHandlerAssetBundle final : public DownloadHandler {
public:
    // `crc` 0 skips the check; otherwise the CRC-32 of the bytes must match.
    explicit DownloadHandlerAssetBundle(std::uint32_t crc = 0) : m_Crc(crc) {}

    // Main thread, once done: the package, or null when the bytes are not a valid one.
    std::shared_ptr<AssetBundle> Bundle() const { return m_Bundle; }

    // Main thread. The package of a finished request: null when the bytes could not be opened as
    // one; throws WebRequestException with the request's error text when the request itself
    // failed (nothing fetched, or an error status).
    static std::shared_ptr<AssetBundle> GetContent(const WebRequest& request);

protected:
    std::string Process(const std::string& url) override;

private:
    std::uint32_t m_Crc;
    std::shared_ptr<AssetBundle> m_Bundle;
};

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size);

} // namespace Platform
