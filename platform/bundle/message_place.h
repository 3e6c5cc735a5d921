#pragma once

// A place in a package as a message names it ("mesh "Body" primitive 0: NORMAL"), spelt out only
// when a message is made: a load that succeeds makes none, and a package has thousands of places.
// Made from text already spelt out, or from a function that spells it. A parameter type: it
// refers to what it was made from, which must outlive the call it is passed to. Any thread.

#include <string>
#include <type_traits>

namespace Platform {

// A function that spells out a place.
template <class F>
concept MessageSpeller = std::is_invocable_r_v<std::string, const F&>;

class MessagePlace {
public:
    MessagePlace(const std::string& text) : m_Source(&text), m_Spell(&FromString) {}
    MessagePlace(const char* text) : m_Source(text), m_Spell(&FromLiteral) {}
    // `spell()` gives the text.
    template <MessageSpeller Spell>
    MessagePlace(const Spell& spell)
        : m_Source(&spell), m_Spell([](const void* source) -> std::string { return (*static_cast<const Spell*>(source))(); }) {}

    MessagePlace(const MessagePlace&) = default;
    MessagePlace& operator=(const MessagePlace&) = delete;

    std::string Text() const { return m_Spell(m_Source); }

private:
    static std::string FromString(const void* source) { return *static_cast<const std::string*>(source); }
    static std::string FromLiteral(const void* source) { return static_cast<const char*>(source); }

    const void* m_Source;
    std::string (*m_Spell)(const void*);
};

} // namespace Platform
