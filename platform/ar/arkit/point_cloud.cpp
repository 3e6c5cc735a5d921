/*
 * Shows the session's feature points through a particle system. Start makes the particle object
 * and keeps a Ref to its ParticleSystem; the handler added in OnEnable replaces the particles on
 * each frame. Until that Ref resolves, frames are dropped.
 */
#include "platform/ar/arkit/point_cloud.h"

#include "platform/scene/component_registry.h"
#include "platform/scene/scene.h"

#include <algorithm>

namespace Platform::ArKit {

// Points beyond maxCount are cut from the end. With capacity 100, a frame of 101 points reserves
// max(101, 200) = 200, so the following frames can grow without a new allocation.
void ParticleSystem::SetParticles(const std::vector<glm::vec3>& points, std::size_t maxCount) {
    const std::size_t n = std::min(points.size(), maxCount);
    // The cloud grows as points are found: grow geometrically, not to each new count.
    if (n > m_Particles.capacity()) m_Particles.reserve(std::max(n, 2 * m_Particles.capacity()));
    m_Particles.assign(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(n));
}

void PointCloud::Start() {
    SceneObject* object = nullptr;
    if (SceneObject* original = ParticleTemplate.Get()) {
        object = &GetScene().Instantiate(*original, &GameObject());
        object->SetActive(true);
    } else {
        object = &GetScene().CreateObject("PointCloudParticles", &GameObject());
    }
    ParticleSystem* particles = object->GetComponent<ParticleSystem>();
    if (!particles) {
        particles = &object->AddComponent<ParticleSystem>();
    }
    // Overrides the size that a cloned template brings along.
    particles->ParticleSize = ParticleSize;
    m_Particles = particles->GetRef<ParticleSystem>();
}

void PointCloud::OnEnable() {
    m_Session = Session::Current();
    if (!m_Session) {
        return;
    }
    m_FrameHandler = m_Session->FrameUpdated.Add([self = GetRef<PointCloud>()](const Camera& camera) {
        PointCloud* cloud = self.Get();
        // A frame without a point list leaves the last particles showing, whereas an empty list
        // clears them.
        if (!cloud || !camera.PointCloud) {
            return;
        }
        if (ParticleSystem* particles = cloud->m_Particles.Get()) {
            // The particles are copied because the list is valid only during the call. Clamping at
            // 0 makes a negative MaxPointsToShow show nothing; cast directly, it would become a
            // huge count.
            particles->SetParticles(*camera.PointCloud, static_cast<std::size_t>(std::max(0, cloud->MaxPointsToShow)));
        }
    });
}

void PointCloud::OnDisable() {
    // Only the session subscribed to; one installed in its place has handlers of its own.
    if (Session* session = Session::Current(); session && session == m_Session) {
        session->FrameUpdated.Remove(m_FrameHandler);
    }
    m_FrameHandler = 0;
}

void PointCloud::Register(ComponentRegistry& registry) {
    registry.Register<PointCloud>("ArKitPointCloud")
        .Field("ParticleTemplate", &PointCloud::ParticleTemplate)
        .Field("MaxPointsToShow", &PointCloud::MaxPointsToShow)
        .Field("ParticleSize", &PointCloud::ParticleSize);
    registry.Register<ParticleSystem>("ArKitParticleSystem").Field("ParticleSize", &ParticleSystem::ParticleSize);
}

} // namespace Platform::ArKit
