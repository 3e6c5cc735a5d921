/*
 * Passes one registry to each of the six component types below, so that they can register
 * themselves. A further type needs its own call here.
 */
#include "platform/ui/ui_module.h"

#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/shadow.h"
#include "platform/ui/text.h"

namespace Platform {

void UiModule::RegisterComponents(ComponentRegistry& registry) {
    Text::Register(registry);
    RectTransform::Register(registry);
    Button::Register(registry);
    Canvas::Register(registry);
    Image::Register(registry);
    Shadow::Register(registry);
}

} // namespace Platform
