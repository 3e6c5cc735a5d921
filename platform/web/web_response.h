#pragma once

// URL transfers on libcurl: "file://" and "http://" (and "https://") GETs buffered whole.
//
// Implemented: GET of the whole body into memory, curl's own error text for transport failures,
// HTTP status >= 400 as a protocol error carrying the status line, redirects between http(s) URLs
// only, a size cap on the body that memory never passes, an overall deadline, connect and
// low-speed timeouts, content encodings only where the request accepts them.
// Not implemented: uploads, request headers, streaming to disk, progress reporting, cookies.

#include "platform/async/task.h"
#include "platform/fs/files.h"

#include <cstddef>
#include <cstdint>
#include <optional>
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
    // The deadline of the whole transfer, connecting included; 0: none.
    long TimeoutSeconds = 600;
    long ConnectTimeoutSeconds = 30;
    // A transfer slower than LowSpeedBytesPerSecond for LowSpeedSeconds in a row is aborted, so a
    // trickle of a few bytes a second cannot hold a request; 0 seconds: never.
    long LowSpeedBytesPerSecond = 1024;
    long LowSpeedSeconds = 30;
    // The body, decoded, in bytes. The buffer never grows past it: it takes the announced length
    // when that is within the limit, and otherwise grows so that it and its last copy together
    // stay within the limit.
    std::size_t MaxBytes = static_cast<std::size_t>(Fs::k_PackageCap.Bytes);
    // The content encodings the request accepts, as curl spells them ("gzip", "" for all it
    // knows); nothing: none. A response in an encoding the request did not accept, or with a
    // transfer encoding other than "chunked", is refused before its body is read.
    std::optional<std::string> AcceptEncoding;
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
