#pragma once

// The pose of a skinned or morphing mesh on a scene object that has a MeshRenderer: the joint
// matrices of its skin and the weights of its morph targets, kept current once per frame
// (RenderModule calls UpdatePose after the animation players), in the plain form a renderer
// uploads: JointMatrices()[j] takes a vertex of the bind pose to the mesh node's local space under
// joint j (inverse of the mesh node's world matrix * the joint's world matrix * its inverse bind
// matrix), and MorphWeights()[t] is the weight of target t.
//
// BakeMesh deforms the vertices on the CPU as a renderer would: morph targets first (every
// weight, not only the largest), then four joints per vertex with weights that sum to one. With
// "UpdateCollider" set, a BoxCollider on the same object is fitted to the deformed vertices at
// every pose update, so that pointer hit tests and trigger volumes follow the animation; without
// it nothing is deformed on the CPU.
//
// The loader's node builder adds this component to nodes whose mesh has skin or morph data; its
// joints are found through the clone's AnimationPlayer. Main thread only.

#include "platform/scene/component.h"
#include "platform/scene/live_list.h"
#include "platform/scene/ref.h"
#include "platform/scene/template.h"

#include <glm/mat4x4.hpp>

#include <memory>
#include <span>
#include <vector>

namespace Platform {

class AnimationPlayer;
class ComponentRegistry;
class Scene;
class SceneObject;

class SkinnedMesh : public Component {
public:
    // The mesh, its skin (null for a mesh that only morphs) and the player that knows the joints.
    void Setup(std::shared_ptr<const Mesh> mesh, std::shared_ptr<const Skin> skin, Ref<AnimationPlayer> player);
    // Joints as objects, in the skin's order (for callers that build a skin themselves).
    void SetJoints(std::vector<Ref<SceneObject>> joints);

    // Whether this deforms `mesh` (the one it was set up with, while that lives).
    bool Deforms(const Mesh& mesh) const { return m_Mesh.lock().get() == &mesh; }
    std::span<const glm::mat4> JointMatrices() const { return m_JointMatrices; }
    std::span<const float> MorphWeights() const { return m_MorphWeights; }
    std::size_t MorphTargetCount() const { return m_MorphWeights.size(); }
    // Extra values are ignored; missing ones keep their weight.
    void SetMorphWeights(std::span<const float> weights);

    // Joint matrices from the joints' transforms now (and the collider, when asked for).
    void UpdatePose();
    // The mesh's vertices (and normals, when it has them and `normals` is given) as the current
    // pose deforms them, in the object's local space. False when the mesh is gone.
    bool BakeMesh(std::vector<glm::vec3>& positions, std::vector<glm::vec3>* normals = nullptr) const;

    bool UpdateCollider() const { return m_UpdateCollider; }
    void SetUpdateCollider(bool update) { m_UpdateCollider = update; }

    static void LiveSkinnedMeshes(const Scene* scene, std::vector<SkinnedMesh*>& out);

    void OnEnable() override;
    void OnDisable() override;

    // Type "SkinnedMesh": field "UpdateCollider" (bool).
    static void Register(ComponentRegistry& registry);

private:
    LiveList<SkinnedMesh>::Place m_LivePlace;
    void ResolveJoints();
    void FitCollider();

    std::weak_ptr<const Mesh> m_Mesh;
    std::shared_ptr<const Skin> m_Skin;
    Ref<AnimationPlayer> m_Player;
    std::vector<Ref<SceneObject>> m_Joints;
    std::vector<int> m_ParentJoint; // the joint that is a joint's parent, or -1; parents come first in m_Order
    std::vector<int> m_Order;
    bool m_JointsResolved = false;
    std::vector<glm::mat4> m_JointWorld;
    std::vector<glm::mat4> m_JointMatrices;
    std::vector<float> m_MorphWeights;
    bool m_UpdateCollider = false;
    mutable std::vector<glm::vec3> m_Baked;
};

} // namespace Platform
