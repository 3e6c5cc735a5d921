#pragma once

// Compares a picture with its reference in goldens/ (a small tolerance; on a failure the actual
// picture and a diff beside each other in build/default/golden-failures/), or renews the
// reference when ORVANTO_UPDATE_GOLDENS=1 (make update-goldens).

#include "platform/graphics/image.h"

#include <string>

namespace TestSupport {

void CheckGolden(const Platform::Graphics::Image& actual, const std::string& golden);

} // namespace TestSupport
