#include "platform/bundle/package_inspector.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <map>

namespace Platform {

namespace {

std::string NameAt(const auto& list, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= list.size() || !list[static_cast<std::size_t>(index)])
        return fmt::format("#{} (missing)", index);
    const std::string& name = list[static_cast<std::size_t>(index)]->Name;
    return name.empty() ? fmt::format("#{}", index) : name;
}

void Walk(const TemplateNode& node, const std::string& path, int depth, const TemplateAssets& assets,
          std::vector<PackageReport::Node>& out) {
    PackageReport::Node entry;
    entry.Path = path;
    entry.Name = node.Name;
    entry.Tag = node.Tag;
    entry.Active = node.Active;
    entry.Depth = depth;
    if (node.MeshIndex >= 0) {
        entry.Mesh = NameAt(assets.Meshes, node.MeshIndex);
        for (int m : node.MaterialIndices) entry.Materials.push_back(NameAt(assets.Materials, m));
    }
    for (const auto& component : node.Components)
        entry.Components.push_back(component.is_object() && component.contains("type") && component["type"].is_string()
                                       ? component["type"].get<std::string>()
                                       : std::string("?"));
    out.push_back(std::move(entry));
    for (const auto& child : node.Children)
        Walk(child, path.empty() ? child.Name : path + "/" + child.Name, depth + 1, assets, out);
}

// Where each source node stands in an asset: its path, the asset's name first.
void NodePaths(const TemplateNode& node, const std::string& path, std::map<int, std::string>& out) {
    if (node.SourceIndex >= 0) out.emplace(node.SourceIndex, path);
    for (const auto& child : node.Children) NodePaths(child, path + "/" + child.Name, out);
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

} // namespace

PackageReport InspectPackage(AssetBundle& bundle, const ComponentRegistry& registry) {
    PackageReport report;
    report.Name = bundle.Name();
    report.MeshCount = bundle.Assets()->Meshes.size();
    report.MaterialCount = bundle.Assets()->Materials.size();

    for (const LoadError& problem : bundle.CheckContent(registry)) report.Problems.push_back(problem.ToString());
    for (const std::string& name : bundle.AssetNames()) {
        auto asset = bundle.LoadAsset(name);
        if (!asset) continue;
        PackageReport::Asset entry;
        entry.Name = name;
        Walk(asset->Root, "", 0, *asset->Assets, entry.Nodes);
        report.Assets.push_back(std::move(entry));
    }
    std::map<int, std::string> paths;
    for (const std::string& name : bundle.AssetNames())
        if (auto asset = bundle.LoadAsset(name)) NodePaths(asset->Root, asset->Root.Name, paths);
    for (const auto& clip : bundle.Assets()->Animations) {
        if (!clip) continue;
        PackageReport::Clip entry;
        entry.Name = clip->Name;
        entry.Length = clip->Duration;
        for (const AnimationChannel& channel : clip->Channels) {
            auto path = paths.find(channel.Node);
            const auto& sampler = clip->Samplers.at(static_cast<std::size_t>(channel.Sampler));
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
            out += fmt::format("  {:{}}{}", "", node.Depth * 2, node.Name);
            if (node.Tag != "Untagged") out += fmt::format("  tag {}", node.Tag);
            if (!node.Active) out += "  (inactive)";
            if (!node.Mesh.empty()) out += fmt::format("  mesh {} [{}]", node.Mesh, fmt::join(node.Materials, ", "));
            if (!node.Components.empty()) out += fmt::format("  components: {}", fmt::join(node.Components, ", "));
            out += '\n';
        }
    }
    for (const auto& clip : Clips) {
        out += fmt::format("clip \"{}\": {:g} s, {} channel{}\n", clip.Name, clip.Length, clip.Channels.size(),
                           clip.Channels.size() == 1 ? "" : "s");
        for (const auto& channel : clip.Channels) out += "  " + channel + "\n";
    }
    if (Problems.empty()) {
        out += "every reference resolves\n";
    } else {
        out += fmt::format("{} problem{}:\n", Problems.size(), Problems.size() == 1 ? "" : "s");
        for (const auto& problem : Problems) out += "  " + problem + "\n";
    }
    return out;
}

} // namespace Platform
