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
    explicit Timeline(T initial) : m_initial(std::move(initial)) {}
    Timeline(T initial, std::vector<Timed<T>> points) : m_initial(std::move(initial)), m_points(std::move(points)) {}

    // Points must come in ascending time; the environment reader checks that.
    void Add(double time, T value) { m_points.push_back({time, std::move(value)}); }

    const T& At(double time) const
    {
        auto it = std::upper_bound(m_points.begin(), m_points.end(), time,
                                   [](double t, const Timed<T>& p) { return t < p.Time; });
        return it == m_points.begin() ? m_initial : std::prev(it)->Value;
    }
    const T& Initial() const { return m_initial; }
    const std::vector<Timed<T>>& Points() const { return m_points; }
    bool Empty() const { return m_points.empty(); }

private:
    T m_initial{};
    std::vector<Timed<T>> m_points;
};

} // namespace Platform::Ar
