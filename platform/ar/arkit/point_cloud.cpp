#include "platform/ar/arkit/point_cloud.h"

#include "platform/scene/component_registry.h"
#include "platform/scene/scene.h"

#include <algorithm>

namespace Platform::ArKit {

void ParticleSystem::SetParticles(const std::vector<glm::vec3>& points, std::size_t maxCount)
{
    const std::size_t n = std::min(points.size(), maxCount);
    // The cloud grows as points are found: grow geometrically, not to each new count.
    if (n > m_particles.capacity())
        m_particles.reserve(std::max(n, 2 * m_particles.capacity()));
    m_particles.assign(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(n));
}

void PointCloud::Start()
{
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
    particles->ParticleSize = ParticleSize;
    m_particles = particles->GetRef<ParticleSystem>();
}

void PointCloud::OnEnable()
{
    m_session = Session::Current();
    if (!m_session) {
        return;
    }
    m_frameHandler = m_session->FrameUpdated.Add([self = GetRef<PointCloud>()](const Camera& camera) {
        PointCloud* cloud = self.Get();
        if (!cloud || !camera.PointCloud) {
            return;
        }
        if (ParticleSystem* particles = cloud->m_particles.Get()) {
            particles->SetParticles(*camera.PointCloud, static_cast<std::size_t>(std::max(0, cloud->MaxPointsToShow)));
        }
    });
}

void PointCloud::OnDisable()
{
    // Only the session subscribed to; one installed in its place has handlers of its own.
    if (Session* session = Session::Current(); session && session == m_session) {
        session->FrameUpdated.Remove(m_frameHandler);
    }
    m_frameHandler = 0;
}

void PointCloud::Register(ComponentRegistry& registry)
{
    registry.Register<PointCloud>("ArKitPointCloud")
        .Field("ParticleTemplate", &PointCloud::ParticleTemplate)
        .Field("MaxPointsToShow", &PointCloud::MaxPointsToShow)
        .Field("ParticleSize", &PointCloud::ParticleSize);
    registry.Register<ParticleSystem>("ArKitParticleSystem").Field("ParticleSize", &ParticleSystem::ParticleSize);
}

} // namespace Platform::ArKit
