#include "platform/web/web_response.h"

#include "platform/async/run_on_worker.h"

#include <curl/curl.h>

#include <cctype>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>

#include <sys/stat.h>

namespace Platform {

namespace {

struct CurlEasyDeleter {
    void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

void EnsureCurlInitialised() {
    // Never cleaned up: worker threads may still be inside a transfer when the process exits.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    std::vector<std::uint8_t> Body;
    std::size_t MaxBytes = 0;
    bool TooLarge = false;
    std::string StatusLine; // of the last response (redirects replace it)
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (transfer.Body.size() + n > transfer.MaxBytes) {
        transfer.TooLarge = true;
        return 0; // makes curl stop with CURLE_WRITE_ERROR
    }
    transfer.Body.insert(transfer.Body.end(), data, data + n);
    return n;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        transfer.StatusLine.assign(line);
    }
    return n;
}

struct CurlUrlDeleter {
    void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

bool IsFileUrl(std::string_view url) {
    if (url.size() < 7) return false;
    for (std::size_t i = 0; i < 7; ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != "file://"[i]) return false;
    return true;
}

// curl reads a folder at a "file://" URL as an empty file, and would wait on a pipe for ever: a
// file URL must name a regular file. Empty when it does (or names nothing, which curl reports).
std::string NotARegularFile(const std::string& requestUrl) {
    if (!IsFileUrl(requestUrl)) return {};
    CurlUrl handle(curl_url());
    char* text = nullptr;
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, requestUrl.c_str(), 0) != CURLUE_OK ||
        curl_url_get(handle.get(), CURLUPART_PATH, &text, CURLU_URLDECODE) != CURLUE_OK || !text)
        return {};
    const std::string path(text);
    curl_free(text);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    return "Couldn't open file " + path + ": not a regular file";
}

} // namespace

const char* ToString(WebRequestResult result) {
    switch (result) {
    case WebRequestResult::InProgress: return "InProgress";
    case WebRequestResult::Success: return "Success";
    case WebRequestResult::ConnectionError: return "ConnectionError";
    case WebRequestResult::ProtocolError: return "ProtocolError";
    case WebRequestResult::DataProcessingError: return "DataProcessingError";
    }
    return "?";
}

std::string NormalizeRequestUrl(const std::string& url) {
    if (!IsFileUrl(url)) return url;
    static constexpr char k_Hex[] = "0123456789ABCDEF";
    std::string out = url.substr(0, 7);
    for (std::size_t i = 7; i < url.size(); ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (c <= 0x20 || c == 0x7F || c == '#' || c == '?') {
            out += '%';
            out += k_Hex[c >> 4];
            out += k_Hex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string FileNameOfUrl(const std::string& url) {
    CurlUrl handle(curl_url());
    if (!handle) return {};
    const std::string requestUrl = NormalizeRequestUrl(url);
    char* text = nullptr;
    if (curl_url_set(handle.get(), CURLUPART_URL, requestUrl.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK ||
        curl_url_get(handle.get(), CURLUPART_PATH, &text, CURLU_URLDECODE) != CURLUE_OK || !text)
        return {};
    const std::string path(text);
    curl_free(text);
    return path.substr(path.rfind('/') + 1);
}

WebResponse FetchUrl(const std::string& url, const WebRequestOptions& options) {
    EnsureCurlInitialised();
    WebResponse response;
    CurlEasy curl(curl_easy_init());
    if (!curl) {
        response.Result = WebRequestResult::ConnectionError;
        response.Error = "Could not create a URL transfer";
        return response;
    }

    const std::string requestUrl = NormalizeRequestUrl(url);
    if (std::string refused = NotARegularFile(requestUrl); !refused.empty()) {
        response.Result = WebRequestResult::ConnectionError;
        response.Error = std::move(refused);
        return response;
    }
    Transfer transfer;
    transfer.MaxBytes = options.MaxBytes;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, requestUrl.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // A server must not be able to send us to a local file: only http(s) after a redirect.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "file,http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, options.ConnectTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, options.TimeoutSeconds);
    if (options.StallSeconds > 0) {
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, options.StallSeconds);
    }
    if (options.MaxBytes <= static_cast<std::size_t>(std::numeric_limits<curl_off_t>::max()))
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.MaxBytes));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);

    const CURLcode code = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.ResponseCode);

    if (transfer.TooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        response.Result = WebRequestResult::DataProcessingError;
        response.Error = "The response is larger than " + std::to_string(options.MaxBytes) + " bytes";
        return response;
    }
    if (code != CURLE_OK) {
        response.Result = WebRequestResult::ConnectionError;
        response.Error = errorBuffer[0] != '\0' ? std::string(errorBuffer) : std::string(curl_easy_strerror(code));
        return response;
    }
    response.Bytes = std::move(transfer.Body);
    if (response.ResponseCode >= 400) {
        response.Result = WebRequestResult::ProtocolError;
        response.Error =
            transfer.StatusLine.empty() ? "HTTP status " + std::to_string(response.ResponseCode) : transfer.StatusLine;
        return response;
    }
    response.Result = WebRequestResult::Success;
    return response;
}

Task<WebResponse> FetchUrlAsync(std::string url, WebRequestOptions options) {
    // A named local: GCC 12 and co_await temporaries (platform/async/run_on_worker.h).
    std::string label = "url request " + url;
    auto work = [url = std::move(url), options] { return FetchUrl(url, options); };
    co_return co_await RunOnWorker(std::move(work), label.c_str());
}

} // namespace Platform
