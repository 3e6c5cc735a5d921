#include "platform/render/render_module.h"

#include "platform/app/frame_clock.h"
#include "platform/log/log.h"
#include "platform/render/animator.h"
#include "platform/render/mesh_renderer.h"
#include "platform/scene/scene.h"

#include <memory>

namespace Platform {

void RenderModule::Install(Runtime& runtime)
{
    // A second install would step every animator twice per frame.
    if (!runtime.ClaimModule("render")) {
        Log::Error("RenderModule::Install: the animator hook is already installed in this runtime; ignored");
        return;
    }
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
