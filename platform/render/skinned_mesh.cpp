/*
 * Computes joint matrices from scene objects each frame and can apply them, with morph weights, to
 * the mesh's vertices on the CPU. Setup must come first, since it sizes the per-joint and
 * per-target arrays and drops earlier joints. UpdatePose then resolves the joints once, walks them
 * parents first and, when asked, fits a collider to the baked vertices. BakeMesh reads the
 * matrices left by the last UpdatePose. A shared list of enabled instances, maintained by OnEnable
 * and OnDisable, supplies the ones to update.
 */
#include "platform/render/skinned_mesh.h"

#include "platform/input/box_collider.h"
#include "platform/render/animation_player.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"

#include <glm/mat3x3.hpp>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Platform {

namespace {

std::vector<Ref<SkinnedMesh>>& Live() {
    static std::vector<Ref<SkinnedMesh>> live;
    return live;
}

} // namespace

void SkinnedMesh::Setup(std::shared_ptr<const Mesh> mesh, std::shared_ptr<const Skin> skin, Ref<AnimationPlayer> player) {
    m_MorphWeights = mesh ? mesh->TargetWeights : std::vector<float>{};
    // Makes one weight per target whatever the mesh supplied: with three targets and default
    // weights {0.5} the result is {0.5, 0, 0}, and surplus weights are cut off.
    if (mesh) m_MorphWeights.resize(mesh->Targets.size(), 0.0f);
    m_Mesh = mesh;
    m_Skin = std::move(skin);
    m_Player = std::move(player);
    m_Joints.clear();
    m_JointsResolved = false;
    const std::size_t joints = m_Skin ? m_Skin->Joints.size() : 0;
    // Until the first UpdatePose the matrices are identity, so baking before it leaves vertices
    // unmoved by the skin.
    m_JointMatrices.assign(joints, glm::mat4(1.0f));
    m_JointWorld.assign(joints, glm::mat4(1.0f));
}

void SkinnedMesh::SetJoints(std::vector<Ref<SceneObject>> joints) {
    m_Joints = std::move(joints);
    // Missing joints become empty references. As the list is then no longer empty for a skin with
    // joints, ResolveJoints does not ask the player for them.
    m_Joints.resize(m_Skin ? m_Skin->Joints.size() : 0);
    m_JointsResolved = false;
    ResolveJoints();
}

void SkinnedMesh::SetMorphWeights(std::span<const float> weights) {
    std::copy_n(weights.begin(), std::min(weights.size(), m_MorphWeights.size()), m_MorphWeights.begin());
}

// Runs once after each Setup or SetJoints. The flag is set before the lookup, so joints not found
// are not searched for again every frame. The parent links are a snapshot too: moving a joint
// under another parent later does not update them.
void SkinnedMesh::ResolveJoints() {
    if (m_JointsResolved || !m_Skin) return;
    m_JointsResolved = true;
    const std::size_t count = m_Skin->Joints.size();
    if (m_Joints.empty()) {
        m_Joints.resize(count);
        if (AnimationPlayer* player = m_Player.Get())
            for (std::size_t j = 0; j < count; ++j)
                if (SceneObject* joint = player->NodeObject(m_Skin->Joints[j])) m_Joints[j] = joint->GetRef();
    }
    // A joint whose parent is a joint too takes its world matrix from that parent's, so that a
    // frame costs one matrix product per joint rather than a walk up the hierarchy each.
    m_ParentJoint.assign(count, -1);
    for (std::size_t j = 0; j < count; ++j) {
        SceneObject* joint = m_Joints[j].Get();
        if (!joint || !joint->Parent()) continue;
        // A joint whose parent object is not in the skin keeps -1, and UpdatePose reads its world
        // matrix from its transform instead.
        for (std::size_t p = 0; p < count; ++p)
            if (p != j && m_Joints[p].Get() == joint->Parent()) m_ParentJoint[j] = static_cast<int>(p);
    }
    // Depth counts the joint ancestors of each joint. For parent links {1, 2, -1} the depths are
    // {2, 1, 0}, which gives the order 2, 1, 0. The bound on depth ends the walk even if the links
    // were to form a loop.
    std::vector<int> depth(count, 0);
    for (std::size_t j = 0; j < count; ++j)
        for (int p = m_ParentJoint[j]; p >= 0 && depth[j] <= static_cast<int>(count);
             p = m_ParentJoint[static_cast<std::size_t>(p)])
            ++depth[j];
    m_Order.resize(count);
    for (std::size_t j = 0; j < count; ++j) m_Order[j] = static_cast<int>(j);
    // Sorting by depth puts each parent before its children, and the stable sort keeps skin order
    // among equals.
    std::stable_sort(m_Order.begin(), m_Order.end(),
                     [&](int a, int b) { return depth[static_cast<std::size_t>(a)] < depth[static_cast<std::size_t>(b)]; });
}

void SkinnedMesh::UpdatePose() {
    if (m_Skin) {
        ResolveJoints();
        const glm::mat4 toMesh = GameObject().GetTransform().WorldToLocalMatrix();
        // The order matters: a child multiplies its parent's entry in m_JointWorld, which must
        // already hold this frame's value.
        for (int index : m_Order) {
            const auto j = static_cast<std::size_t>(index);
            SceneObject* joint = m_Joints[j].Get();
            if (!joint) {
                m_JointMatrices[j] = glm::mat4(1.0f); // a destroyed joint leaves its vertices in the bind pose
                continue;
            }
            const int parent = m_ParentJoint[j];
            // The parent is checked for being alive because a destroyed joint's world matrix is no
            // longer refreshed. Its children then take their full world matrix from their own
            // transform.
            m_JointWorld[j] = parent >= 0 && m_Joints[static_cast<std::size_t>(parent)].Get()
                                  ? m_JointWorld[static_cast<std::size_t>(parent)] * joint->GetTransform().LocalMatrix()
                                  : joint->GetTransform().LocalToWorldMatrix();
            m_JointMatrices[j] = toMesh * m_JointWorld[j] * m_Skin->InverseBindMatrices[j];
        }
    }
    // Done last, so that the box is fitted to the matrices just computed.
    if (m_UpdateCollider) FitCollider();
}

// Morphs are applied before skinning because their offsets are relative to the bind pose. When the
// mesh is gone, both output vectors are left untouched; otherwise their old contents are replaced.
bool SkinnedMesh::BakeMesh(std::vector<glm::vec3>& positions, std::vector<glm::vec3>* normals) const {
    const std::shared_ptr<const Mesh> mesh = m_Mesh.lock();
    if (!mesh) return false;
    const std::size_t n = mesh->Positions.size();
    positions.assign(mesh->Positions.begin(), mesh->Positions.end());
    // Normals are used only when there is one per vertex. Otherwise the caller's vector is
    // emptied, so an empty result means the mesh offers none.
    const bool withNormals = normals && mesh->Normals.size() == n;
    if (normals) {
        if (withNormals)
            normals->assign(mesh->Normals.begin(), mesh->Normals.end());
        else
            normals->clear();
    }
    for (std::size_t t = 0; t < mesh->Targets.size() && t < m_MorphWeights.size(); ++t) {
        const float w = m_MorphWeights[t];
        const Mesh::MorphTarget& target = mesh->Targets[t];
        // A zero weight would add nothing, and a target with a different vertex count could not be
        // indexed by v.
        if (w == 0.0f || target.Positions.size() != n) continue;
        for (std::size_t v = 0; v < n; ++v) positions[v] += w * target.Positions[v];
        if (withNormals && target.Normals.size() == n)
            for (std::size_t v = 0; v < n; ++v) (*normals)[v] += w * target.Normals[v];
    }
    // Skinning needs joints and weights for each vertex. If either count differs, the mesh is only
    // morphed.
    if (m_Skin && mesh->Joints.size() == n && mesh->Weights.size() == n && !m_JointMatrices.empty()) {
        const std::size_t joints = m_JointMatrices.size();
        const glm::mat4* matrices = m_JointMatrices.data();
        for (std::size_t v = 0; v < n; ++v) {
            const glm::vec4& w = mesh->Weights[v]; // summing to one, from the loader
            const glm::u16vec4& j = mesh->Joints[v];
            if (w.x + w.y + w.z + w.w == 0.0f) continue; // a vertex of no weight stays in the bind pose
            if (std::max(std::max(j.x, j.y), std::max(j.z, j.w)) >= joints) continue; // checked at load; never read past
            glm::vec3& p = positions[v];
#if defined(__SSE2__)
            // The four matrices blended column by column, four floats at a time: this loop is the
            // whole cost of CPU skinning.
            const float* m0 = &matrices[j.x][0][0];
            const float* m1 = &matrices[j.y][0][0];
            const float* m2 = &matrices[j.z][0][0];
            const float* m3 = &matrices[j.w][0][0];
            const __m128 w0 = _mm_set1_ps(w.x), w1 = _mm_set1_ps(w.y), w2 = _mm_set1_ps(w.z), w3 = _mm_set1_ps(w.w);
            __m128 column[4];
            // glm stores matrices by column, so m0 + 4 * c is the start of column c. The unaligned
            // load is used because glm::mat4 does not promise 16-byte alignment.
            for (int c = 0; c < 4; ++c)
                column[c] =
                    _mm_add_ps(_mm_add_ps(_mm_mul_ps(w0, _mm_loadu_ps(m0 + 4 * c)), _mm_mul_ps(w1, _mm_loadu_ps(m1 + 4 * c))),
                               _mm_add_ps(_mm_mul_ps(w2, _mm_loadu_ps(m2 + 4 * c)), _mm_mul_ps(w3, _mm_loadu_ps(m3 + 4 * c))));
            // A position has an implied fourth component of 1, so the translation in column 3 is
            // added unscaled.
            const __m128 moved =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(column[0], _mm_set1_ps(p.x)), _mm_mul_ps(column[1], _mm_set1_ps(p.y))),
                           _mm_add_ps(_mm_mul_ps(column[2], _mm_set1_ps(p.z)), column[3]));
            // _mm_store_ps requires a 16-byte aligned destination.
            alignas(16) float out[4];
            _mm_store_ps(out, moved);
            p = glm::vec3(out[0], out[1], out[2]);
            if (withNormals) {
                const glm::vec3 n0 = (*normals)[v];
                // Column 3 is left out, since a direction must not be moved by the translation.
                const __m128 turnedColumns =
                    _mm_add_ps(_mm_add_ps(_mm_mul_ps(column[0], _mm_set1_ps(n0.x)), _mm_mul_ps(column[1], _mm_set1_ps(n0.y))),
                               _mm_mul_ps(column[2], _mm_set1_ps(n0.z)));
                _mm_store_ps(out, turnedColumns);
                const glm::vec3 turned(out[0], out[1], out[2]);
                // Blending and scaling change the length, so the normal is brought back to one. A
                // zero result cannot be normalised, and the earlier normal is kept.
                if (const float length = glm::length(turned); length > 0.0f) (*normals)[v] = turned / length;
            }
#else
            // The same blend and transforms as the SSE2 branch, written with glm; a change to one
            // must be made in the other.
            const glm::mat4 m = w.x * matrices[j.x] + w.y * matrices[j.y] + w.z * matrices[j.z] + w.w * matrices[j.w];
            p = glm::vec3(m * glm::vec4(p, 1.0f));
            if (withNormals) {
                const glm::vec3 turned = glm::mat3(m) * (*normals)[v];
                if (const float length = glm::length(turned); length > 0.0f) (*normals)[v] = turned / length;
            }
#endif
        }
    } else if (withNormals && !mesh->Targets.empty()) {
        // Adding morph offsets changes the normals' lengths, so they are normalised here when no
        // skinning pass follows. A mesh without targets keeps its normals as loaded.
        for (auto& normal : *normals)
            if (const float length = glm::length(normal); length > 0.0f) normal /= length;
    }
    return true;
}

// Without a collider, a mesh or any vertices, the box keeps its last shape. m_Baked is a member so
// that its storage is reused from one frame to the next.
void SkinnedMesh::FitCollider() {
    BoxCollider* collider = GameObject().GetComponent<BoxCollider>();
    if (!collider || !BakeMesh(m_Baked) || m_Baked.empty()) return;
    // The bounds start at a real vertex, as starting from zero would stretch the box to the
    // origin. Corners (-1, 0, 0) and (3, 2, 0) give centre (1, 1, 0) and size (4, 2, 0).
    glm::vec3 lo = m_Baked.front(), hi = m_Baked.front();
    for (const glm::vec3& p : m_Baked) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    collider->SetCenter((lo + hi) * 0.5f);
    collider->SetSize(hi - lo);
}

void SkinnedMesh::LiveSkinnedMeshes(const Scene* scene, std::vector<SkinnedMesh*>& out) {
    out.clear();
    auto& live = Live();
    // Dead references are removed first, because the loop below dereferences each one. A null
    // scene selects the instances of all scenes.
    std::erase_if(live, [](const Ref<SkinnedMesh>& ref) { return !ref; });
    for (const auto& ref : live)
        if (!scene || &ref->GetScene() == scene) out.push_back(ref.Get());
}

void SkinnedMesh::OnEnable() {
    auto& live = Live();
    // A second entry for the same component would have its pose updated twice per frame.
    if (std::none_of(live.begin(), live.end(), [this](const Ref<SkinnedMesh>& ref) { return ref.Get() == this; }))
        live.push_back(GetRef<SkinnedMesh>());
}

void SkinnedMesh::OnDisable() {
    std::erase_if(Live(), [this](const Ref<SkinnedMesh>& ref) { return !ref || ref.Get() == this; });
}

void SkinnedMesh::Register(ComponentRegistry& registry) {
    FieldInfo update;
    update.Name = "UpdateCollider";
    update.Read = [](Component& c, const nlohmann::json& value, LoadContext&) -> std::string {
        // A value of another type is refused and the current setting stays.
        if (!value.is_boolean()) return "expected true or false";
        static_cast<SkinnedMesh&>(c).m_UpdateCollider = value.get<bool>();
        return {};
    };
    // The loader sets the rest up; a clone of a live object takes it all, its joints and player
    // re-pointed into the clone.
    update.Copy = [](const Component& from, Component& to, const CloneContext& map) {
        const auto& source = static_cast<const SkinnedMesh&>(from);
        auto& copy = static_cast<SkinnedMesh&>(to);
        auto remap = [&map]<class T>(const Ref<T>& ref) { return Ref<T>(dynamic_cast<T*>(map.Map(ref.Get()))); };
        // Setup comes before the other assignments because it resets the weights and clears the
        // joints.
        copy.Setup(source.m_Mesh.lock(), source.m_Skin, remap(source.m_Player));
        copy.m_MorphWeights = source.m_MorphWeights;
        copy.m_UpdateCollider = source.m_UpdateCollider;
        // If the source has no joints yet, the clone's list stays empty and is filled through its
        // own player at the first pose update. In both cases Setup left the joints unresolved, so
        // parent links are rebuilt from the clone's objects.
        if (!source.m_Joints.empty()) {
            std::vector<Ref<SceneObject>> joints;
            for (const auto& joint : source.m_Joints) joints.push_back(remap(joint));
            copy.m_Joints = std::move(joints);
        }
    };
    registry.Register<SkinnedMesh>("SkinnedMesh").CustomField(std::move(update));
}

} // namespace Platform
