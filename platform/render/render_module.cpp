#include "platform/render/render_module.h"

#include "platform/app/frame_clock.h"
#include "platform/log/log.h"
#include "platform/render/animator.h"
#include "platform/render/mesh_renderer.h"
#include "platform/scene/scene.h"

#include <memory>
#include <set>

namespace Platform {

namespace {

// Runtimes that have the hook (a second one would step every animator twice per frame); the
// entry goes when the runtime drops the hook.
std::set<const Runtime*>& Installed()
{
    // Never destroyed: a runtime that outlives static destruction still drops its token.
    static auto* installed = new std::set<const Runtime*>();
    return *installed;
}

class InstallToken {
public:
    explicit InstallToken(const Runtime& owner) : m_Owner(&owner) {}
    InstallToken(const InstallToken&) = delete;
    InstallToken& operator=(const InstallToken&) = delete;
    ~InstallToken() { Installed().erase(m_Owner); }

private:
    const Runtime* m_Owner;
};

} // namespace

void RenderModule::Install(Runtime& runtime)
{
    if (!Installed().insert(&runtime).second) {
        Log::Error("RenderModule::Install: the animator hook is already installed in this runtime; ignored");
        return;
    }
    auto token = std::make_shared<InstallToken>(runtime);
    runtime.AddFrameHook(FramePhase::AfterUpdate, [token, &runtime] {
        const float dt = FrameClock::Instance().DeltaTime();
        for (Animator* animator : Animator::LiveAnimators(&runtime.ActiveScene()))
            animator->Evaluate(dt);
    });
}

void RenderModule::RegisterComponents(ComponentRegistry& registry)
{
    MeshRenderer::Register(registry);
    Animator::Register(registry);
}

} // namespace Platform
