/*
 * Ties the type name and command names that scene data uses to EditingHandler's members, so a
 * scene file can set OnlyMove and callback lists can call the three commands by text.
 */
#include "editing/components.h"

#include "editing/editing_handler.h"
#include "platform/scene/component_registry.h"

namespace Orvanto {

void RegisterEditingComponents(Platform::ComponentRegistry& registry) {
    using AR::EditingHandler;
    registry.Register<EditingHandler>("EditingHandler")
        .Field("OnlyMove", &EditingHandler::OnlyMove)
        .Operation("CancelChanges", &EditingHandler::CancelChanges)
        .Operation("ApplyChanges", &EditingHandler::ApplyChanges)
        .Operation("ResetChanges", &EditingHandler::ResetChanges);
}

} // namespace Orvanto
