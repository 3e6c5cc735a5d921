#pragma once

// Materials by name, for content that swaps materials by naming them (a CallbackList argument
// is a text). The library holds weak references only: a material lives as long as the package
// or scene that loaded it, and a name whose material is gone is not found any more. When
// several live materials share a name, the most recently registered one wins (a newly loaded
// package shadows an older one). Main thread only.

#include "platform/scene/template.h"

#include <memory>
#include <string_view>
#include <vector>

namespace Platform {

class MaterialLibrary {
public:
    // Registering the same material again only moves it to the front of its name.
    static void Register(const std::shared_ptr<Material>& material);
    static void RegisterAll(const TemplateAssets& assets);
    // For materials made at run time that nothing else owns: renderers and this library hold
    // weak references only, so such a material would vanish from its slots at once. Keep
    // registers it and holds it until Clear.
    static void Keep(const std::shared_ptr<Material>& material);
    // Null when no live material has that name (exact, case-sensitive).
    static std::shared_ptr<Material> Find(std::string_view name);
    // Live materials, oldest first.
    static std::vector<std::shared_ptr<Material>> All();
    static void Clear();
};

} // namespace Platform
