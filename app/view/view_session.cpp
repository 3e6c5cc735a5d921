#include "app/view/view_session.h"

#include "app/simulator/hand_over.h"
#include "app/view/error_banner.h"
#include "app/view/gesture_input.h"
#include "app/view/model_watch.h"
#include "app/view/walk_camera.h"
#include "controller/game_manager.h"
#include "platform/app/screen.h"
#include "platform/graphics/frame_renderer.h"
#include "platform/graphics/gl_context.h"
#include "platform/graphics/scene_capture.h"
#include "platform/input/camera.h"
#include "platform/log/log.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/transform.h"
#include "platform/ui/ui_walk.h"
#include "platform/window/window.h"

#include <fmt/format.h>

#include <chrono>
#include <filesystem>

namespace OrvantoApp {
namespace {

using Clock = std::chrono::steady_clock;
using Platform::Window::InputEvent;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

Platform::SceneObject* FindActive(const Platform::Scene& scene, const std::string& path) {
    if (!path.starts_with("**/")) return scene.Find(path);
    const std::string tail = path.substr(3);
    Platform::SceneObject* found = nullptr;
    scene.ForEachObject([&](Platform::SceneObject& o) {
        if (found || !o.ActiveInHierarchy()) return;
        const std::string full = o.Path();
        if (full == tail || (full.size() > tail.size() && full.ends_with(tail) && full[full.size() - tail.size() - 1] == '/'))
            found = &o;
    });
    return found;
}

std::optional<PresentationPose> FindPresentation(const Platform::Scene& scene, const std::string& name) {
    if (name.empty()) return std::nullopt;
    const std::string path = "**/" + name;
    Platform::SceneObject* object = FindActive(scene, path);
    if (!object) return std::nullopt;
    const Platform::Transform& t = object->GetTransform();
    return PresentationPose{path, t.Position(), t.Rotation(), t.LocalScale()};
}

// Plays the script's events through the window's own input path when their time has come.
class ScriptPlayer {
public:
    ScriptPlayer(const std::vector<ScriptEvent>& events, Platform::Window::Window& window, glm::vec2 screen)
        : m_Events(events), m_Window(window), m_Screen(screen) {}

    bool Done() const { return m_Next >= m_Events.size() && m_Releases.empty(); }

    // Before a frame that begins at `time`.
    void Play(double time, const Platform::Scene& scene, const std::function<void(const std::string&)>& message) {
        for (int button : m_Releases) m_Window.Inject({InputEvent::Kind::Button, button, false, m_Cursor, {}});
        m_Releases.clear();
        while (m_Next < m_Events.size() && m_Events[m_Next].Time <= time + 1e-9) {
            const ScriptEvent& e = m_Events[m_Next++];
            if (!e.PointForm.empty()) {
                const auto at = WindowPoint(e, scene);
                if (!at) {
                    message(fmt::format("view: script event at {} s: {} is not on the screen; skipped", e.Time,
                                        e.Object.empty() ? e.PointForm : e.Object));
                    continue;
                }
                m_Cursor = *at;
                m_Window.Inject({InputEvent::Kind::Cursor, 0, false, m_Cursor, {}});
            }
            if (e.Kind == "press" || e.Kind == "release")
                m_Window.Inject({InputEvent::Kind::Button, e.Button, e.Kind == "press", m_Cursor, {}});
            else if (e.Kind == "click")
                m_Window.Inject({InputEvent::Kind::Button, 0, true, m_Cursor, {}}), m_Releases.push_back(0);
            else if (e.Kind == "scroll")
                m_Window.Inject({InputEvent::Kind::Scroll, 0, false, {0.0, e.Notches}, {}});
            else if (e.Kind == "key" || e.Kind == "keyDown")
                m_Window.Inject({InputEvent::Kind::Key, 0, true, {}, e.Key});
            if (e.Kind == "key" || e.Kind == "keyUp") m_Window.Inject({InputEvent::Kind::Key, 0, false, {}, e.Key});
            if (e.Kind == "close") m_Window.Inject({InputEvent::Kind::Close, 0, false, {}, {}});
            if (e.Kind == "drop") m_Window.InjectDrop({e.File});
        }
    }

private:
    // A screen point is used as it is, an object's UI rectangle comes before its position in the
    // world, and only world points need the camera. Resolving this when the event is due lets a
    // script follow objects that move.
    std::optional<glm::dvec2> WindowPoint(const ScriptEvent& e, const Platform::Scene& scene) const {
        glm::vec2 screen(e.Point);
        if (e.PointForm != "screen") {
            glm::vec3 world = e.Point;
            if (e.PointForm == "object") {
                Platform::SceneObject* object = FindActive(scene, e.Object);
                if (!object) return std::nullopt;
                if (const auto centre = UiCentre(scene, *object)) return ToWindow(*centre);
                world = object->GetTransform().Position();
            }
            Platform::Camera* camera = Platform::Camera::Main(scene);
            if (!camera) return std::nullopt;
            const glm::vec3 projected = camera->WorldToScreenPoint(world);
            // A point behind the camera can still project to coordinates that look valid, so it is
            // refused by depth; the negated test refuses NaN as well.
            if (!(projected.z > 0.0f)) return std::nullopt;
            screen = glm::vec2(projected);
        }
        return ToWindow(screen);
    }

    std::optional<glm::dvec2> ToWindow(glm::vec2 screen) const {
        if (!(screen.x >= 0.0f && screen.y >= 0.0f && screen.x <= m_Screen.x && screen.y <= m_Screen.y)) return std::nullopt;
        // The picture's y runs from the top in fractions, the phone's from the bottom in pixels:
        // on 1080 by 2340, (540, 585) becomes (0.5, 0.75).
        return m_Window.FromPicture({screen.x / m_Screen.x, 1.0 - screen.y / m_Screen.y});
    }

    // The middle of a UI element on the screen; nothing for an object that is not one.
    static std::optional<glm::vec2> UiCentre(const Platform::Scene& scene, const Platform::SceneObject& object) {
        std::optional<glm::vec2> centre;
        Platform::ForEachUiElement(scene, [&](const Platform::SceneObject& element, const Platform::ScreenRect& rect) {
            if (&element == &object) centre = (rect.Min + rect.Max) * 0.5f;
        });
        return centre;
    }

    const std::vector<ScriptEvent>& m_Events;
    Platform::Window::Window& m_Window;
    glm::vec2 m_Screen;
    std::size_t m_Next = 0;
    glm::dvec2 m_Cursor{0.0};
    std::vector<int> m_Releases;
};

} // namespace

ViewResult RunView(const ViewOptions& options) {
    auto message = [&](const std::string& text) {
        if (options.Message) options.Message(text);
    };
    // The window first: without a display nothing else is made.
    Platform::Window::Window window(options.WindowSize, "Orvanto viewer");
    window.KeepPresentedImage(options.KeepWindowImage);
    Platform::Graphics::GlContext context;
    Platform::Graphics::FrameRenderer renderer(context);
    context.Release();

    // Held so that a lost display, which ends the process where it stands, can still end the
    // simulator as its destructor does (a temporary device root goes with it).
    auto owned = std::make_unique<Simulator>(options.Simulator);
    Simulator& simulator = *owned;
    Platform::Graphics::SceneCapture capture(simulator.Environment());
    const glm::vec2 screen(static_cast<float>(Platform::Screen::Width()), static_cast<float>(Platform::Screen::Height()));
    const float dt = options.Simulator.FrameSeconds;

    Scenario session;
    session.Source = "(window)";
    SessionRecording recording;
    std::string presentationName;
    // Every action goes through the scenario reader and the simulator's step, exactly as its
    // recorded form will on replay.
    auto apply = [&](const nlohmann::json& step) {
        const double time = simulator.Time();
        nlohmann::json timed = step;
        timed["time"] = time;
        ScenarioStep parsed;
        try {
            parsed = ParseScenario(nlohmann::json::array({timed}), session.Source).Steps.front();
        } catch (const ScenarioError& e) {
            message(std::string("view: ") + e.what());
            return;
        }
        if (auto failed = simulator.Apply(session, parsed)) {
            message("view: " + parsed.KindName + ": " + *failed);
            return;
        }
        if (const auto* handover = parsed.As<Steps::Handover>()) presentationName = handover->Name;
        recording.Add(step, time);
    };
    auto handOver = [](const std::string& package) {
        const std::filesystem::path file(package);
        // A file given on the command line is recorded absolute, so that the replay finds it.
        nlohmann::json step{{"do", "handover"},
                            {"package", file.has_parent_path() ? std::filesystem::absolute(file).string() : package}};
        step["name"] = DefaultAssetName(package);
        return step;
    };

    GestureSettings gestures;
    gestures.ScreenSize = screen;
    gestures.ToScreen = [&](glm::dvec2 at) -> std::optional<glm::vec2> {
        const auto p = window.ToPicture(at);
        if (!p) return std::nullopt;
        return glm::vec2(static_cast<float>(p->x * screen.x), static_cast<float>((1.0 - p->y) * screen.y));
    };
    gestures.HandOver = handOver(options.KeyPackage);
    GestureInput input(gestures);
    window.SetInputHandler([&](const InputEvent& e) { input.Handle(e); });
    WalkCamera walk;
    ScriptPlayer script(options.Script, window, screen);

    // A display that goes away ends the session where it stands, as a normal end would: what was
    // recorded is kept, and the simulator goes (the process ends without unwinding after this).
    window.SetDisplayLostHandler([&] {
        std::string line = "the display was lost";
        try {
            const RunResult run = simulator.Finish();
            if (!options.RecordFile.empty()) {
                recording.Write(options.RecordFile, run, FindPresentation(simulator.ActiveScene(), presentationName));
                line += fmt::format("; recorded {} steps to {}", recording.Size(), options.RecordFile);
            }
        } catch (const std::exception& e) {
            line += std::string("; the recording cannot be written: ") + e.what();
        }
        owned.reset();
        if (options.FatalMessage)
            options.FatalMessage(line);
        else
            message("view: " + line);
    });

    if (!options.StartPackage.empty()) apply(handOver(options.StartPackage));

    // The model: loaded (again) through the package builder's code, its errors on the phone's
    // screen and in the log; after a reload it is placed where the one before it stood.
    ModelWatch model;
    std::string banner;
    int modelVersion = 0;
    std::optional<glm::vec3> placeAgain;
    bool leftPlacing = false;
    auto state = [&] {
        auto* controller = simulator.ActiveScene().FindObjectOfType<Orvanto::AR::GameManager>();
        return controller ? std::optional(controller->State()) : std::nullopt;
    };
    auto loadModel = [&](const std::string& file) {
        std::optional<glm::vec3> stood;
        if (const auto pose = FindPresentation(simulator.ActiveScene(), presentationName)) stood = pose->Position;
        try {
            const ModelWatch::Loaded loaded = model.Load(file);
            banner.clear();
            message(fmt::format("view: {}: {}", file, loaded.Facts.Describe()));
            apply({{"do", "handover"}, {"package", loaded.PackageFile}, {"name", loaded.AssetName}, {"version", ++modelVersion}});
            // The object placed is the asset's root, which a one-node scene names itself.
            if (!loaded.RootName.empty()) presentationName = loaded.RootName;
            placeAgain = stood;
            leftPlacing = false;
        } catch (const ModelError& e) {
            banner = std::string("The model does not load: ") + e.what();
            message(std::string("view: the model does not load: ") + e.what());
            Platform::Log::Error(std::string("<color=red>The model does not load: ") + e.what() + "</color>");
        }
    };
    auto placeWhereItStood = [&] {
        if (!placeAgain) return;
        const auto now = state();
        if (now != Orvanto::AR::AppState::ObjectPlacing) {
            leftPlacing = true;
            return;
        }
        if (!leftPlacing) return; // still the placing of the hand-over before
        const glm::vec3 at = *placeAgain;
        placeAgain.reset();
        message(fmt::format("view: placed again where it stood, at ({:.2f}, {:.2f}, {:.2f})", at.x, at.y, at.z));
        apply({{"do", "tap"}, {"world", {at.x, at.y, at.z}}});
    };
    std::vector<std::string> dropped;
    window.SetDropHandler([&](const std::vector<std::string>& paths) { dropped = paths; });
    auto takeDropped = [&] {
        if (dropped.empty()) return;
        const std::vector<std::string> paths = std::move(dropped);
        dropped.clear();
        for (const std::string& path : paths) {
            const std::string extension = std::filesystem::path(path).extension().string();
            if (extension == ".glb" || extension == ".gltf" || extension == ".GLB" || extension == ".GLTF") {
                loadModel(path);
                return;
            }
        }
        banner = paths.front() + ": not a .glb or .gltf model; drop a model file onto the window";
        message("view: " + banner);
    };
    if (!options.Model.empty()) loadModel(options.Model);

    ViewResult result;
    result.Renderer = context.Description() + "; window: " + window.Description();
    Platform::Graphics::Image picture;
    // The screen as it stands, drawn and shown; the time it took goes to `timings`.
    auto show = [&](ViewTimings& timings) {
        const float scale = options.RenderScale.value_or(std::min(1.0f, static_cast<float>(window.PictureHeight()) / screen.y));
        const auto captureStart = Clock::now();
        auto frame = capture.Capture(simulator.ActiveScene(), scale);
        AddErrorBanner(frame, banner, scale);
        const auto renderStart = Clock::now();
        timings.CaptureSeconds += std::chrono::duration<double>(renderStart - captureStart).count();
        renderer.Draw(frame);
        renderer.ReadBack(picture);
        context.Release();
        const auto presentStart = Clock::now();
        timings.RenderSeconds += std::chrono::duration<double>(presentStart - renderStart).count();
        auto* controller = simulator.ActiveScene().FindObjectOfType<Orvanto::AR::GameManager>();
        window.SetHelpLine(std::string(GestureInput::HelpLine()) + "  | " +
                           (controller ? std::string(Orvanto::AR::AppStateName(controller->State())) : std::string("-")) +
                           (walk.Walking() ? ", walking" : "") + (input.HasFocus() ? "" : ", focus lost"));
        window.Present(picture);
        timings.PresentSeconds += Since(presentStart);
        result.PictureSize = {picture.Width, picture.Height};
    };
    // Paced: a display with refreshes holds each Present to one; without them the loop waits
    // for the deadline of the next frame.
    window.SetSwapInterval(options.Unpaced ? 0 : 1);
    // The screen before the first frame, shown before real time starts: the renderer's first
    // picture costs several ordinary ones (the rasteriser compiles its shaders), which would
    // otherwise make the first frames run in a burst to catch up.
    {
        const auto firstStart = Clock::now();
        ViewTimings first;
        show(first);
        result.Timings.FirstPictureSeconds = Since(firstStart);
    }
    const auto start = Clock::now();
    auto paceStart = start;
    int pacedFrames = 0;
    while (!simulator.Ended()) {
        if (options.Interrupted && options.Interrupted()) {
            result.Interrupted = true;
            break;
        }
        window.Poll();
        // Real time decides how many fixed-step frames are due; a slow picture makes the frames
        // catch up (a few at a time), never changes what a frame does. A picture late by less
        // than a frame is made up by the next ones coming without a wait, not by a frame that
        // is never shown: a short hitch drops no picture.
        int due = 1;
        if (!options.Unpaced) {
            due = static_cast<int>(Since(paceStart) / dt) - pacedFrames;
            if (due <= 0) {
                const auto idleStart = Clock::now();
                Platform::Window::Window::WaitUntil(paceStart + std::chrono::duration_cast<Clock::duration>(
                                                                    std::chrono::duration<double>((pacedFrames + 1) * dt)));
                result.Timings.IdleSeconds += Since(idleStart);
                continue;
            }
            if (due > 4) {
                paceStart =
                    Clock::now() - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(pacedFrames * dt));
                due = 4;
            } else if (due == 2) {
                due = 1;
            }
        }
        const auto simulateStart = Clock::now();
        if (model.Changed()) {
            message("view: " + model.File() + " changed on disk: loading it again");
            loadModel(model.File());
        }
        for (int i = 0; i < due && !simulator.Ended(); ++i) {
            script.Play(simulator.Time(), simulator.ActiveScene(), message);
            takeDropped();
            placeWhereItStood();
            if (input.TakeWalkToggle()) {
                if (walk.Walking()) {
                    walk.Stop();
                    apply({{"do", "camera"}, {"follow", "path"}});
                } else if (Platform::Camera* camera = Platform::Camera::Main(simulator.ActiveScene())) {
                    const Platform::Transform& t = camera->GameObject().GetTransform();
                    walk.Start(t.Position(), Platform::Transform::ToEuler(t.Rotation()));
                    apply({{"do", "camera"},
                           {"position", {walk.Position().x, walk.Position().y, walk.Position().z}},
                           {"rotation", {walk.Rotation().x, walk.Rotation().y, walk.Rotation().z}}});
                }
            }
            if (walk.Update(input.HeldKeys(), dt))
                apply({{"do", "camera"},
                       {"position", {walk.Position().x, walk.Position().y, walk.Position().z}},
                       {"rotation", {walk.Rotation().x, walk.Rotation().y, walk.Rotation().z}}});
            for (const auto& step : input.TakeSteps()) {
                if (simulator.Ended()) break;
                apply(step);
            }
            if (simulator.Ended()) break;
            simulator.Frame();
            ++pacedFrames;
        }
        result.Timings.SimulateSeconds += Since(simulateStart);
        if (simulator.Ended()) break;
        show(result.Timings);
        ++result.Timings.Shown;
    }
    result.Timings.Seconds = Since(start);
    window.SetDisplayLostHandler(nullptr); // what it refers to ends with this function
    window.SetDropHandler(nullptr);
    if (options.KeepWindowImage && !window.PresentedImage().Empty())
        result.WindowPng = Platform::Graphics::EncodePng(window.PresentedImage());

    result.Run = simulator.Finish();
    result.Presentation = FindPresentation(simulator.ActiveScene(), presentationName);
    if (!options.RecordFile.empty()) {
        recording.Write(options.RecordFile, result.Run, result.Presentation);
        message(fmt::format("view: recorded {} steps to {}", recording.Size(), options.RecordFile));
    }
    return result;
}

} // namespace OrvantoApp
