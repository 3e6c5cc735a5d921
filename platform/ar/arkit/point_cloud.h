#pragma once

// The point-cloud visual of the ARKit-like framework. When it starts it creates its particle
// system: a child object holding a ParticleSystem, cloned from its particle template when one is
// set. Every frame notification puts the frame's feature points (at most MaxPointsToShow) into
// the particles. Main thread only.

#include "platform/ar/arkit/arkit_session.h"
#include "platform/scene/component.h"

#include <vector>

namespace Platform {
class ComponentRegistry;
}

namespace Platform::ArKit {

class ParticleSystem : public Component {
public:
    // Copies the points in place (no allocation once the particles have room).
    void SetParticles(const std::vector<glm::vec3>& points, std::size_t maxCount);
    const std::vector<glm::vec3>& Particles() const { return m_Particles; }
    float ParticleSize = 0.01f;

private:
    std::vector<glm::vec3> m_Particles;
};

class PointCloud : public Component {
public:
    Ref<SceneObject> ParticleTemplate; // author-set "ParticleTemplate" (optional)
    int MaxPointsToShow = 1000;        // author-set "MaxPointsToShow"
    float ParticleSize = 0.01f;        // author-set "ParticleSize"

    // The particle system made at Start, or null before it (or once it is destroyed).
    ParticleSystem* Particles() const { return m_Particles.Get(); }

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

    static void Register(ComponentRegistry& registry);

private:
    Ref<ParticleSystem> m_Particles;
    Session* m_Session = nullptr; // the one subscribed to
    HandlerId m_FrameHandler = 0;
};

} // namespace Platform::ArKit
