#pragma once

#include <utility>

// Base of event-argument objects (the platform's empty argument type).
class EventArgsBase {
public:
    virtual ~EventArgsBase() = default;
};

// A generic event argument carrying one value.
template <typename T>
class EventArgs : public EventArgsBase {
public:
    explicit EventArgs(T content) : Content(std::move(content)) {}
    T Content;
};
