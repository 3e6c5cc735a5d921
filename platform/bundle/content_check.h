#pragma once

// Checks the content of a package's templates against a component registry: unknown component
// types and fields, field values that do not decode, references (node paths, CallbackList
// targets and operations) that resolve to nothing. No component code runs: the hierarchy is
// built in a scratch scene that is never woken (no Awake, OnEnable or any other lifecycle step)
// and torn down at once.
//
// Any thread that owns the registry for reading (registration is done at start-up).

#include "platform/scene/load_context.h"
#include "platform/scene/template.h"

#include <vector>

namespace Platform {

class ComponentRegistry;

// Every problem of `source`, each once, with its source, node path and field.
std::vector<LoadError> CheckTemplate(const Template& source, const ComponentRegistry& registry);

} // namespace Platform
