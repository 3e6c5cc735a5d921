#pragma once

// Plays the animation clips of a content package on the clone of one of its assets. The package
// loader puts an "AnimationPlayer" on every asset's root; when the asset is cloned, the player
// learns which object stands for each animated node (BindNode) and takes the package's clips.
//
// A clip plays in a slot: one clip per slot at a time, slots applied in ascending order (so a
// later slot wins where two clips move the same node). An Animator plays the clips of its states
// in the slot of each layer; autoplay uses slot k_AutoplaySlot. A clip played once holds its last
// pose when it ends; a looped clip wraps around. Time comes from the frame clock: RenderModule
// advances every live player once per frame after the animators, with no time passing while the
// viewer has lost the focus.
//
// Translation, rotation and scale channels on the clone's root itself are not applied: the root's
// place belongs to the viewer, which places and moves it (its morph weights do play). A package
// whose single root has a transform or such channels of its own puts that root below a node of
// the package's name in its whole-scene asset, so there the root is an ordinary node and plays.
//
// Autoplay (field "Autoplay", on by default): at Start, a player with no Animator on its object,
// above it or below it loops its "AutoplayClip" (by name), or its first clip when that is empty.
//
// Main thread only.

#include "platform/scene/component.h"
#include "platform/scene/live_list.h"
#include "platform/scene/ref.h"
#include "platform/scene/template.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class ComponentRegistry;
class Scene;
class SceneObject;
class SkinnedMesh;

class AnimationPlayer : public Component {
public:
    static constexpr int k_AutoplaySlot = -1;

    // Called while the asset is cloned: the package's clips, and the object of node `sourceIndex`.
    void Adopt(const TemplateAssets& assets);
    bool HasAdopted() const { return m_Source != nullptr; }
    bool Adopted(const TemplateAssets& assets) const { return m_Source == &assets; }
    void BindNode(int sourceIndex, SceneObject& object);
    // Null when the node is not in this clone (or was destroyed).
    SceneObject* NodeObject(int sourceIndex) const;

    const std::vector<std::shared_ptr<const AnimationClip>>& Clips() const { return m_Clips; }
    std::shared_ptr<const AnimationClip> FindClip(std::string_view name) const;

    // Starts `clip` from its beginning in `slot`, replacing what the slot played. False (and an
    // error logged) when there is no clip of that name.
    bool Play(std::string_view clip, bool loop, int slot = k_AutoplaySlot);
    // The content's forms: in the autoplay slot, once or looped.
    void PlayOnce(const std::string& clip);
    void PlayLooped(const std::string& clip);
    void Stop(int slot);
    void StopAll();
    // The clip playing in `slot` ("" for none; a clip played once still counts while it holds its
    // last pose), and its time in seconds (wrapped when looping).
    std::string PlayingClip(int slot) const;
    float ClipTime(int slot) const;
    bool IsPlaying(std::string_view clip) const;

    // Moves every playing clip on by `deltaTime` seconds and applies its pose.
    void Advance(float deltaTime);

    bool Autoplay() const { return m_Autoplay; }
    void SetAutoplay(bool autoplay) { m_Autoplay = autoplay; }

    // The names of the clips that began playing since the process started (or was reset), each
    // once, in the order they first played.
    static const std::vector<std::string>& PlayedClips();
    static void ForgetPlayedClips();

    // Players enabled in an active hierarchy; only those of `scene` when given.
    static void LivePlayers(const Scene* scene, std::vector<AnimationPlayer*>& out);

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

    // Type "AnimationPlayer": fields "Autoplay" (bool) and "AutoplayClip" (string); operations
    // "Play" (string, once), "PlayLooped" (string) and "Stop" (every slot). Also the node builder
    // that binds a clone's nodes and gives skinned or morphing meshes their SkinnedMesh.
    static void Register(ComponentRegistry& registry);

private:
    LiveList<AnimationPlayer>::Place m_LivePlace;
    struct Target {
        Ref<SceneObject> Object;
        Ref<SkinnedMesh> Morph; // weights channels only
    };
    struct Playback {
        int Slot = 0;
        std::shared_ptr<const AnimationClip> Clip;
        bool Loop = false;
        float Time = 0.0f;
        std::vector<Target> Targets;        // one per channel
        std::vector<std::uint32_t> Cursors; // one per sampler
    };

    void Apply(Playback& playback);
    std::string Where() const;

    std::vector<std::shared_ptr<const AnimationClip>> m_Clips;
    std::vector<Ref<SceneObject>> m_Nodes; // by source index
    std::vector<Playback> m_Playing;       // ascending slots
    std::vector<float> m_Scratch;
    const TemplateAssets* m_Source = nullptr; // identity only: the package set the clips came from
    bool m_Autoplay = true;
    std::string m_AutoplayClip;
};

} // namespace Platform
