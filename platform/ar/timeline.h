#pragma once

// A value that changes in steps over time: each point holds from its time until the next one.
// Before the first point the timeline gives its initial value.

#include <algorithm>
#include <utility>
#include <vector>

namespace Platform::Ar {

template <typename T>
struct Timed {
    double Time = 0.0;
    T Value{};
};

template <typename T>
class Timeline {
public:
    Timeline() = default;
    explicit Timeline(T initial) : m_Initial(std::move(initial)) {}
    Timeline(T initial, std::vector<Timed<T>> points) : m_Initial(std::move(initial)), m_Points(std::move(points)) {}

    // Points must come in ascending time; the environment reader checks that.
    void Add(double time, T value) { m_Points.push_back({time, std::move(value)}); }

    const T& At(double time) const {
        auto it =
            std::upper_bound(m_Points.begin(), m_Points.end(), time, [](double t, const Timed<T>& p) { return t < p.Time; });
        return it == m_Points.begin() ? m_Initial : std::prev(it)->Value;
    }
    const T& Initial() const { return m_Initial; }
    const std::vector<Timed<T>>& Points() const { return m_Points; }
    bool Empty() const { return m_Points.empty(); }

private:
    T m_Initial{};
    std::vector<Timed<T>> m_Points;
};

} // namespace Platform::Ar
