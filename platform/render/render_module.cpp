#include "platform/render/render_module.h"

#include "platform/app/frame_clock.h"
#include "platform/render/animator.h"
#include "platform/render/mesh_renderer.h"
#include "platform/scene/scene.h"

namespace Platform {

void RenderModule::Install(Runtime& runtime)
{
    runtime.AddFrameHook(FramePhase::AfterUpdate, [&runtime] {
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
