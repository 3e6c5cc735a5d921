#pragma once

// One GL context and renderer for all the tests of a suite: making a context costs more than most
// of the tests that draw with it.

#include "platform/graphics/frame_renderer.h"
#include "platform/graphics/gl_context.h"

#include <glm/trigonometric.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace GraphicsTest {

// The size the suites' small pictures are drawn at, and the focal length in pixels of their 60-degree
// vertical view.
inline constexpr int k_Width = 270, k_Height = 585;
inline const float k_Focal = k_Height * 0.5f / std::tan(glm::radians(30.0f));

class GlSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        context = new Platform::Graphics::GlContext();
        renderer = new Platform::Graphics::FrameRenderer(*context);
    }
    static void TearDownTestSuite() {
        delete renderer;
        renderer = nullptr;
        delete context;
        context = nullptr;
    }
    static inline Platform::Graphics::GlContext* context = nullptr;
    static inline Platform::Graphics::FrameRenderer* renderer = nullptr;
};

} // namespace GraphicsTest
