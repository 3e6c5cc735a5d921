/*
 * Keeps process-wide lists of materials in registration order, one of weak references for lookup
 * and one of strong references for materials that need an owner. Register appends to the first,
 * and Find walks it backwards so the newest match is met first.
 */
#include "platform/render/material_library.h"

#include <algorithm>

namespace Platform {

namespace {

std::vector<std::weak_ptr<Material>>& Entries() {
    static std::vector<std::weak_ptr<Material>> entries;
    return entries;
}

std::vector<std::shared_ptr<Material>>& Kept() {
    static std::vector<std::shared_ptr<Material>> kept;
    return kept;
}

// Drops entries whose material is gone, so the list does not grow with every package loaded and
// unloaded.
void Prune() {
    std::erase_if(Entries(), [](const std::weak_ptr<Material>& entry) { return entry.expired(); });
}

} // namespace

void MaterialLibrary::Register(const std::shared_ptr<Material>& material) {
    if (!material) return;
    Prune();
    auto& entries = Entries();
    // Removing the old entry before appending keeps one entry per material and makes it the
    // newest.
    std::erase_if(entries, [&](const std::weak_ptr<Material>& entry) { return entry.lock() == material; });
    entries.push_back(material);
}

void MaterialLibrary::RegisterAll(const TemplateAssets& assets) {
    for (const auto& material : assets.Materials) Register(material);
}

void MaterialLibrary::Keep(const std::shared_ptr<Material>& material) {
    if (!material) return;
    // Keeping a material twice stores one strong reference, but still renews its place in the
    // lookup order.
    if (std::find(Kept().begin(), Kept().end(), material) == Kept().end()) Kept().push_back(material);
    Register(material);
}

std::shared_ptr<Material> MaterialLibrary::Find(std::string_view name) {
    const auto& entries = Entries();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (auto material = it->lock(); material && material->Name == name) return material;
    return nullptr;
}

std::vector<std::shared_ptr<Material>> MaterialLibrary::All() {
    Prune();
    std::vector<std::shared_ptr<Material>> result;
    for (const auto& entry : Entries())
        if (auto material = entry.lock()) result.push_back(std::move(material));
    return result;
}

void MaterialLibrary::Clear() {
    Entries().clear();
    Kept().clear();
}

} // namespace Platform
