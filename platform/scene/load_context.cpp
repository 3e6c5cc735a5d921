/*
 * Collects load errors stamped with file, node and field, and holds references by path until the
 * objects they name exist. ResolveLater queues a reference with the position it was read at.
 * ResolveAll looks each path up among the roots and restores that position meanwhile, so a late
 * failure is reported where the reference stood. SetRoots has to come first, since FindPath finds
 * nothing without roots.
 */
#include "platform/scene/load_context.h"

#include "platform/log/quote_for_message.h"

#include "platform/scene/scene_object.h"
#include "platform/scene/template.h"

#include <fmt/format.h>

namespace Platform {

std::string LoadError::ToString() const {
    // Node names and the message's values come from the loaded data.
    return fmt::format("{}: node \"{}\": {}", File.empty() ? "<no source>" : File, QuoteForMessage(NodePath),
                       QuoteForMessage(Message));
}

LoadContext::LoadContext(const ComponentRegistry& registry, std::string file, std::shared_ptr<TemplateAssets> assets)
    : m_Registry(&registry), m_File(std::move(file)), m_Assets(std::move(assets)) {}

std::string LoadContext::NodePath() const { return m_ResolvingNode ? *m_ResolvingNode : PathForMessage(m_Nodes); }

void LoadContext::Error(std::string message) {
    if (!m_Field.empty()) message = fmt::format("field \"{}\": {}", CutForMessage(m_Field), message);
    m_Errors.push_back({m_File, NodePath(), std::move(message)});
}

void LoadContext::ResolveLater(std::string path, Resolver resolver) {
    m_Pending.push_back({std::move(path), NodePath(), m_Field, std::move(resolver)});
}

void LoadContext::SetRoots(std::vector<SceneObject*> roots, bool singleRoot) {
    m_Roots = std::move(roots);
    m_SingleRoot = singleRoot;
}

SceneObject* LoadContext::FindPath(std::string_view path) const {
    if (m_SingleRoot) return m_Roots.empty() ? nullptr : m_Roots.front()->FindChild(path);
    if (path.empty()) return nullptr;
    std::size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // "A/B/C" is split into "A" and "B/C". Roots may share a name, so one that lacks the rest does
    // not end the search.
    for (SceneObject* root : m_Roots)
        if (root->Name() == first)
            if (SceneObject* found = root->FindChild(rest)) return found;
    return nullptr;
}

void LoadContext::ResolveAll() {
    // The queue is emptied first because a resolver may call ResolveLater on this context; such an
    // entry waits for the next ResolveAll instead of growing the vector being walked.
    std::vector<Pending> pending;
    pending.swap(m_Pending);
    std::string field = m_Field;
    for (auto& p : pending) {
        m_ResolvingNode = &p.NodePath;
        m_Field = p.Field;
        if (SceneObject* target = FindPath(p.Path))
            p.Resolve(*target, *this);
        else
            Error(fmt::format("unknown target \"{}\"", CutForMessage(p.Path)));
    }
    m_ResolvingNode = nullptr;
    m_Field = field;
}

} // namespace Platform
