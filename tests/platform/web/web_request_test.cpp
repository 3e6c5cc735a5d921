/*
 * Checks how URLs are fetched and how the outcome reaches the caller: result kind, status code,
 * error text and bytes. Files come from a temporary folder, and HTTP answers come byte for byte
 * from a small loopback server that runs on its own thread, so malformed, slow and endless replies
 * can be scripted exactly. The plain fetch tests block until a response is back, while the request
 * tests start a transfer and then run the main thread until its task completes. The memory test
 * hands the fetch to a child process and compares peak sizes. A server has to outlive the fetches
 * made from it, because its destructor stops the thread and frees the port.
 */
#include "platform/app/file_url.h"
#include "platform/web/web_request.h"

#include "platform/async/run_until_complete.h"
#include "platform/bundle/asset_bundle.h"
#include "platform/bundle/package_builder.h"
#include "platform/thread/main_thread.h"
#include "tests/support/measured_run.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <thread>

using namespace Platform;
using ::testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

using TempDir = TestSupport::TempFolder;

// Built from the iterator range, so zero bytes inside a body survive and a comparison covers the
// full length.
std::string Bytes(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

// False means the client has gone, which is how an endless stream learns that it should end.
bool SendAll(int client, std::string_view bytes) {
    while (!bytes.empty()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into an error return; otherwise SIGPIPE would end the whole test
        // process.
        const ssize_t n = ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A response that the server writes itself, for as long as it likes: until the client goes (a
// send fails) or `stop` is set, when the server goes.
using Stream = std::function<void(int client, const std::atomic<bool>& stop)>;

// A one-thread HTTP server on 127.0.0.1 with an ephemeral port, answering each path with a fixed
// raw response or a stream.
class LoopbackServer {
public:
    // The socket is already listening when the constructor returns, so a test may connect at once:
    // the kernel queues the connection until Serve accepts it. The thread starts last because
    // Serve reads the maps and the socket without a lock.
    explicit LoopbackServer(std::map<std::string, std::string> responses, std::map<std::string, Stream> streams = {})
        : m_Responses(std::move(responses)), m_Streams(std::move(streams)) {
        m_Listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port, so tests running side by side do not collide;
        // getsockname below reads back which one it was.
        address.sin_port = 0;
        if (::bind(m_Listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_Listen, 8) != 0)
            throw std::runtime_error("loopback server: cannot listen");
        socklen_t length = sizeof address;
        ::getsockname(m_Listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_Port = ntohs(address.sin_port);
        m_Thread = std::thread([this] { Serve(); });
    }
    // The flag is set first, so a stream in progress ends and the accept loop does not go round
    // again; shutdown then wakes a thread blocked in accept. The join has to finish before the
    // members go, since Serve uses them to the end.
    ~LoopbackServer() {
        m_Stop = true;
        ::shutdown(m_Listen, SHUT_RDWR);
        ::close(m_Listen);
        m_Thread.join();
    }
    // The path carries its own leading slash. An empty path gives the bare origin, which the
    // refused-connection test relies on to read the port.
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_Port) + path; }

private:
    // Handles one client at a time and closes the connection after each answer, so a followed
    // redirect arrives as a new connection. A stream keeps the thread to itself until it returns,
    // and other requests wait in the listen queue meanwhile.
    void Serve() {
        while (!m_Stop) {
            int client = ::accept(m_Listen, nullptr, nullptr);
            if (client < 0) return;
            std::string request;
            char buffer[4096];
            // Headers may arrive in several pieces, so reading goes on until the blank line that
            // ends them. Request bodies are not read.
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            // For "GET /ok HTTP/1.1" start is 4 and the next space is at 7, which gives "/ok". If
            // the client left without sending anything, npos + 1 wraps to 0, the path is empty and
            // the 500 answer below is chosen.
            const auto start = request.find(' ') + 1;
            const std::string path = request.substr(start, request.find(' ', start) - start);
            // A stream wins over a fixed response registered for the same path.
            if (auto stream = m_Streams.find(path); stream != m_Streams.end()) {
                stream->second(client, m_Stop);
            } else {
                auto it = m_Responses.find(path);
                SendAll(client,
                        it != m_Responses.end() ? it->second : "HTTP/1.1 500 No Such Fixture\r\nContent-Length: 0\r\n\r\n");
            }
            ::close(client);
        }
    }

    std::map<std::string, std::string> m_Responses;
    std::map<std::string, Stream> m_Streams;
    int m_Listen = -1;
    int m_Port = 0;
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};

// The length is derived from the body, so the client knows where the body ends without waiting for
// the connection to close.
std::string Ok(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Later tests depend on these names: the bundle is expected to be called "pkg" and to list the
// single asset "Model".
std::string PackageBytes() {
    auto bytes = BuildPackage(
        {{"name", "pkg"}, {"meshes", {{{"name", "cube"}, {"type", "box"}}}}, {"nodes", {{{"name", "Model"}, {"mesh", "cube"}}}}});
    return Bytes(bytes);
}

// Takes the request by value and hands it back after completion, whatever the result: a failed
// transfer is reported through Result and Error, not thrown here.
WebRequest SendAndWait(WebRequest request) {
    RunUntilComplete(request.SendWebRequest());
    return request;
}

} // namespace

TEST(FetchUrl, FileUrlDeliversTheFileEvenWithCharactersCurlWouldMisread) {
    TempDir dir;
    // The explicit length is needed because of the zero byte: 6 + 1 + 4 + 1 = 12. Without it the
    // string would stop after "binary".
    const std::string content("binary\0data\xff", 12);
    for (const char* name : {"plain", "with space", "hash#and?query"}) {
        SCOPED_TRACE(name);
        const auto path = dir.Write(name, content);
        // The path is appended unescaped on purpose. In an ordinary URL '#' would start a fragment
        // and '?' a query, and the file name would be cut there.
        WebResponse response = FetchUrl("file://" + path.string());
        EXPECT_EQ(response.Result, WebRequestResult::Success) << response.Error;
        EXPECT_EQ(response.Error, "");
        EXPECT_EQ(Bytes(response.Bytes), content);
    }
}

TEST(FetchUrl, MissingFileIsAConnectionErrorWithCurlsText) {
    TempDir dir;
    const std::string path = (dir.Path() / "absent").string();
    WebResponse response = FetchUrl("file://" + path);
    EXPECT_EQ(response.Result, WebRequestResult::ConnectionError);
    // The whole text is compared, so the path must appear in the error exactly as it was handed
    // over.
    EXPECT_EQ(response.Error, "Couldn't open file " + path);
    EXPECT_TRUE(response.Bytes.empty());
}

// curl would read a folder as an empty file: a file URL must name a regular file.
TEST(FetchUrl, AFolderIsAConnectionErrorNotAnEmptyFile) {
    TempDir dir;
    WebResponse response = FetchUrl(FileUrl(dir.Path().string()));
    EXPECT_EQ(response.Result, WebRequestResult::ConnectionError);
    EXPECT_EQ(response.Error, "Couldn't open file " + dir.Path().string() + ": not a regular file");
}

TEST(FetchUrl, HttpOutcomes) {
    TempDir dir;
    const auto secret = dir.Write("secret", "local file");
    LoopbackServer server({
        {"/ok", Ok("hello")},
        {"/missing", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope"},
        {"/moved", "HTTP/1.1 302 Found\r\nLocation: /ok\r\nContent-Length: 0\r\n\r\n"},
        {"/to-file", "HTTP/1.1 302 Found\r\nLocation: file://" + secret.string() + "\r\nContent-Length: 0\r\n\r\n"},
        {"/big", Ok(std::string(2048, 'x'))},
    });
    struct Case {
        const char* Path;
        // Code is the status of the last response received: the followed redirect ends at 200,
        // while the refused one to a file stays at 302. Body shows that a 404 still delivers its
        // content, but a body over the limit delivers nothing, not a truncated part.
        WebRequestResult Result;
        long Code;
        std::string Error; // substring
        std::string Body;
    };
    const Case cases[] = {
        {"/ok", WebRequestResult::Success, 200, "", "hello"},
        {"/missing", WebRequestResult::ProtocolError, 404, "HTTP/1.1 404 Not Found", "nope"},
        {"/moved", WebRequestResult::Success, 200, "", "hello"},
        // A server must not be able to make us read a local file.
        {"/to-file", WebRequestResult::ConnectionError, 302, "file", ""},
        {"/big", WebRequestResult::DataProcessingError, 200, "larger than 1 KiB (1024 bytes)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        WebRequestOptions options;
        // Only /big exceeds this, with 2048 bytes against 1024.
        options.MaxBytes = 1024;
        WebResponse response = FetchUrl(server.Url(c.Path), options);
        EXPECT_EQ(response.Result, c.Result) << ToString(response.Result) << " " << response.Error;
        EXPECT_EQ(response.ResponseCode, c.Code);
        // An empty substring matches any text, so "no error" needs an exact comparison.
        if (c.Error.empty())
            EXPECT_EQ(response.Error, "");
        else
            EXPECT_THAT(response.Error, HasSubstr(c.Error));
        EXPECT_EQ(Bytes(response.Bytes), c.Body);
    }
}

// `bytes` every `period` after the head, until the client or the server goes.
Stream Drip(std::string head, std::size_t bytes, std::chrono::milliseconds period) {
    // The closure owns its copy of the head, because it runs later on the server's thread, after
    // Drip has returned.
    return [head = std::move(head), bytes, period](int client, const std::atomic<bool>& stop) {
        if (!SendAll(client, head)) return;
        const std::string piece(bytes, 'x');
        while (!stop && SendAll(client, piece)) {
            // The pause is slept in slices of 20 ms, so a period of one second is 50 slices and a
            // stop is noticed within about one of them. A single long sleep would hold up the join
            // in the server's destructor.
            for (auto waited = std::chrono::milliseconds(0); waited < period && !stop; waited += std::chrono::milliseconds(20))
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
}

TEST(FetchUrl, NeitherATrickleNorAnEndlessSteadyBodyHoldsARequest) {
    // The promised 100,000,000 bytes never arrive within a test: even at 40 KiB a second they
    // would take some 40 minutes, so only the client's own limits can end the request.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n";
    struct Case {
        const char* Path;
        Stream Body;
        long DeadlineSeconds;
        const char* Error;
    };
    // 2 bytes a second stays under the low-speed limit, however long it goes on (no deadline
    // here); 40 KiB a second passes it, and the deadline ends it.
    const Case cases[] = {
        {"/trickle", Drip(head, 2, std::chrono::seconds(1)), 0,
         "Operation too slow. Less than 100 bytes/sec transferred the last 1 seconds"},
        {"/steady", Drip(head, 4096, std::chrono::milliseconds(100)), 2, "Operation timed out after"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        // Each case gets its own server, destroyed at the end of the iteration, so a stream still
        // running cannot keep the next case waiting.
        LoopbackServer server({}, {{c.Path, c.Body}});
        WebRequestOptions options;
        options.TimeoutSeconds = c.DeadlineSeconds;
        options.LowSpeedBytesPerSecond = 100;
        options.LowSpeedSeconds = 1;
        const WebResponse response = FetchUrl(server.Url(c.Path), options);
        EXPECT_EQ(response.Result, WebRequestResult::ConnectionError);
        EXPECT_THAT(response.Error, HasSubstr(c.Error));
        // Both streams had sent part of a body by then; a failed transfer must not pass that part
        // on.
        EXPECT_TRUE(response.Bytes.empty());
    }
}

// GCC tells of a sanitizer by a macro, clang by __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define ORVANTO_TEST_UNDER_ASAN
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVANTO_TEST_UNDER_ASAN
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define ORVANTO_TEST_UNDER_TSAN
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORVANTO_TEST_UNDER_TSAN
#endif
#endif

TEST(FetchUrl, ABodyAboveTheLimitIsCutWithoutEverHoldingMore) {
    // Just above a power of two: a buffer that doubles would hold 64 MiB, in two copies of 32.
    constexpr std::size_t k_Limit = (std::size_t{33} << 20) + 12345;
    // Without a Content-Length the body ends only when the connection closes, so the client cannot
    // refuse it by its announced size and has to count as it reads. The loop ends once the client
    // hangs up.
    const Stream endless = [](int client, const std::atomic<bool>& stop) {
        if (!SendAll(client, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) return;
        const std::string chunk(65536, 'z');
        while (!stop && SendAll(client, chunk)) {}
    };
    LoopbackServer server({{"/small", Ok("small")}}, {{"/endless", endless}});
#if defined(ORVANTO_TEST_UNDER_ASAN)
    // AddressSanitizer keeps freed blocks resident for a while (its quarantine): the bound is about
    // what the program holds, so the probes run without one.
    const char* asan = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + (asan ? ":" : "") + "quarantine_size_mb=0").c_str(), 1);
#endif
    const std::string limit = std::to_string(k_Limit);
    // The baseline: the same program with the same limit and a five-byte body. Subtracting its
    // peak removes what the process and its libraries cost by themselves.
    const auto small = TestSupport::RunMeasured({ORVANTO_FETCH_PROBE, server.Url("/small"), limit});
    const auto cut = TestSupport::RunMeasured({ORVANTO_FETCH_PROBE, server.Url("/endless"), limit});
    // The probe prints result, size and error text; with an empty error the space before the
    // newline remains.
    EXPECT_EQ(small.Output, "Success: 5 bytes; \n");
    EXPECT_EQ(cut.Output, "DataProcessingError: 0 bytes; The response is larger than 33.0 MiB (" + limit + " bytes)\n");
    // What the endless body added to the process: the limit, and not a page of a second copy.
    const long addedKiB = cut.PeakKiB - small.PeakKiB;
    // Puts the measured figure in the test report, even when the bound below is met or compiled
    // out.
    RecordProperty("endless_body_added_kib", static_cast<int>(addedKiB));
#if !defined(ORVANTO_TEST_UNDER_TSAN) // ThreadSanitizer's shadow memory grows with every byte touched
    // The limit is 34,615,353 bytes, so the bound is 33,804 + 4,096 = 37,900 KiB. A buffer grown
    // to 64 MiB and filled while copying would pass it, as would a second copy of the body.
    EXPECT_LE(addedKiB, static_cast<long>(k_Limit >> 10) + 4096) << "peak " << cut.PeakKiB << " KiB, baseline " << small.PeakKiB;
#endif

    // A file that says its size is refused before a byte of it is read.
    TempDir dir;
    const std::string sparse = (dir.Path() / "sparse.glb").string();
    // Extending an empty file sets its size to 4 GiB without writing the data, so file systems
    // with sparse files spend next to no disk on it. The shift is done in uintmax_t because 4 <<
    // 30 overflows a 32-bit int.
    fs::resize_file(dir.Write("sparse.glb", ""), std::uintmax_t{4} << 30);
    const auto file = TestSupport::RunMeasured({ORVANTO_FETCH_PROBE, "file://" + sparse, limit});
    fs::remove(sparse);
    EXPECT_EQ(file.Output, "DataProcessingError: 0 bytes; The response is larger than 33.0 MiB (" + limit + " bytes)\n");
    // Only the 4 MiB of slack is allowed here, without the limit added, since no body should be
    // buffered at all.
    EXPECT_LE(file.PeakKiB - small.PeakKiB, 4096) << "peak " << file.PeakKiB << " KiB, baseline " << small.PeakKiB;
}

TEST(FetchUrl, EncodingsOnlyWhereTheRequestAskedForThem) {
    // The data contains zero bytes, so its length is given explicitly; the same 34 is the
    // Content-Length of /content-gzip.
    const std::string gzipped("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xcb\x48\xcd\xc9\xc9\xd7\x51\x48\x49\x4d\xce\x4f\x49"
                              "\x4d\x01\x00\x77\xad\xb6\x30\x0e\x00\x00\x00",
                              34); // "hello, decoded"
    // Frames the body as one chunk: size in hexadecimal, data, then the zero-sized chunk that ends
    // the body. "plain" becomes "5\r\nplain\r\n0\r\n\r\n", and the 34 gzipped bytes get the size
    // "22".
    auto chunked = [](const std::string& body) {
        char size[16];
        std::snprintf(size, sizeof size, "%zx", body.size());
        return std::string(size) + "\r\n" + body + "\r\n0\r\n\r\n";
    };
    LoopbackServer server({
        {"/transfer-gzip", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n" + chunked(gzipped)},
        {"/chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked("plain")},
        {"/content-gzip", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 34\r\n\r\n" + gzipped},
    });
    struct Case {
        const char* Path;
        // An absent value means that the request asks for no encoding. The option covers content
        // encodings alone: asking for "gzip" makes /content-gzip decode, yet /transfer-gzip is
        // still refused, and asking for "br" does not let gzip through.
        std::optional<std::string> Accept;
        WebRequestResult Result;
        std::string Body;
        std::string Error;
    };
    const Case cases[] = {
        // Transfer encodings other than the framing are never asked for: curl would inflate a
        // bomb up to the body limit.
        {"/transfer-gzip", std::nullopt, WebRequestResult::DataProcessingError, "",
         "The response came with transfer-encoding \"gzip\", which the request did not ask for"},
        {"/transfer-gzip", "gzip", WebRequestResult::DataProcessingError, "",
         "The response came with transfer-encoding \"gzip\", which the request did not ask for"},
        {"/chunked", std::nullopt, WebRequestResult::Success, "plain", ""},
        {"/content-gzip", std::nullopt, WebRequestResult::DataProcessingError, "",
         "The response came with content-encoding \"gzip\", which the request did not ask for"},
        {"/content-gzip", "br", WebRequestResult::DataProcessingError, "",
         "The response came with content-encoding \"gzip\", which the request did not ask for"},
        {"/content-gzip", "gzip", WebRequestResult::Success, "hello, decoded", ""},
        {"/content-gzip", "", WebRequestResult::Success, "hello, decoded", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Path) + " accepting " + c.Accept.value_or("nothing"));
        WebRequestOptions options;
        options.AcceptEncoding = c.Accept;
        const WebResponse response = FetchUrl(server.Url(c.Path), options);
        EXPECT_EQ(response.Result, c.Result) << response.Error;
        EXPECT_EQ(response.Error, c.Error);
        EXPECT_EQ(Bytes(response.Bytes), c.Body);
    }
}

TEST(FetchUrl, RefusedConnectionAndUnsupportedScheme) {
    int port = 0;
    {
        LoopbackServer server({});
        port = std::stoi(server.Url("").substr(17));
    } // closed again: nothing listens there now
    WebResponse refused = FetchUrl("http://127.0.0.1:" + std::to_string(port) + "/x");
    EXPECT_EQ(refused.Result, WebRequestResult::ConnectionError);
    EXPECT_FALSE(refused.Error.empty());

    // No FTP server is needed: the error has to name the scheme.
    WebResponse ftp = FetchUrl("ftp://127.0.0.1/x");
    EXPECT_EQ(ftp.Result, WebRequestResult::ConnectionError);
    EXPECT_THAT(ftp.Error, HasSubstr("ftp"));
}

TEST(WebRequest, TransferRunsOnAWorkerAndCompletesOnTheMainThread) {
    TempDir dir;
    const auto path = dir.Write("data", "payload");
    WebRequest request = WebRequest::Get("file://" + path.string());
    bool resumedOnMain = false;
    // The lambda captures nothing and takes references as parameters. A coroutine keeps its
    // parameters in its frame, but captures live in the closure, a temporary that is gone after
    // this statement and would dangle on resumption. Both referenced variables outlive the task,
    // which is run to its end below.
    auto task = [](WebRequest& r, bool& onMain) -> Task<void> {
        co_await r.SendWebRequest();
        onMain = MainThread::IsCurrent();
    }(request, resumedOnMain);
    EXPECT_FALSE(task.IsCompleted()); // the transfer never runs inside the call
    EXPECT_FALSE(request.IsDone());
    EXPECT_EQ(request.Result(), WebRequestResult::InProgress);
    // Completion is delivered on the main thread, so nothing finishes until this call runs it.
    RunUntilComplete(task);
    EXPECT_TRUE(resumedOnMain);
    EXPECT_TRUE(request.IsDone());
    EXPECT_TRUE(request.GetDownloadHandler().IsDone());
    EXPECT_EQ(request.Result(), WebRequestResult::Success);
    EXPECT_EQ(request.GetDownloadHandler().Text(), "payload");
    // A request can be sent once; a second send throws instead of repeating the transfer.
    EXPECT_THROW(request.SendWebRequest(), std::logic_error);
}

TEST(FetchUrlAsync, CompletesOnTheMainThreadWithTheResponse) {
    TempDir dir;
    const auto path = dir.Write("data", "async payload");
    Task<WebResponse> task = FetchUrlAsync("file://" + path.string());
    // As with WebRequest, the call returns before the response is there, even for a small local
    // file.
    EXPECT_FALSE(task.IsCompleted());
    WebResponse response = RunUntilComplete(task);
    EXPECT_EQ(response.Result, WebRequestResult::Success);
    EXPECT_EQ(Bytes(response.Bytes), "async payload");
}

TEST(WebRequest, DroppingARequestInFlightIsSafe) {
    TempDir dir;
    const auto path = dir.Write("data", "payload");
    // Declared outside the block so that it outlives the request. The request is destroyed before
    // the main thread has had a chance to complete the transfer, so the task has to finish without
    // it.
    Task<void> task;
    {
        WebRequest request = WebRequest::Get("file://" + path.string());
        task = request.SendWebRequest();
    }
    RunUntilComplete(task);
    EXPECT_TRUE(task.IsCompleted());
}

TEST(WebRequest, AssetBundleOutcomes) {
    TempDir dir;
    const auto good = dir.Write("good", PackageBytes());
    const auto corrupt = dir.Write("corrupt", "this is not a package at all, just text");
    // Only the path is formed; no file is written there.
    const std::string missing = (dir.Path() / "missing").string();

    {
        WebRequest request = SendAndWait(WebRequest::GetAssetBundle("file://" + good.string()));
        EXPECT_EQ(request.Result(), WebRequestResult::Success);
        auto bundle = DownloadHandlerAssetBundle::GetContent(request);
        // An ASSERT, because the bundle is dereferenced on the next line.
        ASSERT_TRUE(bundle);
        EXPECT_EQ(bundle->Name(), "pkg");
        EXPECT_TRUE(request.GetDownloadHandler().Data().empty()) << "the bytes are released once opened";
    }
    {
        WebRequest request = SendAndWait(WebRequest::GetAssetBundle("file://" + corrupt.string()));
        EXPECT_EQ(request.Result(), WebRequestResult::DataProcessingError);
        EXPECT_THAT(request.Error(), HasSubstr("not a glTF binary package"));
        // A package that arrived but could not be opened yields null, whereas a transfer that
        // failed, as in the next block, makes GetContent throw. Callers have to handle both.
        EXPECT_EQ(DownloadHandlerAssetBundle::GetContent(request), nullptr);
    }
    {
        WebRequest request = SendAndWait(WebRequest::GetAssetBundle("file://" + missing));
        EXPECT_EQ(request.Result(), WebRequestResult::ConnectionError);
        try {
            DownloadHandlerAssetBundle::GetContent(request);
            // Reached only if GetContent returned normally, which would otherwise let the test
            // pass without checking the exception.
            ADD_FAILURE() << "a failed request must throw";
        } catch (const WebRequestException& e) {
            EXPECT_EQ(std::string(e.what()), "Couldn't open file " + missing);
            EXPECT_EQ(e.Result(), WebRequestResult::ConnectionError);
        }
    }
}

TEST(FileNameOfUrl, LastPathSegmentDecoded) {
    // A '?' or '#' ends the path of the https URL, so "lamp.glb?version=3#top" gives "lamp.glb",
    // but in a file URL '#' belongs to the name. A URL ending in a slash has an empty last
    // segment.
    const struct {
        const char* Url;
        const char* Expected;
    } cases[] = {
        {"file:///data/My%20Lamp.glb", "My Lamp.glb"},
        {"file:///data/raw name #1.glb", "raw name #1.glb"}, // handed over unescaped
        {"https://host/packages/lamp.glb?version=3#top", "lamp.glb"},
        {"file:///data/folder/", ""},
        {"not a url", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FileNameOfUrl(c.Url), c.Expected) << c.Url;
    // The round trip through FileUrl must keep a literal percent sign: decoding the raw name
    // directly would turn "%41" into "A" and give "aA b.glb".
    EXPECT_EQ(FileNameOfUrl(FileUrl("/tmp/a%41 b.glb")), "a%41 b.glb");
}

TEST(WebRequest, AnUnnamedPackageIsNamedAfterItsFile) {
    TempDir dir;
    // The package is stored with an empty name, so the file name without its extension has to
    // stand in, both as the bundle's name and as the asset name of the whole scene.
    const auto path = dir.Write("Engine Block.glb", Bytes(BuildPackage({{"name", ""},
                                                                        {"meshes", {{{"name", "cube"}, {"type", "box"}}}},
                                                                        {"nodes", {{{"name", "Model"}, {"mesh", "cube"}}}}})));
    WebRequest request = SendAndWait(WebRequest::GetAssetBundle(FileUrl(path.string())));
    auto bundle = DownloadHandlerAssetBundle::GetContent(request);
    ASSERT_TRUE(bundle) << request.Error();
    EXPECT_EQ(bundle->Name(), "Engine Block");
    EXPECT_NE(bundle->LoadAsset("Engine Block"), nullptr) << "the whole scene is an asset under the package's name";
}

TEST(WebRequest, AssetBundleChecksum) {
    TempDir dir;
    const std::string bytes = PackageBytes();
    const auto path = dir.Write("good", bytes);
    // Computed over the same bytes that were written to the file, so it covers the package as a
    // whole.
    const std::uint32_t crc = Crc32(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(Crc32(reinterpret_cast<const std::uint8_t*>("123456789"), 9), 0xCBF43926u); // the standard check value

    auto matching = SendAndWait(WebRequest::GetAssetBundle("file://" + path.string(), crc));
    EXPECT_NE(DownloadHandlerAssetBundle::GetContent(matching), nullptr);

    // Flipping the lowest bit guarantees a different checksum. The file itself is the one that
    // just opened, so only the comparison can fail.
    auto wrong = SendAndWait(WebRequest::GetAssetBundle("file://" + path.string(), crc ^ 1u));
    EXPECT_EQ(wrong.Result(), WebRequestResult::DataProcessingError);
    EXPECT_THAT(wrong.Error(), HasSubstr("CRC mismatch"));
    EXPECT_EQ(DownloadHandlerAssetBundle::GetContent(wrong), nullptr);
}

TEST(WebRequest, AssetBundleOverHttp) {
    LoopbackServer server({{"/pkg", Ok(PackageBytes())}, {"/gone", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"}});
    auto ok = SendAndWait(WebRequest::GetAssetBundle(server.Url("/pkg")));
    auto bundle = DownloadHandlerAssetBundle::GetContent(ok);
    ASSERT_TRUE(bundle);
    // The node is the one asset listed; the mesh "cube" does not appear by itself.
    EXPECT_EQ(bundle->AssetNames(), std::vector<std::string>{"Model"});

    auto gone = SendAndWait(WebRequest::GetAssetBundle(server.Url("/gone")));
    EXPECT_EQ(gone.ResponseCode(), 404);
    // A 404 counts as a failed transfer, so GetContent throws here as it does for a missing file.
    EXPECT_THROW(DownloadHandlerAssetBundle::GetContent(gone), WebRequestException);
}
