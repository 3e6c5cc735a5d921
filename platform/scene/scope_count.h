#pragma once

// Scoped marks for the runtime's and the scene's "something is under way" state: a walk depth, a
// suspension counter, a busy or in-frame flag. Taken on construction and given back on
// destruction, so that an exception leaving the scope (a component constructor inside
// Instantiate, a hook) can never leave the state stuck. Main thread only.

namespace Platform {

class ScopeCount {
public:
    explicit ScopeCount(int& count) : m_Count(count) { ++m_Count; }
    ~ScopeCount() { --m_Count; }
    ScopeCount(const ScopeCount&) = delete;
    ScopeCount& operator=(const ScopeCount&) = delete;

private:
    int& m_Count;
};

class ScopeFlag {
public:
    explicit ScopeFlag(bool& flag) : m_Flag(flag) { m_Flag = true; }
    ~ScopeFlag() { m_Flag = false; }
    ScopeFlag(const ScopeFlag&) = delete;
    ScopeFlag& operator=(const ScopeFlag&) = delete;

private:
    bool& m_Flag;
};

} // namespace Platform
