/*
 * Drives node transforms and morph weights from keyframe clips. While an asset is cloned,
 * BuildAnimatedNode gives the player its clips and binds source node indices to the clone's
 * objects. Play resolves a clip's channels to those objects once and stores the result as a
 * Playback; Advance then moves the times on and Apply samples each channel into its target. Nodes
 * must therefore be bound before Play, since a playback does not look them up again. Enabled
 * players are kept in a shared roster, which LivePlayers reads.
 */
#include "platform/render/animation_player.h"

#include "platform/log/log.h"
#include "platform/render/animation_sampler.h"
#include "platform/render/animator.h"
#include "platform/render/skinned_mesh.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"

#include "platform/scene/live_list.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace Platform {

namespace {

LiveList<AnimationPlayer>& PlayerRoster() {
    static LiveList<AnimationPlayer> live;
    return live;
}

// Process-wide, shared by all players; it grows with each new clip name until ForgetPlayedClips
// empties it.
std::vector<std::string>& Played() {
    static std::vector<std::string> played;
    return played;
}

} // namespace

std::string AnimationPlayer::Where() const { return GameObject().Path(); }

void AnimationPlayer::Adopt(const TemplateAssets& assets) {
    m_Clips = assets.Animations;
    // Only the address is kept, for comparison in Adopted; the clips themselves are held through
    // the shared pointers in m_Clips.
    m_Source = &assets;
}

void AnimationPlayer::BindNode(int sourceIndex, SceneObject& object) {
    if (sourceIndex < 0) return;
    const auto index = static_cast<std::size_t>(sourceIndex);
    // Nodes may arrive in any index order. Binding node 5 first makes the list six long, and slots
    // 0 to 4 stay empty until their own nodes are bound.
    if (index >= m_Nodes.size()) m_Nodes.resize(index + 1);
    m_Nodes[index] = object.GetRef();
}

SceneObject* AnimationPlayer::NodeObject(int sourceIndex) const {
    if (sourceIndex < 0 || static_cast<std::size_t>(sourceIndex) >= m_Nodes.size()) return nullptr;
    return m_Nodes[static_cast<std::size_t>(sourceIndex)].Get();
}

std::shared_ptr<const AnimationClip> AnimationPlayer::FindClip(std::string_view name) const {
    for (const auto& clip : m_Clips)
        if (clip && clip->Name == name) return clip;
    return nullptr;
}

bool AnimationPlayer::Play(std::string_view name, bool loop, int slot) {
    std::shared_ptr<const AnimationClip> clip = FindClip(name);
    // Fails before m_Playing is touched, so a wrong name leaves whatever the slot was playing
    // running.
    if (!clip) {
        Log::Error(fmt::format("AnimationPlayer on \"{}\": no clip named \"{}\"", Where(), name));
        return false;
    }
    Playback playback;
    playback.Slot = slot;
    playback.Clip = clip;
    playback.Loop = loop;
    // Cursors belong to samplers, not channels: channels that share a sampler are sampled at the
    // same time and can share its cursor.
    playback.Cursors.assign(clip->Samplers.size(), 0);
    for (const AnimationChannel& channel : clip->Channels) {
        Target target;
        SceneObject* object = NodeObject(channel.Node);
        // The clone's root keeps its transform: where it stands is the viewer's (placement and
        // editing move it), and a clip would pull it back every frame. Its morph weights play. A
        // package root with channels of its own is below the clone's root where the viewer
        // places the whole scene, so it is not this object and plays.
        if (object == &GameObject() && channel.Path != AnimationPath::Weights) object = nullptr;
        if (object) {
            target.Object = object->GetRef();
            // The mesh is looked up once, here. A weights channel whose object has no SkinnedMesh
            // at this moment moves nothing for the whole playback.
            if (channel.Path == AnimationPath::Weights)
                if (SkinnedMesh* morph = object->GetComponent<SkinnedMesh>()) target.Morph = morph->GetRef<SkinnedMesh>();
        }
        // Pushed even when the target is empty, because Apply finds the target of channel c at
        // Targets[c]; skipping one would shift all that follow.
        playback.Targets.push_back(std::move(target));
    }
    // Finds the first slot not below the wanted one, which keeps m_Playing ascending. With slots
    // -1, 0 and 2 in use, slot 1 is inserted before 2, while slot 0 is replaced in place.
    auto at = std::find_if(m_Playing.begin(), m_Playing.end(), [slot](const Playback& p) { return p.Slot >= slot; });
    if (at != m_Playing.end() && at->Slot == slot)
        *at = std::move(playback);
    else
        at = m_Playing.insert(at, std::move(playback));
    // The first pose applies at once, so a clip started after this frame's advance still shows.
    Apply(*at);
    auto& played = Played();
    if (std::find(played.begin(), played.end(), clip->Name) == played.end()) played.push_back(clip->Name);
    return true;
}

void AnimationPlayer::PlayOnce(const std::string& clip) { Play(clip, false); }
void AnimationPlayer::PlayLooped(const std::string& clip) { Play(clip, true); }

void AnimationPlayer::Stop(int slot) {
    // Only the playback goes; the nodes keep the last pose written to them, as nothing here
    // restores the transforms they had before.
    std::erase_if(m_Playing, [slot](const Playback& p) { return p.Slot == slot; });
}

void AnimationPlayer::StopAll() { m_Playing.clear(); }

std::string AnimationPlayer::PlayingClip(int slot) const {
    for (const auto& p : m_Playing)
        if (p.Slot == slot) return p.Clip->Name;
    return {};
}

float AnimationPlayer::ClipTime(int slot) const {
    for (const auto& p : m_Playing)
        if (p.Slot == slot) return p.Time;
    return 0.0f;
}

bool AnimationPlayer::IsPlaying(std::string_view clip) const {
    // A clip played once still counts after its end, because Advance holds finished playbacks
    // instead of removing them.
    return std::any_of(m_Playing.begin(), m_Playing.end(), [clip](const Playback& p) { return p.Clip->Name == clip; });
}

void AnimationPlayer::Advance(float deltaTime) {
    // Negative and NaN steps become 0, so time never runs backwards; the current pose is still
    // applied again.
    const float dt = deltaTime > 0.0f ? deltaTime : 0.0f;
    for (Playback& playback : m_Playing) {
        const float duration = playback.Clip->Duration;
        playback.Time += dt;
        // The remainder carries over the wrap: a 2 s clip at 1.9 s advanced by 0.3 s continues at
        // 0.2 s. The duration test keeps fmod from dividing by zero, and a looped clip of zero
        // length is held at 0 instead.
        if (playback.Loop && duration > 0.0f)
            playback.Time = std::fmod(playback.Time, duration);
        else
            playback.Time = std::min(playback.Time, duration); // held at the last pose
        Apply(playback);
    }
}

void AnimationPlayer::Apply(Playback& playback) {
    const AnimationClip& clip = *playback.Clip;
    // Channels write straight to their targets without blending, so whichever playback is applied
    // last decides a node's value. This is why the order of m_Playing matters.
    for (std::size_t c = 0; c < clip.Channels.size(); ++c) {
        const AnimationChannel& channel = clip.Channels[c];
        SceneObject* object = playback.Targets[c].Object.Get();
        // Empty for a channel Play left out, and for a node destroyed since then; either way the
        // other channels go on.
        if (!object) continue;
        const auto s = static_cast<std::size_t>(channel.Sampler);
        const AnimationSampler& sampler = clip.Samplers[s];
        // At least four floats, so the fixed v[0] to v[3] reads below stay inside the buffer even
        // for a narrower sampler. Morph weights may need more than four.
        m_Scratch.resize(static_cast<std::size_t>(std::max(sampler.Width, 4)));
        float* v = m_Scratch.data();
        AnimationSampling::Sample(sampler, playback.Time, channel.Path == AnimationPath::Rotation, v, playback.Cursors[s]);
        Transform& transform = object->GetTransform();
        switch (channel.Path) {
        case AnimationPath::Translation: transform.SetLocalPosition({v[0], v[1], v[2]}); break;
        // The sampler yields x, y, z, w, but this glm constructor takes w first.
        case AnimationPath::Rotation: transform.SetLocalRotation(glm::quat(v[3], v[0], v[1], v[2])); break;
        case AnimationPath::Scale: transform.SetLocalScale({v[0], v[1], v[2]}); break;
        case AnimationPath::Weights:
            if (SkinnedMesh* morph = playback.Targets[c].Morph.Get())
                morph->SetMorphWeights({v, static_cast<std::size_t>(sampler.Width)});
            break;
        }
    }
}

const std::vector<std::string>& AnimationPlayer::PlayedClips() { return Played(); }

void AnimationPlayer::ForgetPlayedClips() { Played().clear(); }

void AnimationPlayer::LivePlayers(const Scene* scene, std::vector<AnimationPlayer*>& out) {
    // Cleared rather than returned as a new vector, so a caller that asks every frame can reuse
    // its storage.
    out.clear();
    PlayerRoster().ForEach([&](AnimationPlayer& item) {
        if (!scene || &item.GetScene() == scene) out.push_back(&item);
    });
}

void AnimationPlayer::Start() {
    // A player without clips ends here quietly, even when m_AutoplayClip names one, so no error is
    // logged for it.
    if (!m_Autoplay || m_Clips.empty()) return;
    // An animator decides what plays where there is one.
    if (GameObject().GetComponentInParent<Animator>() || GameObject().GetComponentInChildren<Animator>(true)) return;
    if (m_AutoplayClip.empty())
        Play(m_Clips.front()->Name, true, k_AutoplaySlot);
    else
        Play(m_AutoplayClip, true, k_AutoplaySlot);
}

void AnimationPlayer::OnEnable() { PlayerRoster().Add(*this, m_LivePlace); }

void AnimationPlayer::OnDisable() { PlayerRoster().Remove(m_LivePlace); }

namespace {

// Runs for every node of a clone after its components are made, parents before children.
void BuildAnimatedNode(SceneObject& object, const TemplateNode& node, LoadContext& context) {
    const std::shared_ptr<TemplateAssets>& assets = context.Assets();
    if (!assets) return;
    AnimationPlayer* own = object.GetComponent<AnimationPlayer>();
    // The HasAdopted test keeps the first package. Parents are built first, so the player on a
    // clone's root has adopted the package by the time its descendants check Adopted and bind to
    // it.
    if (own && !own->HasAdopted()) own->Adopt(*assets);
    if (node.SourceIndex < 0) return;
    // The nearest player above, if it took this package: a clone nested below another package's
    // object is not bound to that one.
    AnimationPlayer* player = object.GetComponentInParent<AnimationPlayer>();
    if (player && !player->Adopted(*assets)) player = nullptr;
    if (player) player->BindNode(node.SourceIndex, object);
    if (node.MeshIndex < 0 || static_cast<std::size_t>(node.MeshIndex) >= assets->Meshes.size()) return;
    const std::shared_ptr<Mesh>& mesh = assets->Meshes[static_cast<std::size_t>(node.MeshIndex)];
    if (!mesh) return;
    std::shared_ptr<const Skin> skin;
    // Without joint data in the mesh a skin has nothing to act on, so it stays null and only morph
    // targets can still call for a SkinnedMesh.
    if (node.SkinIndex >= 0 && static_cast<std::size_t>(node.SkinIndex) < assets->Skins.size() && !mesh->Joints.empty())
        skin = assets->Skins[static_cast<std::size_t>(node.SkinIndex)];
    // A plain mesh, neither skinned nor morphing, gets no SkinnedMesh.
    if (!skin && mesh->Targets.empty()) return;
    SkinnedMesh* deformed = object.GetComponent<SkinnedMesh>();
    if (!deformed) deformed = &object.AddComponent<SkinnedMesh>();
    // Read before Setup and written back after it, so the setting on an existing component
    // outlasts the setup.
    const bool updateCollider = deformed->UpdateCollider();
    deformed->Setup(mesh, std::move(skin), player ? player->GetRef<AnimationPlayer>() : Ref<AnimationPlayer>());
    deformed->SetUpdateCollider(updateCollider);
}

} // namespace

void AnimationPlayer::Register(ComponentRegistry& registry) {
    FieldInfo autoplay;
    autoplay.Name = "Autoplay";
    autoplay.Read = [](Component& c, const nlohmann::json& value, LoadContext&) -> std::string {
        if (!value.is_boolean()) return "expected true or false";
        static_cast<AnimationPlayer&>(c).m_Autoplay = value.get<bool>();
        return {};
    };
    // The loader's part (clips, bound nodes) travels with this field when a live clone is
    // cloned again, its nodes re-pointed into the copy.
    autoplay.Copy = [](const Component& from, Component& to, const CloneContext& map) {
        const auto& source = static_cast<const AnimationPlayer&>(from);
        auto& copy = static_cast<AnimationPlayer&>(to);
        copy.m_Autoplay = source.m_Autoplay;
        copy.m_Clips = source.m_Clips;
        copy.m_Source = source.m_Source;
        // One entry is added per source entry, empty ones included, so positions still equal
        // source indices. m_Playing is not copied: the copy begins with nothing playing and relies
        // on its own Start or a later Play.
        copy.m_Nodes.clear();
        for (const auto& node : source.m_Nodes) copy.m_Nodes.emplace_back(dynamic_cast<SceneObject*>(map.Map(node.Get())));
    };
    registry.Register<AnimationPlayer>("AnimationPlayer")
        .CustomField(std::move(autoplay))
        .Field("AutoplayClip", &AnimationPlayer::m_AutoplayClip)
        .Operation("Play", &AnimationPlayer::PlayOnce)
        .Operation("PlayLooped", &AnimationPlayer::PlayLooped)
        .Operation("Stop", &AnimationPlayer::StopAll);
    // Runs the binding for every cloned node; without it players would have neither clips nor
    // bound nodes.
    registry.AddNodeBuilder(BuildAnimatedNode);
}

} // namespace Platform
