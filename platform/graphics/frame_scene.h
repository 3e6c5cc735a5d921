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
#include <string>
#include <vector>

namespace Platform::Graphics {

enum class Shading {
    Room,        // the camera feed: the room's own light, whatever the viewer sets
    Lit,         // the viewer's content: ambient of the render settings, times the light estimate
    PlaneVisual, // a detected plane: translucent, with a dot pattern
};

struct MeshDraw {
    std::shared_ptr<const Mesh> Geometry;
    glm::mat4 World{1.0f};
    glm::vec4 Color{1.0f};
    Shading Style = Shading::Lit;
    // Multiplied with Color, sampled at the mesh's TexCoords; drawn without when the mesh has none.
    std::shared_ptr<const Texture> BaseColor;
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
    std::vector<MeshDraw> Meshes;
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
