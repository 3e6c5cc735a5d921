#pragma once

// What one frame of the phone's screen shows, as plain data: the renderer draws it, the scene
// capture fills it from the running scene. World coordinates are the scene's (y up, a camera
// looks along its +z); screen coordinates are output pixels from the bottom-left, y up.

#include "platform/graphics/font.h"
#include "platform/graphics/image.h"
#include "platform/scene/template.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform::Graphics {

enum class Shading {
    Room,        // the camera feed: the room's own light, whatever the viewer sets
    Lit,         // the viewer's content: its material in the scene's lights
    PlaneVisual, // a detected plane: translucent, with a dot pattern
};

struct MeshDraw {
    std::shared_ptr<const Mesh> Geometry;
    glm::mat4 World{1.0f};
    glm::vec4 Color{1.0f}; // the base colour (linear for Lit content)
    Shading Style = Shading::Lit;
    // Multiplied with Color, sampled at the mesh's TexCoords; drawn without when the mesh has none.
    std::shared_ptr<const Texture> BaseColor;
    // The rest of a Lit draw's material (its own Color and BaseColorTexture are not used: the two
    // fields above are). Null: a painted, double-sided surface, blended when Color.a < 1.
    std::shared_ptr<const Material> Surface;
    // The run of the mesh's triangle indices drawn (none: all of them), and whether the mesh's
    // lines and points are drawn too (by the draw of its first material slot).
    std::optional<Mesh::IndexRange> Triangles;
    bool LinesAndPoints = true;
    // The pose a skinned or morphing mesh is drawn in (empty: as it stands): joint matrices
    // taking its bind pose into its own space under each joint of its skin (see SkinnedMesh),
    // and its morph targets' weights.
    std::vector<glm::mat4> JointMatrices;
    std::vector<float> MorphWeights;
};

// A soft shadow on the horizontal plane that placed content stands on: each part darkens the
// plane under its footprint, less and more blurred the higher it floats above the plane.
struct ContactShadowDraw {
    float PlaneHeight = 0.0f; // world y of the plane
    struct Part {
        glm::vec2 Min{0.0f}, Max{0.0f}; // world x/z of the footprint
        float Bottom = 0.0f;            // world y of its lowest point
    };
    std::vector<Part> Parts;
};

struct PictureDraw {
    std::shared_ptr<const Image> Picture;
    glm::mat4 World{1.0f}; // maps the unit quad (x and z from -0.5 to 0.5, y = 0) into the world
};

struct PointDraw {
    glm::vec3 Position{0.0f};
    float Size = 0.01f; // metres
    glm::vec4 Color{1.0f};
};

struct UiRect {
    glm::vec2 Min{0.0f}, Max{0.0f};
    glm::vec4 Color{1.0f};
    float CornerRadius = 0.0f;
};

// A label: only what its rectangle shows is drawn (see TextLayout for which lines that is).
struct UiText {
    glm::vec2 Min{0.0f}, Max{0.0f};
    std::string Text;
    float PixelSize = 14.0f;
    glm::vec4 Color{0.0f, 0.0f, 0.0f, 1.0f};
    bool RichText = true;
    float LineSpacing = 1.0f;
    TextAlign Align = TextAlign::Center;
    Platform::VerticalAlignment VerticalAlign = Platform::VerticalAlignment::Middle;
};

struct Ambient {
    glm::vec3 Sky{0.5f}, Equator{0.5f}, Ground{0.5f};
};

struct FrameScene {
    int Width = 0, Height = 0; // output pixels
    glm::vec3 Background{0.2f};
    bool HasCamera = false;
    glm::vec3 CameraPosition{0.0f};
    glm::quat CameraRotation{1.0f, 0.0f, 0.0f, 0.0f};
    float FieldOfView = 60.0f; // vertical degrees
    float Near = 0.05f, Far = 100.0f;
    Ambient Light;
    float LightIntensity = 1.0f; // the AR light estimate (1 neutral)
    glm::vec3 LightColor{1.0f};  // its colour correction (white neutral)
    // Towards the main light, in world space; none: a light high in front of the room.
    std::optional<glm::vec3> LightDirection;
    std::vector<MeshDraw> Meshes;
    std::vector<ContactShadowDraw> Shadows;
    std::vector<PictureDraw> Pictures;
    std::vector<PointDraw> Points;
    // In drawing order, each text after the rectangles that come before it.
    struct UiItem {
        bool IsText = false;
        UiRect Rect;
        UiText Label;
    };
    std::vector<UiItem> Ui;
    std::vector<glm::vec2> Touches; // screen pixels
    float TouchRadius = 40.0f;
};

} // namespace Platform::Graphics
