#pragma once

#include "platform/async/task.h"
#include "platform/web/download_handler.h"
#include "platform/web/web_response.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace Platform {

// A request's own failure, for callers that turn it into an exception (GetContent).
class WebRequestException : public std::runtime_error {
public:
    WebRequestException(WebRequestResult result, const std::string& error) : std::runtime_error(error), m_Result(result) {}
    WebRequestResult Result() const { return m_Result; }

private:
    WebRequestResult m_Result;
};

// One GET of a URL, shaped like the engines' web request: make it, send it, await the send, then
// read result, error, response code and the download handler.
//
// Thread affinity: main thread for everything. The transfer and the handler's processing run on a
// worker; the state they fill is shared, so dropping the request while it runs is safe (the
// result is then discarded).
class WebRequest {
public:
    static WebRequest Get(std::string url);
    static WebRequest GetAssetBundle(std::string url, std::uint32_t crc = 0);

    WebRequest(std::string url, std::shared_ptr<DownloadHandler> handler);

    // Starts the transfer; the task completes on the main thread once the response is in and the
    // handler has processed it. Never fails: read Result(). Sending twice is a programming error
    // and throws std::logic_error.
    Task<void> SendWebRequest();

    const std::string& Url() const;
    bool IsDone() const;
    WebRequestResult Result() const;
    const std::string& Error() const; // empty unless the request failed
    long ResponseCode() const;
    DownloadHandler& GetDownloadHandler() const;
    template <typename H>
    H* GetDownloadHandlerAs() const {
        return dynamic_cast<H*>(&GetDownloadHandler());
    }

    // Before sending.
    WebRequestOptions& Options();

private:
    struct State;
    static Task<void> Send(std::shared_ptr<State> state);
    std::shared_ptr<State> m_State;
};

} // namespace Platform
