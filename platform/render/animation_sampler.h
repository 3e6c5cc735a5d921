#pragma once

// Evaluates one keyframe sampler of a clip at a time, with glTF 2.0's interpolations: STEP holds
// a key's value until the next key, LINEAR blends two keys (spherically for rotations: the
// shortest arc between the two unit quaternions), CUBICSPLINE is the Hermite spline through the
// keys with the authored in- and out-tangents (scaled by the key interval; rotations are then
// normalised). Before the first key the first value holds, after the last the last. Pure; any
// thread.

#include "platform/scene/animation_data.h"

#include <cstdint>

namespace Platform {

class AnimationSampling {
public:
    // Writes sampler.Width floats to `out`. `cursor` remembers the key interval of the previous
    // call, so that playback forwards in time finds its keys without a search; any value works.
    // `rotation`: the values are quaternions (x, y, z, w).
    static void Sample(const AnimationSampler& sampler, float time, bool rotation, float* out, std::uint32_t& cursor);

    // The key k with Times[k] <= time < Times[k + 1] (time is inside the keys' range).
    static std::uint32_t FindKey(const AnimationSampler& sampler, float time, std::uint32_t cursor);
};

} // namespace Platform
