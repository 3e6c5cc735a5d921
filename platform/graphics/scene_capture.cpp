/*
 * Turns the live scene, the AR environment and the render settings into a self-contained
 * FrameScene, without drawing anything itself. The constructor does the slow work once: it builds
 * the two shared shapes, loads the reference pictures and subscribes to the AR session's light.
 * Capture then runs per picture: size and camera first, then room, light, meshes and points, and
 * last the UI and touches. Shadow casters are collected while the objects are walked and become
 * shadows only afterwards, because one shadow may need the boxes of several objects. Everything
 * measured in screen pixels goes through one scale factor, so that UI, text and touches stay
 * aligned.
 */
#include "platform/graphics/scene_capture.h"

#include "platform/app/screen.h"
#include "platform/ar/arcore/arcore_service.h"
#include "platform/ar/arcore/plane_generator.h"
#include "platform/ar/arkit/arkit_session.h"
#include "platform/ar/arkit/plane_generator.h"
#include "platform/ar/arkit/point_cloud.h"
#include "platform/ar/environment.h"
#include "platform/graphics/graphics_error.h"
#include "platform/input/camera.h"
#include "platform/input/input.h"
#include "platform/render/contact_shadow.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/render_settings.h"
#include "platform/render/skinned_mesh.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/shadow.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_walk.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <limits>
#include <map>

namespace Platform::Graphics {

namespace {

constexpr glm::vec4 k_PlaneColor{0.1f, 0.75f, 0.95f, 1.0f};
constexpr glm::vec4 k_PointColor{1.0f, 0.85f, 0.2f, 0.95f};
constexpr glm::vec4 k_MissingMaterial{1.0f, 0.0f, 1.0f, 1.0f}; // what the engines show for no material
constexpr glm::vec4 k_ButtonDisabledColor{0.75f, 0.75f, 0.75f, 0.85f};

// The world box of a mesh at `world`: its bounds' eight corners, transformed.
void WorldBounds(const Mesh& mesh, const glm::mat4& world, glm::vec3& low, glm::vec3& high) {
    // The box starts inside out, so the first corner replaces both ends whatever its sign.
    low = glm::vec3(std::numeric_limits<float>::max());
    high = glm::vec3(std::numeric_limits<float>::lowest());
    for (int i = 0; i < 8; ++i) {
        // Each bit of i picks the high or low end of one axis: i = 5 (binary 101) is high x, low
        // y, high z. All eight are needed, since a rotation can make any corner the extreme one.
        const glm::vec3 corner((i & 1) ? mesh.BoundsMax.x : mesh.BoundsMin.x, (i & 2) ? mesh.BoundsMax.y : mesh.BoundsMin.y,
                               (i & 4) ? mesh.BoundsMax.z : mesh.BoundsMin.z);
        const glm::vec3 p = glm::vec3(world * glm::vec4(corner, 1.0f));
        low = glm::min(low, p);
        high = glm::max(high, p);
    }
}

// Does the same for a list of points. An empty list would leave the box inside out, so Capture
// checks for that before calling.
void PointBounds(const std::vector<glm::vec3>& points, const glm::mat4& world, glm::vec3& low, glm::vec3& high) {
    low = glm::vec3(std::numeric_limits<float>::max());
    high = glm::vec3(std::numeric_limits<float>::lowest());
    for (const glm::vec3& point : points) {
        const glm::vec3 p = glm::vec3(world * glm::vec4(point, 1.0f));
        low = glm::min(low, p);
        high = glm::max(high, p);
    }
}

// Applies scale first, then rotation, then translation, so the scale runs along the shape's own
// axes and does not stretch its position.
glm::mat4 PoseMatrix(const glm::vec3& position, const glm::quat& rotation, const glm::vec3& scale) {
    return glm::scale(glm::translate(glm::mat4(1.0f), position) * glm::mat4_cast(rotation), scale);
}

// What one UI element draws, at `rect` scaled to the picture.
void AddUi(const SceneObject& object, const ScreenRect& rect, float scale, FrameScene& frame) {
    const ScreenRect out{rect.Min * scale, rect.Max * scale};
    if (const auto* button = object.GetComponent<Button>(); button && button->IsActiveAndEnabled() && button->Color().a > 0.0f) {
        FrameScene::UiItem item;
        // A disabled button moves 60% of the way to the grey, alpha included: opaque white becomes
        // 0.4 + 0.6 * 0.75 = 0.85 with alpha 0.4 + 0.6 * 0.85 = 0.91.
        const glm::vec4 face = button->Interactable() ? button->Color() : glm::mix(button->Color(), k_ButtonDisabledColor, 0.6f);
        item.Rect = {out.Min, out.Max, face, 18.0f * scale};
        frame.Ui.push_back(item);
    }
    // An element may hold several of these components. They are appended as button, image, text
    // shadow, text, so painting the list in order keeps the label on top.
    if (const auto* image = object.GetComponent<Platform::Image>();
        image && image->IsActiveAndEnabled() && image->Color().a > 0.0f) {
        FrameScene::UiItem item;
        item.Rect = {out.Min, out.Max, image->Color(), 14.0f * scale};
        frame.Ui.push_back(item);
    }
    if (const auto* text = object.GetComponent<Text>(); text && text->IsActiveAndEnabled() && !text->GetText().empty()) {
        FrameScene::UiItem item;
        item.IsText = true;
        item.Label.Min = out.Min;
        item.Label.Max = out.Max;
        // The font shrinks by the same factor as the rectangle, so the cut made by ShownPart below
        // is measured at the size of the picture, not of the device.
        item.Label.PixelSize = text->FontSize() * scale;
        item.Label.Color = text->Color();
        item.Label.RichText = text->RichText();
        item.Label.LineSpacing = text->LineSpacing();
        switch (text->Alignment()) {
        case TextAlignment::Left: item.Label.Align = TextAlign::Left; break;
        case TextAlignment::Center: item.Label.Align = TextAlign::Center; break;
        case TextAlignment::Right: item.Label.Align = TextAlign::Right; break;
        }
        item.Label.VerticalAlign = text->GetVerticalAlignment();
        // Only the part of the text that the rectangle can show is taken: a label's text (an
        // on-screen log's, say) may be far longer than anything the screen holds.
        try {
            const TextStyle style{item.Label.PixelSize, item.Label.RichText, item.Label.LineSpacing, false};
            item.Label.Text =
                std::string(TextLayout::Shared().ShownPart(text->GetText(), style, out.Max - out.Min, item.Label.VerticalAlign));
        } catch (const FontError& e) {
            // A font failure leaves here as the error type that picture loading also throws, so a
            // caller has one type to catch.
            throw GraphicsError(e.what());
        }
        if (const auto* shadow = object.GetComponent<Shadow>();
            shadow && shadow->IsActiveAndEnabled() && shadow->EffectColor().a > 0.0f) {
            // The shadow is the finished label copied, moved and recoloured, so it has to be made
            // after the text has been cut; it is pushed first to lie beneath.
            FrameScene::UiItem under = item;
            const glm::vec2 offset = shadow->EffectDistance() * scale;
            under.Label.Min += offset;
            under.Label.Max += offset;
            // The shadow fades along with its text: a shadow alpha of 0.5 under a text alpha of
            // 0.4 gives 0.2.
            under.Label.Color = glm::vec4(glm::vec3(shadow->EffectColor()), shadow->EffectColor().a * text->Color().a);
            frame.Ui.push_back(std::move(under));
        }
        frame.Ui.push_back(item);
    }
}

} // namespace

// Gives each face four vertices of its own, 24 in all, because a corner shared between faces could
// hold only one normal and the edges would shade as if rounded.
std::shared_ptr<Mesh> MakeUnitBox() {
    auto mesh = std::make_shared<Mesh>();
    mesh->Name = "unit box";
    const glm::vec3 normals[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const glm::vec3& n : normals) {
        // Any axis at right angles to the normal will do: x for the top and bottom faces, y for
        // the four sides. With v = n x u, u x v points back along n, so the corners below run
        // counter-clockwise seen from outside.
        const glm::vec3 u = std::abs(n.y) > 0.5f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
        const glm::vec3 v = glm::cross(n, u);
        const auto base = static_cast<std::uint32_t>(mesh->Positions.size());
        for (const glm::vec2 corner : {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(1, 1), glm::vec2(-1, 1)}) {
            // For the top face n is (0, 1, 0), u is (1, 0, 0) and v is (0, 0, -1), so corner (-1,
            // -1) lands at (-0.5, 0.5, 0.5).
            mesh->Positions.push_back(0.5f * (n + corner.x * u + corner.y * v));
            mesh->Normals.push_back(n);
        }
        // Two triangles per face, offset by the vertices already there: the second face has base 4
        // and gets 4, 5, 6 and 4, 6, 7.
        for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) mesh->Indices.push_back(base + i);
    }
    mesh->BoundsMin = glm::vec3(-0.5f);
    mesh->BoundsMax = glm::vec3(0.5f);
    return mesh;
}

std::shared_ptr<Mesh> MakeUnitQuad() {
    auto mesh = std::make_shared<Mesh>();
    mesh->Name = "unit quad";
    mesh->Positions = {{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}};
    mesh->Normals = std::vector<glm::vec3>(4, glm::vec3(0, 1, 0));
    mesh->Indices = {0, 2, 1, 0, 3, 2}; // counter-clockwise seen from above
    mesh->BoundsMin = {-0.5f, 0, -0.5f};
    mesh->BoundsMax = {0.5f, 0, 0.5f};
    return mesh;
}

// The ARKit-like light estimate comes with each frame notification; the last one is kept.
struct SceneCapture::ArKitLight {
    ArKit::Session* Session = nullptr;
    ArKit::HandlerId Handler = 0;
    float Intensity = 0.0f; // lumens; 0: no estimate
    ~ArKitLight() {
        // The handler holds a raw pointer to this object, so it must be removed before the object
        // goes. The stored session is only compared until it proves to be the current one, since a
        // session that has ended must not be touched.
        if (Session && ArKit::Session::Current() == Session) Session->FrameUpdated.Remove(Handler);
    }
};

namespace {

// The pose a mesh is drawn in: its skinned mesh's while that deforms it, else the mesh's own
// morph weights.
void AddPose(const SceneObject& object, const Mesh& mesh, MeshDraw& draw) {
    const auto* deformer = object.GetComponent<SkinnedMesh>();
    // A skinned mesh counts only while enabled and while it deforms this very mesh; otherwise the
    // joint matrices stay empty and the mesh is drawn rigid, apart from its own morphs.
    if (deformer && deformer->IsActiveAndEnabled() && deformer->Deforms(mesh)) {
        draw.JointMatrices.assign(deformer->JointMatrices().begin(), deformer->JointMatrices().end());
        draw.MorphWeights.assign(deformer->MorphWeights().begin(), deformer->MorphWeights().end());
    } else if (!mesh.Targets.empty()) {
        draw.MorphWeights = mesh.TargetWeights;
    }
}

// The object's mesh as one draw per material slot, each of the slot's run of triangles in the
// slot's material (the missing material's colour for a slot that is empty or past the
// renderer's list). The first slot's draw also shows the lines and points; every draw is posed.
void AddSlotDraws(const SceneObject& object, const MeshRenderer& renderer, const std::shared_ptr<Mesh>& mesh,
                  const glm::mat4& world, std::vector<MeshDraw>& out) {
    const std::size_t first = out.size();
    // A mesh without slot ranges still passes through the loop once, with no run set, which stands
    // for the whole mesh.
    const std::size_t slots = std::max<std::size_t>(mesh->SlotRanges.size(), 1);
    for (std::size_t slot = 0; slot < slots; ++slot) {
        std::optional<Mesh::IndexRange> run;
        if (!mesh->SlotRanges.empty()) {
            run = mesh->SlotRanges[slot];
            // Empty runs are dropped, except in slot 0, whose draw carries the lines and points.
            // This also guarantees at least one draw per call, which Capture relies on when it
            // reads the first one back.
            if (run->Count == 0 && slot > 0) continue;
        }
        MeshDraw& draw = out.emplace_back(MeshDraw{mesh, world, k_MissingMaterial, Shading::Lit});
        if (auto material = renderer.SharedMaterialAt(slot)) {
            draw.Color = material->Color;
            draw.BaseColor = material->BaseColorTexture;
            // The material is moved from, so this has to come after its colour and texture have
            // been read.
            draw.Surface = std::move(material);
        }
        draw.Triangles = run;
        draw.LinesAndPoints = slot == 0;
        // The pose is worked out once, for the first draw, and copied to the rest, so all slots of
        // one mesh deform alike. Indexing out[first] stays valid when the vector has grown and
        // moved its elements.
        if (out.size() == first + 1) {
            AddPose(object, *mesh, draw);
        } else {
            draw.JointMatrices = out[first].JointMatrices;
            draw.MorphWeights = out[first].MorphWeights;
        }
    }
}

} // namespace

// Pictures are loaded here so that a bad one fails at start-up and Capture never reads files. The
// light handler is registered last, after the loads that may throw.
SceneCapture::SceneCapture(std::shared_ptr<const Ar::Environment> environment)
    : m_Environment(std::move(environment)),
      m_Box(MakeUnitBox()),
      m_Quad(MakeUnitQuad()),
      m_ArKitLight(std::make_unique<ArKitLight>()) {
    if (m_Environment) {
        for (const Ar::ImageDesc& image : m_Environment->Images) {
            if (image.Picture.empty()) continue;
            try {
                // Keyed by name: of two images with the same name, the later one's picture serves
                // both.
                m_Pictures[image.Name] = std::make_shared<const Image>(LoadPicture(image.Picture));
            } catch (const GraphicsError& e) {
                throw GraphicsError(m_Environment->Source + ": image \"" + image.Name + "\": " + e.what());
            }
        }
    }
    if (ArKit::Session* session = ArKit::Session::Current()) {
        m_ArKitLight->Session = session;
        // The handler captures the heap object rather than this capture, because that object's own
        // destructor undoes the registration. Only a session that is already current here is
        // listened to.
        ArKitLight* light = m_ArKitLight.get();
        m_ArKitLight->Handler =
            session->FrameUpdated.Add([light](const ArKit::Camera& camera) { light->Intensity = camera.AmbientIntensity; });
    }
}

// Defined here because destroying the unique_ptr needs ArKitLight to be a complete type, and the
// header only declares it.
SceneCapture::~SceneCapture() = default;

// The ARKit-like session takes precedence while it is current: 1000 lumens is neutral, so 500
// gives 0.5. While it has no estimate the result is empty, without asking the other service. The
// ARCore-like value is passed on unscaled.
std::optional<float> SceneCapture::LightEstimate() const {
    if (m_ArKitLight->Session && ArKit::Session::Current() == m_ArKitLight->Session) {
        if (m_ArKitLight->Intensity > 0.0f) return m_ArKitLight->Intensity / 1000.0f;
        return std::nullopt;
    }
    if (ArCore::Service::Current()) {
        const ArCore::LightEstimate estimate = ArCore::Frame::LightEstimate();
        if (estimate.State == ArCore::LightEstimateState::Valid) return estimate.PixelIntensity;
    }
    return std::nullopt;
}

void SceneCapture::AddContactShadows(FrameScene& frame, const std::vector<ShadowCaster>& casters) const {
    if (!m_Environment || !m_Environment->ContactShadow || casters.empty()) return;
    // One shadow per placed object (the meshes under one root), on the highest upward plane
    // below it that reaches under its middle.
    std::map<const SceneObject*, std::vector<const ShadowCaster*>> byRoot;
    // Grouping by root makes an object built from several meshes fall on one plane as a whole,
    // instead of each mesh finding its own.
    for (const ShadowCaster& caster : casters) byRoot[caster.Root].push_back(&caster);
    for (const auto& [root, parts] : byRoot) {
        glm::vec3 low(std::numeric_limits<float>::max()), high(std::numeric_limits<float>::lowest());
        for (const ShadowCaster* part : parts) {
            low = glm::min(low, part->Low);
            high = glm::max(high, part->High);
        }
        const glm::vec3 middle = (low + high) * 0.5f;
        std::optional<float> planeHeight;
        for (const Ar::PlaneDesc& plane : m_Environment->Planes) {
            if (plane.Type != Ar::PlaneType::HorizontalUpward) continue;
            // The last refinement is taken as the plane's final pose; the first pose serves only
            // when there are no refinements.
            const Ar::Pose& pose = plane.Refinements.empty() ? plane.Pose : plane.Refinements.back().Value;
            const glm::vec3 local = glm::inverse(pose.Rotation) * (middle - pose.Position);
            const glm::vec2 half = plane.Extent * 0.5f;
            // Tested in the plane's own axes, so a turned plane works too; the extent's second
            // number runs along local z. A plane of 2 by 1 reaches 1 and 0.5 from its centre, so a
            // middle at local z 0.6 misses it.
            if (std::abs(local.x) > half.x || std::abs(local.z) > half.y) continue;
            const float y = pose.Position.y;
            // Content may sink a little into the plane it was placed on.
            if (y > low.y + 0.05f) continue;
            // With a floor at 0, a table at 0.7 and an object whose underside is at 0.72, both
            // pass the tests and the table wins.
            if (!planeHeight || y > *planeHeight) planeHeight = y;
        }
        if (!planeHeight) continue;
        ContactShadowDraw shadow;
        shadow.PlaneHeight = *planeHeight;
        // Each mesh keeps its own footprint and underside height, so the shadow can follow the
        // object's parts rather than one box around them all.
        for (const ShadowCaster* part : parts)
            shadow.Parts.push_back({{part->Low.x, part->Low.z}, {part->High.x, part->High.z}, part->Low.y});
        frame.Shadows.push_back(std::move(shadow));
    }
}

void SceneCapture::AddRoom(FrameScene& frame) const {
    if (!m_Environment) return;
    if (const auto& room = m_Environment->Surroundings) {
        frame.Background = room->Background;
        for (const Ar::SurroundingShape& shape : room->Shapes) {
            const bool box = shape.Kind == Ar::ShapeKind::Box;
            // The quad is flat, so its height scale is fixed at 1; a zero there would make the
            // matrix singular and useless for turning normals.
            const glm::vec3 size = box ? shape.Size : glm::vec3(shape.Size.x, 1.0f, shape.Size.z);
            frame.Meshes.push_back(
                {box ? m_Box : m_Quad, PoseMatrix(shape.Pose.Position, shape.Pose.Rotation, size), shape.Color, Shading::Room});
        }
    }
    for (const Ar::ImageDesc& image : m_Environment->Images) {
        auto it = m_Pictures.find(image.Name);
        // Images without a picture to load were skipped by the constructor and so have no entry
        // here.
        if (it == m_Pictures.end()) continue;
        // An image's size is width and height, but it lies in the local x/z plane, so its height
        // becomes the z scale.
        frame.Pictures.push_back(
            {it->second, PoseMatrix(image.Pose.Position, image.Pose.Rotation, glm::vec3(image.Size.x, 1.0f, image.Size.y))});
    }
}

FrameScene SceneCapture::Capture(const Scene& scene, float scale) const {
    scale = std::clamp(scale, 0.01f, 1.0f);
    FrameScene frame;
    // Rounded to whole pixels and kept to at least one, so a tiny scale still yields a picture.
    frame.Width = std::max(1, static_cast<int>(std::lround(static_cast<float>(Screen::Width()) * scale)));
    frame.Height = std::max(1, static_cast<int>(std::lround(static_cast<float>(Screen::Height()) * scale)));
    // Taken back from the rounded width, so the UI fits the real picture: 1080 at 0.333 rounds to
    // 360, and s becomes 0.33333.
    const float s = static_cast<float>(frame.Width) / static_cast<float>(std::max(Screen::Width(), 1));

    // Without a main camera there is no room, mesh, point or shadow, but light, UI and touches are
    // still captured.
    if (const Camera* camera = Camera::Main(scene)) {
        frame.HasCamera = true;
        frame.CameraPosition = camera->GetTransform().Position();
        frame.CameraRotation = camera->GetTransform().Rotation();
        frame.FieldOfView = camera->FieldOfView();
        // The near plane is pulled in to 0.05 at most and the far plane held to 100 at most. As
        // near never exceeds 0.05, twice near stays below 100 and the clamp's bounds are in order.
        frame.Near = std::min(camera->NearClipPlane(), 0.05f);
        frame.Far = std::clamp(camera->FarClipPlane(), frame.Near * 2.0f, 100.0f);
        AddRoom(frame);
    }

    switch (RenderSettings::GetAmbientMode()) {
    case AmbientMode::Trilight:
        frame.Light = {glm::vec3(RenderSettings::AmbientSkyColor()), glm::vec3(RenderSettings::AmbientEquatorColor()),
                       glm::vec3(RenderSettings::AmbientGroundColor())};
        break;
    case AmbientMode::Flat:
        frame.Light = {glm::vec3(RenderSettings::AmbientLight()), glm::vec3(RenderSettings::AmbientLight()),
                       glm::vec3(RenderSettings::AmbientLight())};
        break;
    case AmbientMode::Skybox: {
        // There is no sky picture to sample here, so the sky colour times its intensity stands in
        // for all three directions.
        const glm::vec3 sky = glm::vec3(RenderSettings::AmbientSkyColor()) * RenderSettings::AmbientIntensity();
        frame.Light = {sky, sky, sky};
        break;
    }
    }
    // Without an estimate the frame keeps its default intensity and colour; the light direction
    // below is set either way.
    if (const std::optional<float> estimate = LightEstimate()) {
        frame.LightIntensity = *estimate;
        if (m_Environment) frame.LightColor = m_Environment->LightColor;
    }
    if (m_Environment) frame.LightDirection = m_Environment->LightDirection;

    std::vector<ShadowCaster> casters;
    const bool shadows = m_Environment && m_Environment->ContactShadow;
    // Declared outside the walk so that its storage can be reused from one skinned object to the
    // next.
    std::vector<glm::vec3> posed;
    if (frame.HasCamera) {
        scene.ForEachObject([&](SceneObject& object) {
            if (!object.ActiveInHierarchy()) return;
            if (const auto* cloud = object.GetComponent<ArCore::PointCloudVisualizer>(); cloud && cloud->RendererVisible()) {
                for (const glm::vec4& p : cloud->Points()) frame.Points.push_back({glm::vec3(p), 0.012f, k_PointColor});
                // A visible point cloud stands for the whole object, so any mesh renderer on it is
                // passed over.
                return;
            }
            if (const auto* particles = object.GetComponent<ArKit::ParticleSystem>();
                particles && particles->IsActiveAndEnabled()) {
                for (const glm::vec3& p : particles->Particles())
                    frame.Points.push_back({p, std::max(particles->ParticleSize, 0.012f), k_PointColor});
                return;
            }
            const auto* renderer = object.GetComponent<MeshRenderer>();
            if (!renderer || !renderer->IsVisible()) return;
            std::shared_ptr<Mesh> mesh = renderer->SharedMesh();
            if (!mesh) return;
            const glm::mat4 world = object.GetTransform().LocalToWorldMatrix();
            if (object.GetComponent<ArCore::PlaneVisualizer>() || object.GetComponent<ArKit::PlaneVisual>()) {
                // Plane visuals ignore their materials, are drawn in one piece and return before
                // the caster step, so they throw no contact shadow.
                frame.Meshes.push_back(MeshDraw{mesh, world, k_PlaneColor, Shading::PlaneVisual});
                return;
            }
            // An index, not a reference, because the next call can reallocate the vector.
            const std::size_t first = frame.Meshes.size();
            AddSlotDraws(object, *renderer, mesh, world, frame.Meshes);
            const MeshDraw& draw = frame.Meshes[first];
            if (shadows && ContactShadow::Casts(object)) {
                ShadowCaster caster;
                caster.Root = &object;
                while (caster.Root->Parent()) caster.Root = caster.Root->Parent();
                // A posed mesh's shadow follows its pose, not its bind pose's box.
                const auto* deformer = object.GetComponent<SkinnedMesh>();
                // Baking is tried only when the draw carries a pose. If there is no deformer or
                // the bake gives nothing, the mesh's stored bounds are used instead.
                if ((!draw.JointMatrices.empty() || !draw.MorphWeights.empty()) && deformer && deformer->BakeMesh(posed) &&
                    !posed.empty())
                    PointBounds(posed, world, caster.Low, caster.High);
                else
                    WorldBounds(*mesh, world, caster.Low, caster.High);
                casters.push_back(caster);
            }
        });
    }
    AddContactShadows(frame, casters);

    ForEachUiElement(scene, [&](const SceneObject& object, const ScreenRect& rect) { AddUi(object, rect, s, frame); });

    // A finger that has just lifted may still be listed for this frame, so ended and cancelled
    // touches are left out.
    for (const Touch& touch : Input::Touches())
        if (touch.Phase != TouchPhase::Ended && touch.Phase != TouchPhase::Canceled) frame.Touches.push_back(touch.Position * s);
    frame.TouchRadius = 44.0f * s;
    return frame;
}

} // namespace Platform::Graphics
