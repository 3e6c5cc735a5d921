#include "platform/render/render_module.h"

#include "platform/app/application.h"
#include "platform/app/frame_clock.h"
#include "platform/log/log.h"
#include "platform/render/animation_player.h"
#include "platform/render/animator.h"
#include "platform/render/contact_shadow.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/skinned_mesh.h"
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
    runtime.AddFrameHook(FramePhase::AfterUpdate,
                         [&runtime, animators = std::vector<Animator*>(), players = std::vector<AnimationPlayer*>(),
                          meshes = std::vector<SkinnedMesh*>()]() mutable {
                             const float dt = FrameClock::Instance().DeltaTime();
                             const Scene* scene = &runtime.ActiveScene();
                             Animator::LiveAnimators(scene, animators);
                             for (Animator* animator : animators) animator->Evaluate(dt);
                             // Clips follow the animators' states of this frame; a viewer without the focus is paused.
                             const float clipTime = Application::HasFocus() ? dt : 0.0f;
                             AnimationPlayer::LivePlayers(scene, players);
                             for (AnimationPlayer* player : players) player->Advance(clipTime);
                             SkinnedMesh::LiveSkinnedMeshes(scene, meshes);
                             for (SkinnedMesh* mesh : meshes) mesh->UpdatePose();
                         });
}

void RenderModule::RegisterComponents(ComponentRegistry& registry) {
    MeshRenderer::Register(registry);
    Animator::Register(registry);
    AnimationPlayer::Register(registry);
    SkinnedMesh::Register(registry);
    ContactShadow::Register(registry);
}

} // namespace Platform
