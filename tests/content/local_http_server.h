/*
 * Answers requests from a background thread, so code under test in the same process talks to a
 * real socket. The constructor binds, listens and learns its port before it starts the thread, so
 * the URL is usable as soon as it returns. The thread then accepts, answers and closes in turn
 * until accept fails. The stop flag and the request count are atomic because the test's thread and
 * the server thread share them.
 */
#pragma once

// A small HTTP/1.0 server on loopback for tests: serves the files of one folder to GET requests
// (200 with the bytes, 404 when there is no such file), one connection at a time, on a port the
// system picks. Stops when destroyed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace TestSupport {

class LocalHttpServer {
public:
    explicit LocalHttpServer(std::filesystem::path root) : m_Root(std::move(root)) {
        m_Listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed port asks the system for a free one; getsockname below reads back which it
        // was.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_Listener < 0 || ::bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_Listener, 8) != 0 || ::getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("cannot listen on loopback");
        m_Port = ntohs(address.sin_port);
        // Started last, once the listener it uses is ready.
        m_Thread = std::thread([this] { Serve(); });
    }
    ~LocalHttpServer() {
        m_Stopping = true;
        ::shutdown(m_Listener, SHUT_RDWR);
        ::close(m_Listener);
        m_Thread.join();
    }

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_Port); }
    int Requests() const { return m_Requests; }

private:
    void Serve() {
        while (!m_Stopping) {
            const int client = ::accept(m_Listener, nullptr, nullptr);
            if (client < 0) return;
            Answer(client);
            ::close(client);
        }
    }

    void Answer(int client) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const auto n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        // Counted before the reply goes out, so a client that has its answer finds its request in
        // the count. A 404 counts as well.
        ++m_Requests;
        std::istringstream line(request);
        std::string method, target;
        line >> method >> target;
        // The leading slash is cut off because joining an absolute path would replace the root:
        // "/ios/a" becomes "ios/a" below it.
        const std::filesystem::path file = m_Root / target.substr(target.empty() ? 0 : 1);
        std::string status = "404 Not Found", body;
        if (method == "GET" && target.find("..") == std::string::npos && std::filesystem::is_regular_file(file)) {
            std::ifstream in(file, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            body = bytes.str();
            status = "200 OK";
        }
        const std::string reply =
            "HTTP/1.0 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        std::size_t sent = 0;
        // One send may take only part of a large reply. MSG_NOSIGNAL turns a vanished client into
        // an error return instead of a signal that ends the process.
        while (sent < reply.size()) {
            const auto n = ::send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    }

    std::filesystem::path m_Root;
    int m_Listener = -1;
    int m_Port = 0;
    std::atomic<bool> m_Stopping{false};
    std::atomic<int> m_Requests{0};
    std::thread m_Thread;
};

} // namespace TestSupport
