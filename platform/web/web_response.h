#pragma once

// URL transfers on libcurl: "file://" and "http://" (and "https://") GETs buffered whole.
//
// Implemented: GET of the whole body into memory, curl's own error text for transport failures,
// HTTP status >= 400 as a protocol error carrying the status line, redirects between http(s) URLs
// only, a size cap on the body, connect and stall timeouts.
// Not implemented: uploads, request headers, streaming to disk, progress reporting, cookies.

#include "platform/async/task.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

enum class WebRequestResult {
    InProgress,
    Success,
    ConnectionError,     // the transfer failed: no such file, host unreachable, timeout, ...
    ProtocolError,       // the server answered with an error status (>= 400)
    DataProcessingError, // the bytes arrived but could not be used (too large, not a package, ...)
};

const char* ToString(WebRequestResult result);

struct WebResponse {
    WebRequestResult Result = WebRequestResult::InProgress;
    std::string Error;     // empty on success; curl's text, or the HTTP status line
    long ResponseCode = 0; // HTTP status; 0 for file:// and when nothing was answered
    std::vector<std::uint8_t> Bytes;
};

struct WebRequestOptions {
    long TimeoutSeconds = 0; // whole transfer; 0 waits as long as data keeps coming
    long ConnectTimeoutSeconds = 30;
    long StallSeconds = 60; // abort when under 1 byte/s for this long; 0 never
    std::size_t MaxBytes = std::size_t{1} << 30;
};

// curl needs a syntactically valid URL; file paths are handed over unescaped, so the characters
// that cannot stand raw in a URL (space, '#', '?', control bytes) are percent-encoded in the path
// of a "file://" URL. Every other URL is returned unchanged. (The viewer's own file URLs are made
// by Platform::FileUrl, platform/app/file_url.h, and need none of this.)
std::string NormalizeRequestUrl(const std::string& url);

// The last segment of a URL's path, percent-decoded: "file:///a/My%20Lamp.glb?x=1" gives
// "My Lamp.glb". Empty when the URL cannot be parsed or its path ends with '/'.
std::string FileNameOfUrl(const std::string& url);

// Blocking GET. Any thread; it touches nothing but its own curl handle.
WebResponse FetchUrl(const std::string& url, const WebRequestOptions& options = {});

// Main thread. Runs FetchUrl on a worker and completes on the main thread. Never fails: every
// outcome is described by the response.
Task<WebResponse> FetchUrlAsync(std::string url, WebRequestOptions options = {});

} // namespace Platform
