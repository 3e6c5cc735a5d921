#pragma once

// Draws the tracker's feature points: round sprites sized in metres, at least a few pixels.

#include "platform/graphics/frame_scene.h"

#include <glm/mat4x4.hpp>

#include <memory>
#include <vector>

namespace Platform::Graphics {

class GlProgram;

class PointPass {
public:
    PointPass();
    ~PointPass();
    PointPass(const PointPass&) = delete;
    PointPass& operator=(const PointPass&) = delete;

    // `focal`: pixels per unit of size at unit distance.
    void Draw(const std::vector<PointDraw>& points, const glm::mat4& viewProjection, float focal);

private:
    std::unique_ptr<GlProgram> m_Program;
    unsigned m_Vao = 0, m_Buffer = 0;
};

} // namespace Platform::Graphics
