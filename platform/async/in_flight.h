#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace Platform {

// Work the process has started and not finished yet: worker jobs and their continuations, URL
// requests, file operations. Hosts wait on it (RunUntilIdle) instead of guessing with sleeps, and a
// host that ends while some is left can name it. Any thread.
class InFlight {
public:
    // Held while one piece of work runs; releasing it (destruction) takes it off the count.
    class Token {
    public:
        Token() = default;
        explicit Token(std::string label);
        Token(Token&& other) noexcept : m_Label(std::move(other.m_Label)), m_Held(std::exchange(other.m_Held, false)) {}
        Token& operator=(Token&& other) noexcept;
        Token(const Token&) = delete;
        Token& operator=(const Token&) = delete;
        ~Token() { Release(); }

        void Release();
        bool Held() const { return m_Held; }

    private:
        std::string m_Label;
        bool m_Held = false;
    };

    static Token Begin(std::string label) { return Token(std::move(label)); }
    static std::size_t Count();
    // What is running, one entry per label: "worker job (2), url request file:///a.glb".
    // Empty when nothing is.
    static std::string Describe();
};

} // namespace Platform
