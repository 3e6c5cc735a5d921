#include "platform/render/render_module.h"

#include "platform/app/frame_clock.h"
#include "platform/log/log.h"
#include "platform/render/animator.h"
#include "platform/render/mesh_renderer.h"
#include "platform/scene/scene.h"

#include <memory>
#include <vector>

namespace Platform {

void RenderModule::Install(Runtime& runtime) {
    // A second install would step every animator twice per frame.
    if (!runtime.ClaimModule("render")) {
        Log::Error("RenderModule::Install: the animator hook is already installed in this runtime; ignored");
        return;
    }
    // A snapshot, since evaluating can enable or disable animators; its buffer lives with the
    // hook so that a frame allocates nothing once it has grown.
    runtime.AddFrameHook(FramePhase::AfterUpdate, [&runtime, animators = std::vector<Animator*>()]() mutable {
        const float dt = FrameClock::Instance().DeltaTime();
        Animator::LiveAnimators(&runtime.ActiveScene(), animators);
        for (Animator* animator : animators) animator->Evaluate(dt);
    });
}

void RenderModule::RegisterComponents(ComponentRegistry& registry) {
    MeshRenderer::Register(registry);
    Animator::Register(registry);
}

} // namespace Platform
