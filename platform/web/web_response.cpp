#include "platform/web/web_response.h"

#include "platform/async/run_on_worker.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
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
    // Transfers may start on several workers at once; call_once makes the others wait until the
    // first has finished the set-up.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    CURL* Handle = nullptr;
    std::vector<std::uint8_t> Body;
    std::size_t MaxBytes = 0;
    bool TooLarge = false;
    bool Started = false; // the first bytes of the body have come
    std::optional<std::string> AcceptEncoding;
    std::string RefusedEncoding; // set when the response came in an encoding not asked for
    std::string StatusLine;      // of the last response (redirects replace it)
};

// The capacity for `needed` bytes. Growing copies the body, so for a moment it is there twice:
// the capacity doubles only while that stays within half the limit, and then takes the limit at
// once, so that the buffer and its copy together never hold more than the limit.
std::size_t NextCapacity(std::size_t capacity, std::size_t needed, std::size_t limit) {
    const std::size_t doubled = capacity > limit / 2 ? limit : capacity * 2;
    const std::size_t next = std::max({needed, doubled, std::size_t{64} << 10});
    return next > limit / 2 ? limit : next;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (!transfer.Started) {
        transfer.Started = true;
        // The announced length (of a file, or of the body before decoding) sizes the buffer once;
        // one above the limit ends the transfer before it is read (curl checks only HTTP's).
        curl_off_t length = -1;
        if (curl_easy_getinfo(transfer.Handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0) {
            if (static_cast<std::uint64_t>(length) > transfer.MaxBytes) {
                transfer.TooLarge = true;
                return 0;
            }
            transfer.Body.reserve(static_cast<std::size_t>(length));
        }
    }
    if (n > transfer.MaxBytes - transfer.Body.size()) {
        transfer.TooLarge = true;
        return 0; // makes curl stop with CURLE_WRITE_ERROR
    }
    if (transfer.Body.size() + n > transfer.Body.capacity())
        transfer.Body.reserve(NextCapacity(transfer.Body.capacity(), transfer.Body.size() + n, transfer.MaxBytes));
    transfer.Body.insert(transfer.Body.end(), data, data + n);
    return n;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// The encodings of a header's list, lower case, in order.
std::vector<std::string> Encodings(std::string_view list) {
    std::vector<std::string> names;
    while (!list.empty()) {
        const auto comma = list.find(',');
        std::string name = Lower(Trim(list.substr(0, comma)));
        if (!name.empty()) names.push_back(std::move(name));
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return names;
}

// The first encoding of a response header that the request did not ask for, or nothing. curl
// undoes any transfer encoding it knows, asked for or not, so only the framing ("chunked") passes
// there.
std::optional<std::string> EncodingNotAsked(const std::string& header, std::string_view value, const Transfer& transfer) {
    const bool transferEncoding = header == "transfer-encoding";
    std::vector<std::string> accepted;
    if (!transferEncoding && transfer.AcceptEncoding) accepted = Encodings(*transfer.AcceptEncoding);
    for (const std::string& name : Encodings(value)) {
        if (name == "identity" || (transferEncoding && name == "chunked")) continue;
        // An empty accepted list asks for every encoding curl knows.
        if (!transferEncoding && transfer.AcceptEncoding &&
            (accepted.empty() || std::find(accepted.begin(), accepted.end(), name) != accepted.end()))
            continue;
        return name;
    }
    return std::nullopt;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        transfer.StatusLine.assign(Trim(line));
        return n;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return n;
    const std::string name = Lower(Trim(line.substr(0, colon)));
    const std::string_view value = line.substr(colon + 1);
    if (name != "transfer-encoding" && name != "content-encoding") return n;
    if (const auto refused = EncodingNotAsked(name, value, transfer)) {
        transfer.RefusedEncoding = name + " \"" + *refused + "\"";
        return 0; // stops the transfer before a byte of the body is decoded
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
    // Reached only by a value outside the enumerators above.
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
            // The high four bits, then the low four: '#' is 0x23 and gives '2' and '3'.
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
    // The flag lets the parser accept schemes that curl itself cannot transfer, since only the
    // name is wanted.
    if (curl_url_set(handle.get(), CURLUPART_URL, requestUrl.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK ||
        curl_url_get(handle.get(), CURLUPART_PATH, &text, CURLU_URLDECODE) != CURLUE_OK || !text)
        return {};
    const std::string path(text);
    curl_free(text);
    // Without a slash rfind returns npos, and npos + 1 wraps to 0, which keeps the whole path.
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
    transfer.Handle = curl.get();
    transfer.MaxBytes = options.MaxBytes;
    transfer.AcceptEncoding = options.AcceptEncoding;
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
    if (options.LowSpeedSeconds > 0) {
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, std::max(1L, options.LowSpeedBytesPerSecond));
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, options.LowSpeedSeconds);
    }
    // Decoded only where asked; curl then sends the matching Accept-Encoding.
    if (options.AcceptEncoding) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, options.AcceptEncoding->c_str());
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
        response.Error = "The response is larger than " + Fs::DescribeSize(options.MaxBytes) +
                         (options.MaxBytes >= 1024 ? " (" + std::to_string(options.MaxBytes) + " bytes)" : std::string());
        return response;
    }
    if (!transfer.RefusedEncoding.empty()) {
        response.Result = WebRequestResult::DataProcessingError;
        response.Error = "The response came with " + transfer.RefusedEncoding + ", which the request did not ask for";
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
    // The URL is moved only after the label has been built from it; the other way round the label
    // would lose it.
    auto work = [url = std::move(url), options] { return FetchUrl(url, options); };
    co_return co_await RunOnWorker(std::move(work), label.c_str());
}

} // namespace Platform
