/*
 * Turns a sampler's key times and packed values into one value at a given time. Sample settles
 * times outside the keys first, then lets FindKey choose the interval and interpolates inside it.
 * The only state is the caller's cursor, which carries the last interval from one call to the
 * next.
 */
#include "platform/render/animation_sampler.h"

#include <algorithm>
#include <cmath>

namespace Platform {

namespace {

void Normalise4(float* q) {
    const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (length > 0.0f)
        for (int i = 0; i < 4; ++i) q[i] /= length;
    else
        q[0] = q[1] = q[2] = 0.0f, q[3] = 1.0f;
}

void Slerp(const float* a, const float* b, float u, float* out) {
    float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    // q and -q are one rotation: the shorter arc goes to the nearer of the two.
    const float sign = dot < 0.0f ? -1.0f : 1.0f;
    dot *= sign;
    float wa = 1.0f - u, wb = u * sign;
    // Close to parallel, sin(angle) approaches zero and the division loses precision, so beyond
    // 0.9995 (about 1.8 degrees between the quaternions) the linear weights stay.
    if (dot < 0.9995f) {
        const float angle = std::acos(std::min(dot, 1.0f));
        const float s = std::sin(angle);
        wa = std::sin((1.0f - u) * angle) / s;
        wb = std::sin(u * angle) / s * sign;
    }
    for (int i = 0; i < 4; ++i) out[i] = wa * a[i] + wb * b[i];
    Normalise4(out); // the nearly parallel case blends linearly
}

} // namespace

std::uint32_t AnimationSampling::FindKey(const AnimationSampler& sampler, float time, std::uint32_t cursor) {
    const auto& times = sampler.Times;
    const std::size_t keys = times.size();
    // Tries the remembered interval and the one after it before searching. With times 0, 1, 2, 3
    // and cursor 0, time 1.5 returns 1 directly, while 2.5 falls through to the binary search,
    // which returns 2.
    if (cursor + 1 < keys && times[cursor] <= time) {
        if (time < times[cursor + 1]) return cursor;
        if (cursor + 2 < keys && time < times[cursor + 2]) return cursor + 1;
    }
    const auto next = std::upper_bound(times.begin(), times.end(), time);
    return static_cast<std::uint32_t>(std::max<std::ptrdiff_t>(next - times.begin() - 1, 0));
}

void AnimationSampling::Sample(const AnimationSampler& sampler, float time, bool rotation, float* out, std::uint32_t& cursor) {
    const std::size_t width = static_cast<std::size_t>(sampler.Width);
    const std::size_t keys = sampler.Times.size();
    // Leaves `out` and the cursor untouched, so the caller sees whatever the buffer held before.
    if (keys == 0 || width == 0) return;
    const bool cubic = sampler.Interpolation == AnimationInterpolation::CubicSpline;
    // Per key: the value, or in-tangent, value, out-tangent for a cubic spline.
    const std::size_t stride = cubic ? width * 3 : width;
    // Skips the in-tangent. For width 3 the cubic stride is 9, so the value of key 2 starts at 2 *
    // 9 + 3 = 21.
    const std::size_t valueOffset = cubic ? width : 0;
    const float* values = sampler.Values.data();
    auto copyKey = [&](std::size_t k) {
        std::copy_n(values + k * stride + valueOffset, width, out);
        if (rotation) Normalise4(out);
    };
    // Written as a negation so that a NaN time also takes the first key.
    if (!(time > sampler.Times.front())) return copyKey(0);
    if (time >= sampler.Times.back()) return copyKey(keys - 1);

    // Time now lies strictly between the first and last key, so with ascending times key k + 1
    // exists and the interval is greater than zero.
    const std::uint32_t k = FindKey(sampler, time, cursor);
    cursor = k;
    const float t0 = sampler.Times[k], t1 = sampler.Times[k + 1];
    const float interval = t1 - t0;
    const float u = (time - t0) / interval;
    switch (sampler.Interpolation) {
    case AnimationInterpolation::Step: return copyKey(k);
    case AnimationInterpolation::Linear: {
        const float* a = values + k * stride;
        const float* b = values + (k + 1) * stride;
        if (rotation) return Slerp(a, b, u, out);
        // For example, values 2 and 6 at times 1 and 3 give u = 0.25 and the result 3 at time 1.5.
        for (std::size_t i = 0; i < width; ++i) out[i] = a[i] + (b[i] - a[i]) * u;
        return;
    }
    case AnimationInterpolation::CubicSpline: {
        const float u2 = u * u, u3 = u2 * u;
        // The tangent weights carry the interval because tangents are per unit of time while u
        // runs from 0 to 1. At u = 0 only h00 is non-zero, so the curve passes exactly through the
        // key's value.
        const float h00 = 2 * u3 - 3 * u2 + 1, h10 = (u3 - 2 * u2 + u) * interval;
        const float h01 = -2 * u3 + 3 * u2, h11 = (u3 - u2) * interval;
        const float* v0 = values + k * stride + width;       // value of key k
        const float* b0 = values + k * stride + 2 * width;   // its out-tangent
        const float* a1 = values + (k + 1) * stride;         // in-tangent of key k + 1
        const float* v1 = values + (k + 1) * stride + width; // its value
        for (std::size_t i = 0; i < width; ++i) out[i] = h00 * v0[i] + h10 * b0[i] + h01 * v1[i] + h11 * a1[i];
        if (rotation) Normalise4(out);
        return;
    }
    }
}

} // namespace Platform
