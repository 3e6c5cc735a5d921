/*
 * Runs one GET on a worker and publishes its outcome on the main thread. The constructor fills a
 * State with URL and handler; SendWebRequest marks it sent and starts the coroutine Send, which
 * fetches, lets the handler process the body and then writes the outcome into the State. The
 * request and the coroutine share ownership of the State, so either may end first.
 */
#include "platform/web/web_request.h"

#include "platform/async/run_on_worker.h"

#include <stdexcept>
#include <utility>

namespace Platform {

// Result stays InProgress and ResponseCode 0 until Send has resumed after the worker's job.
struct WebRequest::State {
    std::string Url;
    WebRequestOptions Options;
    std::shared_ptr<DownloadHandler> Handler;
    bool Sent = false;
    bool Done = false;
    WebRequestResult Result = WebRequestResult::InProgress;
    std::string Error;
    long ResponseCode = 0;
};

WebRequest WebRequest::Get(std::string url) { return WebRequest(std::move(url), std::make_shared<DownloadHandlerBuffer>()); }

WebRequest WebRequest::GetAssetBundle(std::string url, std::uint32_t crc) {
    return WebRequest(std::move(url), std::make_shared<DownloadHandlerAssetBundle>(crc));
}

WebRequest::WebRequest(std::string url, std::shared_ptr<DownloadHandler> handler) : m_State(std::make_shared<State>()) {
    // Refusing null here lets GetDownloadHandler return a reference without a test.
    if (!handler) throw std::invalid_argument("WebRequest needs a download handler");
    m_State->Url = std::move(url);
    m_State->Handler = std::move(handler);
}

Task<void> WebRequest::SendWebRequest() {
    if (m_State->Sent) throw std::logic_error("WebRequest for " + m_State->Url + " was already sent");
    // Set before the transfer starts, so a second send or a call to Options() throws even while it
    // runs.
    m_State->Sent = true;
    return Send(m_State);
}

// The State is taken by value because a coroutine keeps its parameters in its frame; it lives
// until the last line even when the WebRequest is gone.
Task<void> WebRequest::Send(std::shared_ptr<State> state) {
    // What the worker hands back. It does not write to the State, which main-thread callers may be
    // reading meanwhile.
    struct Outcome {
        WebRequestResult Result;
        std::string Error;
        long ResponseCode;
    };
    // The handler is only touched by the worker until the main thread is resumed below. The work
    // is a named local: GCC 12 and co_await temporaries (platform/async/run_on_worker.h).
    auto work = [url = state->Url, options = state->Options, handler = state->Handler]() -> Outcome {
        WebResponse response = FetchUrl(url, options);
        Outcome out{response.Result, std::move(response.Error), response.ResponseCode};
        // The body of an error status is kept for the caller to read, but Process sees only
        // successful ones.
        if (response.Result == WebRequestResult::Success || response.Result == WebRequestResult::ProtocolError)
            handler->m_Data = std::move(response.Bytes);
        if (response.Result == WebRequestResult::Success) {
            std::string processError;
            try {
                processError = handler->Process(url);
            } catch (const std::exception& e) {
                processError = e.what();
            }
            // A body that arrives with status 200 and fails its CRC ends here: the result becomes
            // DataProcessingError and the response code stays 200.
            if (!processError.empty()) {
                out.Result = WebRequestResult::DataProcessingError;
                out.Error = std::move(processError);
            }
        }
        return out;
    };
    // A named local lives in the coroutine frame, so the pointer from c_str() stays valid across
    // the suspension.
    std::string label = "url request " + state->Url;
    Outcome outcome = co_await RunOnWorker(std::move(work), label.c_str());
    state->Result = outcome.Result;
    state->Error = std::move(outcome.Error);
    state->ResponseCode = outcome.ResponseCode;
    state->Handler->m_Done = true;
    // Set after the other fields, so whoever sees IsDone() finds them filled.
    state->Done = true;
}

const std::string& WebRequest::Url() const { return m_State->Url; }
bool WebRequest::IsDone() const { return m_State->Done; }
WebRequestResult WebRequest::Result() const { return m_State->Result; }
const std::string& WebRequest::Error() const { return m_State->Error; }
long WebRequest::ResponseCode() const { return m_State->ResponseCode; }
DownloadHandler& WebRequest::GetDownloadHandler() const { return *m_State->Handler; }

WebRequestOptions& WebRequest::Options() {
    // Send works on a copy of the options, so a later change would have no effect.
    if (m_State->Sent) throw std::logic_error("WebRequest options are fixed once it is sent");
    return m_State->Options;
}

} // namespace Platform
