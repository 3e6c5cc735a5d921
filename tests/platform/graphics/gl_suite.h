#pragma once

// One GL context and renderer for all the tests of a suite: making a context costs more than most
// of the tests that draw with it.

#include "platform/graphics/frame_renderer.h"
#include "platform/graphics/gl_context.h"

#include <gtest/gtest.h>

namespace GraphicsTest {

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
