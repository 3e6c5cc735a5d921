/*
 * Reads a loaded bundle into a plain report and prints that report as text. InspectPackage lists
 * the meshes, takes the problems from the bundle's content check, walks the node tree of each
 * asset it can load, and then describes the animation clips. Clips need two passes: the nodes
 * their channels name are gathered first, so that only those get a path spelled out, and the
 * channel lines are written afterwards from those paths. ToText works from the report alone and
 * does not touch the bundle.
 */
#include "platform/bundle/package_inspector.h"

#include "platform/log/quote_for_message.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <map>
#include <set>

namespace Platform {

namespace {

// The result is never empty, so an empty Mesh in the report can only mean that the node has no
// mesh. With a list of two, index 5 gives "#5 (missing)"; a null entry at 1 gives "#1 (missing)",
// and an unnamed one "#1".
std::string NameAt(const auto& list, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= list.size() || !list[static_cast<std::size_t>(index)])
        return fmt::format("#{} (missing)", index);
    const std::string& name = list[static_cast<std::size_t>(index)]->Name;
    return name.empty() ? fmt::format("#{}", index) : name;
}

// `names` holds the names below the asset's root down to `node`'s parent.
void Walk(const TemplateNode& node, std::vector<std::string_view>& names, int depth, const TemplateAssets& assets,
          std::vector<PackageReport::Node>& out) {
    PackageReport::Node entry;
    // The root adds no name, so a child "Shade" of the root gets the path "Shade". The views point
    // into the template, which must outlive the walk. The pop at the end repeats this depth test
    // to keep the list balanced.
    if (depth > 0) names.push_back(node.Name);
    entry.Path = PathForMessage(names);
    entry.Name = node.Name;
    entry.Tag = node.Tag;
    entry.Active = node.Active;
    entry.Depth = depth;
    if (node.MeshIndex >= 0) {
        entry.Mesh = NameAt(assets.Meshes, node.MeshIndex);
        for (int m : node.MaterialIndices) entry.Materials.push_back(NameAt(assets.Materials, m));
    }
    // A component without a text type still gets an entry, "?", so the list keeps one item per
    // component in the node's order.
    for (const auto& component : node.Components)
        entry.Components.push_back(component.is_object() && component.contains("type") && component["type"].is_string()
                                       ? QuoteForMessage(CutForMessage(component["type"].get<std::string>()))
                                       : std::string("?"));
    out.push_back(std::move(entry));
    for (const auto& child : node.Children) Walk(child, names, depth + 1, assets, out);
    if (depth > 0) names.pop_back();
}

std::string ModeName(PrimitiveMode mode) {
    switch (mode) {
    case PrimitiveMode::Points: return "points";
    case PrimitiveMode::Lines: return "lines";
    case PrimitiveMode::LineLoop: return "line loop";
    case PrimitiveMode::LineStrip: return "line strip";
    case PrimitiveMode::Triangles: return "triangles";
    case PrimitiveMode::TriangleStrip: return "triangle strip";
    case PrimitiveMode::TriangleFan: return "triangle fan";
    }
    // Reached only by a value outside the cases above. With no default label, a compiler can warn
    // when a new mode is left out.
    return "?";
}

// Where each animated node stands in an asset: its path, the asset's name first, spelled (and
// cut) only for the nodes a channel names, so deep trees of long names stay linear.
void NodePaths(const TemplateNode& node, std::vector<std::string_view>& names, const std::set<int>& wanted,
               std::map<int, std::string>& out) {
    // Unlike in Walk, the root's name is part of the path: "Lamp" with a child "Shade" gives
    // "Lamp/Shade".
    names.push_back(node.Name);
    // emplace keeps an entry that is already there, so the first asset to hold a node decides its
    // path.
    if (node.SourceIndex >= 0 && wanted.count(node.SourceIndex)) out.emplace(node.SourceIndex, PathForMessage(names));
    for (const auto& child : node.Children) NodePaths(child, names, wanted, out);
    names.pop_back();
}

const char* PathName(AnimationPath path) {
    switch (path) {
    case AnimationPath::Translation: return "translation";
    case AnimationPath::Rotation: return "rotation";
    case AnimationPath::Scale: return "scale";
    case AnimationPath::Weights: return "weights";
    }
    return "?";
}

const char* InterpolationName(AnimationInterpolation interpolation) {
    switch (interpolation) {
    case AnimationInterpolation::Step: return "STEP";
    case AnimationInterpolation::Linear: return "LINEAR";
    case AnimationInterpolation::CubicSpline: return "CUBICSPLINE";
    }
    return "?";
}

// The assets as an author names them: the root nodes, then the whole scene when it is a node of
// its own (several roots, or one root below a node of the package's name), whose paths start with
// the root's name.
std::vector<std::string> ListedAssets(AssetBundle& bundle) {
    std::vector<std::string> names = bundle.AssetNames();
    const std::shared_ptr<const Template> whole = bundle.Name().empty() ? nullptr : bundle.LoadAsset(bundle.Name());
    if (!whole) return names;
    // Compared by identity: if a listed name already yields this very template, adding the
    // package's name would list the same tree twice.
    for (const std::string& name : names)
        if (bundle.LoadAsset(name) == whole) return names;
    names.push_back(bundle.Name());
    return names;
}

} // namespace

PackageReport InspectPackage(AssetBundle& bundle, const ComponentRegistry& registry) {
    PackageReport report;
    report.Name = bundle.Name();
    report.MeshCount = bundle.Assets()->Meshes.size();
    for (std::size_t m = 0; m < bundle.Assets()->Meshes.size(); ++m) {
        const auto& mesh = bundle.Assets()->Meshes[m];
        PackageReport::MeshEntry entry;
        entry.Name = NameAt(bundle.Assets()->Meshes, static_cast<int>(m));
        // A null mesh keeps its row, without primitives, so that positions in the report still
        // match the glTF mesh indices.
        if (mesh)
            for (const auto& p : mesh->Primitives) entry.Primitives.push_back({ModeName(p.Mode), p.Vertices, p.Extensions});
        report.Meshes.push_back(std::move(entry));
    }
    report.MaterialCount = bundle.Assets()->Materials.size();

    for (const LoadError& problem : bundle.CheckContent(registry)) report.Problems.push_back(problem.ToString());
    const std::vector<std::string> assetNames = ListedAssets(bundle);
    for (const std::string& name : assetNames) {
        auto asset = bundle.LoadAsset(name);
        // An asset that does not load is left out, so the report can hold fewer assets than there
        // are names.
        if (!asset) continue;
        PackageReport::Asset entry;
        entry.Name = name;
        std::vector<std::string_view> names;
        // `asset` keeps the template alive while `names` points into its strings.
        Walk(asset->Root, names, 0, *asset->Assets, entry.Nodes);
        report.Assets.push_back(std::move(entry));
    }
    std::set<int> animated;
    for (const auto& clip : bundle.Assets()->Animations)
        if (clip)
            for (const AnimationChannel& channel : clip->Channels) animated.insert(channel.Node);
    std::map<int, std::string> paths;
    // Without channels no path is needed, so the assets are not loaded and walked again.
    if (!animated.empty())
        for (const std::string& name : assetNames)
            if (auto asset = bundle.LoadAsset(name)) {
                std::vector<std::string_view> names;
                NodePaths(asset->Root, names, animated, paths);
            }
    for (const auto& clip : bundle.Assets()->Animations) {
        if (!clip) continue;
        PackageReport::Clip entry;
        entry.Name = clip->Name;
        entry.Length = clip->Duration;
        for (const AnimationChannel& channel : clip->Channels) {
            auto path = paths.find(channel.Node);
            // at() throws for a sampler index outside the clip, a negative one included, since the
            // cast turns that into a huge number.
            const auto& sampler = clip->Samplers.at(static_cast<std::size_t>(channel.Sampler));
            // A node that none of the walked assets holds is given by its number, so a line can
            // read "node 7 rotation LINEAR".
            entry.Channels.push_back(fmt::format("{} {} {}",
                                                 path != paths.end() ? path->second : "node " + std::to_string(channel.Node),
                                                 PathName(channel.Path), InterpolationName(sampler.Interpolation)));
        }
        report.Clips.push_back(std::move(entry));
    }
    return report;
}

std::string PackageReport::ToText() const {
    std::string out =
        fmt::format("package \"{}\": {} asset{}, {} mesh{}, {} material{}\n", Name, Assets.size(), Assets.size() == 1 ? "" : "s",
                    MeshCount, MeshCount == 1 ? "" : "es", MaterialCount, MaterialCount == 1 ? "" : "s");
    for (const auto& asset : Assets) {
        out += fmt::format("asset \"{}\"\n", asset.Name);
        for (const auto& node : asset.Nodes) {
            // Pads an empty string to twice the depth, after two fixed spaces: a node at depth 2
            // is indented by 6.
            out += fmt::format("  {:{}}{}", "", node.Depth * 2, QuoteForMessage(CutForMessage(node.Name)));
            if (node.Tag != "Untagged") out += fmt::format("  tag {}", node.Tag);
            if (!node.Active) out += "  (inactive)";
            if (!node.Mesh.empty()) out += fmt::format("  mesh {} [{}]", node.Mesh, fmt::join(node.Materials, ", "));
            if (!node.Components.empty()) out += fmt::format("  components: {}", fmt::join(node.Components, ", "));
            out += '\n';
        }
    }
    for (const auto& mesh : Meshes) {
        out += fmt::format("mesh {}\n", QuoteForMessage(CutForMessage(mesh.Name)));
        for (std::size_t p = 0; p < mesh.Primitives.size(); ++p) {
            const auto& primitive = mesh.Primitives[p];
            out += fmt::format("  primitive {}: {}, {} vertices", p, primitive.Mode, primitive.Vertices);
            if (!primitive.Extensions.empty()) out += fmt::format(", decoded {}", fmt::join(primitive.Extensions, ", "));
            out += '\n';
        }
    }
    for (const auto& clip : Clips) {
        // {:g} drops trailing zeros, so a length of 2.0 prints as "2 s" and 1.5 as "1.5 s".
        out += fmt::format("clip \"{}\": {:g} s, {} channel{}\n", clip.Name, clip.Length, clip.Channels.size(),
                           clip.Channels.size() == 1 ? "" : "s");
        for (const auto& channel : clip.Channels) out += "  " + channel + "\n";
    }
    // The same condition as Ok(), so the text and the flag agree.
    if (Problems.empty()) {
        out += "every reference resolves\n";
    } else {
        out += fmt::format("{} problem{}:\n", Problems.size(), Problems.size() == 1 ? "" : "s");
        for (const auto& problem : Problems) out += "  " + problem + "\n";
    }
    return out;
}

} // namespace Platform
