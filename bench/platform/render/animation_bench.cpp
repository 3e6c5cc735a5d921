// Animation cost per frame: characters of 60 joints, each joint turned and moved by a looping
// clip, sampled, posed (joint matrices) and skinned; and the sampling of many channels alone.

#include "platform/render/animation_player.h"
#include "platform/render/animation_sampler.h"
#include "platform/render/render_module.h"
#include "platform/render/skinned_mesh.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/runtime.h"
#include "platform/scene/scene.h"

#include <benchmark/benchmark.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int k_Joints = 60;
constexpr int k_Keys = 30;
constexpr int k_Vertices = 1000;

// A sampler of `width` values over k_Keys keys, one key every 1/30 s.
Platform::AnimationSampler Keys(int width, int seed) {
    Platform::AnimationSampler sampler;
    sampler.Width = width;
    sampler.Interpolation = Platform::AnimationInterpolation::Linear;
    for (int k = 0; k < k_Keys; ++k) {
        sampler.Times.push_back(static_cast<float>(k) / 30.0f);
        const float a = 0.1f * static_cast<float>(k + seed);
        if (width == 4) {
            const glm::quat q = glm::angleAxis(a, glm::normalize(glm::vec3(1, 2, 3)));
            sampler.Values.insert(sampler.Values.end(), {q.x, q.y, q.z, q.w});
        } else {
            sampler.Values.insert(sampler.Values.end(), {std::sin(a), std::cos(a), 1.0f});
        }
    }
    return sampler;
}

// One character: a root with a chain-and-branches skeleton of k_Joints joints (joint j hangs below
// joint (j - 1) / 2) and a mesh of k_Vertices vertices, four joints each.
Platform::Template Character() {
    Platform::Template t;
    t.Source = "character";
    auto clip = std::make_shared<Platform::AnimationClip>();
    clip->Name = "Walk";
    auto skin = std::make_shared<Platform::Skin>();
    auto mesh = std::make_shared<Platform::Mesh>();
    for (int v = 0; v < k_Vertices; ++v) {
        mesh->Positions.push_back(
            glm::vec3(static_cast<float>(v % 10), static_cast<float>(v / 10 % 10), static_cast<float>(v / 100)));
        mesh->Joints.emplace_back(v % k_Joints, (v + 7) % k_Joints, (v + 19) % k_Joints, (v + 31) % k_Joints);
        mesh->Weights.emplace_back(0.4f, 0.3f, 0.2f, 0.1f);
    }
    std::vector<Platform::TemplateNode*> joints;
    t.Root.Name = "Character";
    t.Root.Components = nlohmann::json::array({{{"type", "AnimationPlayer"}}});
    Platform::TemplateNode body;
    body.Name = "Body";
    body.SourceIndex = 0;
    body.MeshIndex = 0;
    body.SkinIndex = 0;
    t.Root.Children.push_back(body);
    // Joints are built as a tree of nested children: joint j below joint (j - 1) / 2.
    std::vector<std::vector<int>> children(k_Joints);
    for (int j = 1; j < k_Joints; ++j) children[static_cast<std::size_t>((j - 1) / 2)].push_back(j);
    std::function<Platform::TemplateNode(int)> build = [&](int j) {
        Platform::TemplateNode node;
        node.Name = "Joint" + std::to_string(j);
        node.SourceIndex = 1 + j;
        node.Position = glm::vec3(0, 0.1f, 0);
        for (int c : children[static_cast<std::size_t>(j)]) node.Children.push_back(build(c));
        return node;
    };
    t.Root.Children.push_back(build(0));
    for (int j = 0; j < k_Joints; ++j) {
        skin->Joints.push_back(1 + j);
        skin->InverseBindMatrices.push_back(glm::mat4(1.0f));
        clip->Samplers.push_back(Keys(4, j));
        clip->Channels.push_back({static_cast<int>(clip->Samplers.size()) - 1, 1 + j, Platform::AnimationPath::Rotation});
        clip->Samplers.push_back(Keys(3, j));
        clip->Channels.push_back({static_cast<int>(clip->Samplers.size()) - 1, 1 + j, Platform::AnimationPath::Translation});
    }
    clip->Duration = static_cast<float>(k_Keys - 1) / 30.0f;
    t.Assets->Animations.push_back(clip);
    t.Assets->Skins.push_back(skin);
    t.Assets->Meshes.push_back(mesh);
    return t;
}

// One frame of 100 characters: the runtime's frame (clips sampled and applied, joint matrices),
// then every character's vertices skinned on the CPU, as hit tests would have them.
void BM_SkinnedCharactersFrame(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    Platform::ComponentRegistry registry;
    Platform::RenderModule::RegisterComponents(registry);
    Platform::Runtime runtime(&registry);
    Platform::RenderModule::Install(runtime);
    const Platform::Template character = Character();
    std::vector<Platform::SkinnedMesh*> meshes;
    for (int i = 0; i < count; ++i)
        meshes.push_back(runtime.ActiveScene().Instantiate(character).FindChild("Body")->GetComponent<Platform::SkinnedMesh>());
    runtime.Tick(1.0f / 60.0f); // starts: autoplay begins
    std::vector<glm::vec3> positions;
    for (auto _ : state) {
        runtime.Tick(1.0f / 60.0f);
        if (state.range(1))
            for (Platform::SkinnedMesh* mesh : meshes) {
                mesh->BakeMesh(positions);
                benchmark::DoNotOptimize(positions.data());
            }
    }
    state.counters["per_character"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Second argument 1: the vertices skinned on the CPU too (0: the pose a GPU renderer takes).
BENCHMARK(BM_SkinnedCharactersFrame)->Args({100, 1})->Args({100, 0})->Unit(benchmark::kMillisecond);

// The sampling alone: N channels, a third each of rotations, translations and scales, LINEAR over
// 30 keys, at the times of consecutive frames.
void BM_SampleChannels(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<Platform::AnimationSampler> samplers;
    for (std::size_t c = 0; c < count; ++c) samplers.push_back(Keys(c % 3 == 0 ? 4 : 3, static_cast<int>(c)));
    std::vector<std::uint32_t> cursors(count, 0);
    std::vector<float> out(count * 4);
    float time = 0.0f;
    for (auto _ : state) {
        time = std::fmod(time + 1.0f / 60.0f, static_cast<float>(k_Keys - 1) / 30.0f);
        for (std::size_t c = 0; c < count; ++c)
            Platform::AnimationSampling::Sample(samplers[c], time, samplers[c].Width == 4, &out[c * 4], cursors[c]);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["per_channel"] = benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(count),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SampleChannels)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
