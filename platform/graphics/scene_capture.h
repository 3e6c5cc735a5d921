#pragma once

// Reads what the phone's screen shows out of the running scene into a FrameScene: the camera's
// view of the environment's surroundings (the room's shapes and the reference images' pictures),
// every visible mesh renderer as one draw per material slot, each of its mesh's run of triangles
// in that slot's material (plane visuals drawn as plane visuals), the feature points of the point-cloud visuals while they are
// shown, the UI of every enabled canvas at its rect transforms, and the fingers on the screen. Lighting: the render settings'
// ambient, times the AR light estimate (and in the environment's light colour) while the session reports one, from the
// environment's main light direction when it gives one. Contact shadows: each placed object (the meshes under one root) on the
// highest upward plane of the environment below it, unless the environment switches them off. Main thread.

#include "platform/graphics/frame_scene.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {
class Scene;
class SceneObject;
namespace Ar {
struct Environment;
}
} // namespace Platform

namespace Platform::Graphics {

class SceneCapture {
public:
    // Reads the pictures the environment names; throws GraphicsError ("FILE: image "NAME":
    // ...") when one cannot be read. `environment` may be null (no room is drawn).
    explicit SceneCapture(std::shared_ptr<const Ar::Environment> environment);
    ~SceneCapture();
    SceneCapture(const SceneCapture&) = delete;
    SceneCapture& operator=(const SceneCapture&) = delete;

    // `scale` shrinks the device's screen to the output size (0 < scale <= 1).
    FrameScene Capture(const Scene& scene, float scale) const;

private:
    struct ShadowCaster {
        const SceneObject* Root = nullptr; // the top of its hierarchy: one placed object
        glm::vec3 Low{0.0f}, High{0.0f};   // its world box
    };
    void AddRoom(FrameScene& frame) const;
    // The session's light estimate (1 neutral), while it reports one.
    std::optional<float> LightEstimate() const;
    void AddContactShadows(FrameScene& frame, const std::vector<ShadowCaster>& casters) const;

    std::shared_ptr<const Ar::Environment> m_Environment;
    std::map<std::string, std::shared_ptr<const Image>> m_Pictures; // by image name
    std::shared_ptr<Mesh> m_Box;
    std::shared_ptr<Mesh> m_Quad;
    struct ArKitLight;
    std::unique_ptr<ArKitLight> m_ArKitLight;
};

// A unit box (-0.5 .. 0.5 each way) and a unit quad in the x/z plane, with normals.
std::shared_ptr<Mesh> MakeUnitBox();
std::shared_ptr<Mesh> MakeUnitQuad();

} // namespace Platform::Graphics
