/*
 * Turns the JSON description of a simulated AR environment into an Environment value, checking it
 * on the way. LoadEnvironment starts from a file and ParseEnvironmentText from a string; both end
 * in ParseEnvironment, which makes one Reader and passes it through the section functions together
 * with the path of the value being read, so that a failure can say where it is. The first rule
 * broken ends the parse, because the code after a Fail call counts on it not returning. Optional
 * parts that are absent keep the defaults of their structs or get values derived here.
 * PlaneDesc::PoseAt works on the finished data and depends on the time order that the parsing
 * enforces.
 */
#include "platform/ar/environment.h"

#include "platform/log/quote_for_message.h"

#include "platform/json/json_reader.h"
#include "platform/math/euler.h"
#include <fmt/format.h>
#include <glm/geometric.hpp>

#include <cmath>
#include <initializer_list>
#include <set>

namespace Platform::Ar {

// Steps from pose to pose without blending: the last refinement whose time is not after
// sessionTime wins, and before the first one the plane's own pose holds. With refinements at 2 and
// 5 seconds, time 1 gives the base pose, 2 and 4.9 give the first refinement, and 7 gives the
// second. The result refers into this PlaneDesc, so it must not outlive the description or a
// change to Refinements.
const Pose& PlaneDesc::PoseAt(double sessionTime) const {
    const Ar::Pose* pose = &Pose;
    for (const auto& r : Refinements) {
        // Stopping at the first later entry is correct only while Refinements is in ascending
        // time, which TimedList checks when the description is read. Of two entries with the same
        // time, the later in the list wins.
        if (r.Time > sessionTime) {
            break;
        }
        pose = &r.Value;
    }
    return *pose;
}

namespace {

using nlohmann::json;

// One row of a status table: a description may give either the name or the number, and
// Reader::Code turns both into the number.
struct Status {
    const char* Name;
    int Code;
};
constexpr Status k_ArCoreStatuses[] = {{"none", 0},
                                       {"initializing", 1},
                                       {"tracking", 100},
                                       {"lostTracking", 101},
                                       {"notTracking", 102},
                                       {"fatalError", 200},
                                       {"apkNotAvailable", 201},
                                       {"permissionNotGranted", 202},
                                       {"configurationNotSupported", 203}};
// Read with errorRange off, so a number outside these three rows is refused.
constexpr Status k_ArKitStates[] = {{"notAvailable", 0}, {"limited", 1}, {"normal", 2}};

using Platform::Json::Child;

// The common reader with what only environments have: times, status codes, poses, timed lists.
class Reader : public Platform::Json::Reader {
public:
    using Platform::Json::Reader::Reader;

    void Object(const json& j, const std::string& path, std::initializer_list<std::string_view> allowed) const {
        Keys(j, path, allowed);
    }
    // Zero is the earliest time accepted. TimedList builds on this: its starting value of -1 lies
    // below every time that can come out of here.
    double Time(const json& j, const std::string& path) const {
        const double t = Number(j, path);
        if (t < 0.0) {
            Fail(path, "a time cannot be negative");
        }
        return t;
    }
    // The table is taken as an array reference, with its size M deduced, so that the loops can run
    // over it directly. Integers and names are both looked up in it; errorRange additionally lets
    // through integers from 200 to 299 that have no row.
    template <std::size_t M>
    int Code(const json& j, const std::string& path, const Status (&table)[M], bool errorRange) const {
        if (j.is_number_integer()) {
            // The wide bounds let an ordinary wrong code, such as 150, get as far as the "unknown
            // status code" message below, and they keep the later cast to int within range.
            const std::int64_t code = Integer(j, path, -1000000, 1000000);
            for (const auto& s : table) {
                if (s.Code == code) {
                    return s.Code;
                }
            }
            // An error code without a name is passed on unchanged: 250 comes back as 250. It can
            // be given as a number only, since the name lookup below has no row for it.
            if (errorRange && code >= 200 && code <= 299) {
                return static_cast<int>(code);
            }
            Fail(path, fmt::format("unknown status code {}", code));
        }
        if (j.is_string()) {
            for (const auto& s : table) {
                if (j.get_ref<const std::string&>() == s.Name) {
                    return s.Code;
                }
            }
            Fail(path, fmt::format("unknown status \"{}\"", j.get<std::string>()));
        }
        // Reached by values that are neither integers nor strings, for example 100.5 or true.
        // There is no return after it, so Fail must not come back.
        Fail(path, "expected a status name or code");
    }

    Ar::Pose ReadPose(const json& j, const std::string& path) const {
        Object(j, path, {"position", "rotation"});
        Ar::Pose pose;
        pose.Position = Vec<3>(Require(j, "position", path), Child(path, "position"));
        // The rotation is optional and given as three angles in degrees; without it the pose keeps
        // the rotation that Pose starts with.
        if (const json* r = Find(j, "rotation")) {
            pose.Rotation = EulerDegrees(Vec<3>(*r, Child(path, "rotation")));
        }
        return pose;
    }

    // Entries of a timed list must come in ascending time.
    template <typename F>
    void TimedList(const json& j, const std::string& path, F&& readEntry) const {
        Array(j, path);
        double last = -1.0;
        for (std::size_t i = 0; i < j.size(); ++i) {
            const std::string p = Child(path, i);
            // Checked here because "time" is looked up before the callback gets to run its own
            // check of the entry.
            if (!j[i].is_object()) {
                Fail(p, "expected an object");
            }
            const double t = Time(Require(j[i], "time", p), Child(p, "time"));
            // Equal times pass, so two entries may share a moment: 0, 2, 2, 5 is accepted, while
            // 0, 2, 1 fails at the third entry.
            if (t < last) {
                Fail(Child(p, "time"), "times must be in ascending order");
            }
            last = t;
            readEntry(j[i], p, t);
        }
    }

private:
    std::string m_File;
};

// The strings in these tables are the spellings a description must use, so changing one makes
// existing descriptions fail to load.
constexpr std::pair<const char*, PlaneType> k_PlaneTypes[] = {{"horizontalUpward", PlaneType::HorizontalUpward},
                                                              {"horizontalDownward", PlaneType::HorizontalDownward},
                                                              {"vertical", PlaneType::Vertical}};
constexpr std::pair<const char*, TrackState> k_TrackStates[] = {
    {"tracking", TrackState::Tracking}, {"paused", TrackState::Paused}, {"stopped", TrackState::Stopped}};
constexpr std::pair<const char*, ImageMethod> k_ImageMethods[] = {{"notTracking", ImageMethod::NotTracking},
                                                                  {"fullTracking", ImageMethod::FullTracking},
                                                                  {"lastKnownPose", ImageMethod::LastKnownPose}};

// Appends the camera's keyframes to env in time order. At least one is required, so a parsed
// environment has a camera pose to work from.
void ReadCamera(const Reader& r, const json& j, const std::string& path, Environment& env) {
    r.Array(j, path);
    if (j.empty()) {
        r.Fail(path, "needs at least one keyframe");
    }
    // Lives outside the callback so that a field of view carries on to later keyframes until
    // another is given. With 45 on the second of three keyframes and none on the others, they get
    // 60, 45 and 45.
    float fov = 60.0f;
    r.TimedList(j, path, [&](const json& k, const std::string& p, double t) {
        r.Object(k, p, {"time", "position", "lookAt", "rotation", "fieldOfView"});
        CameraKeyframe key;
        key.Time = t;
        key.Position = r.Vec<3>(r.Require(k, "position", p), Child(p, "position"));
        const json* lookAt = r.Find(k, "lookAt");
        const json* rotation = r.Find(k, "rotation");
        if (lookAt && rotation) {
            r.Fail(Child(p, "rotation"), "give either \"lookAt\" or \"rotation\", not both");
        }
        if (lookAt) {
            const glm::vec3 target = r.Vec<3>(*lookAt, Child(p, "lookAt"));
            // A target at the camera's own position gives no direction to build a rotation from,
            // so it is refused before LookRotation is called.
            if (glm::length(target - key.Position) < 1e-6f) {
                r.Fail(Child(p, "lookAt"), "the camera cannot look at its own position");
            }
            key.Rotation = LookRotation(target - key.Position);
        } else if (rotation) {
            key.Rotation = EulerDegrees(r.Vec<3>(*rotation, Child(p, "rotation")));
        } else {
            r.Fail(Child(p, "lookAt"), "missing (give \"lookAt\" or \"rotation\")");
        }
        if (const json* f = r.Find(k, "fieldOfView")) {
            const double v = r.Number(*f, Child(p, "fieldOfView"));
            // Both ends are excluded: 0 and 180 degrees fail, 179.9 passes.
            if (v <= 0.0 || v >= 180.0) {
                r.Fail(Child(p, "fieldOfView"), "must be between 0 and 180 degrees");
            }
            fov = static_cast<float>(v);
        }
        key.FieldOfView = fov;
        env.Camera.push_back(key);
    });
}

// Fills a freshly made PlaneDesc. The polygon is read before the extent because a missing extent
// is worked out from the polygon's points.
void ReadPlane(const Reader& r, const json& j, const std::string& p, PlaneDesc& plane) {
    r.Object(j, p, {"id", "type", "pose", "polygon", "extent", "appear", "tracking", "refinements"});
    plane.Id = r.Text(r.Require(j, "id", p), Child(p, "id"));
    plane.Type = r.Enum(r.Require(j, "type", p), Child(p, "type"), k_PlaneTypes);
    plane.Pose = r.ReadPose(r.Require(j, "pose", p), Child(p, "pose"));
    const std::string polyPath = Child(p, "polygon");
    const json& poly = r.Array(r.Require(j, "polygon", p), polyPath);
    if (poly.size() < 3) {
        r.Fail(polyPath, "needs at least 3 points");
    }
    glm::vec2 halfBounds(0.0f);
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const glm::vec2 v = r.Vec<2>(poly[i], Child(polyPath, i));
        plane.Polygon.push_back(v);
        // Keeps the largest distance from the origin on each axis, whichever side it lies on; the
        // default extent below is made from it.
        halfBounds = glm::max(halfBounds, glm::abs(v));
    }
    // Sums the cross products of neighbouring corners, which gives twice the signed area; the
    // modulo joins the last corner to the first. A square of side 1 gives 2 or -2 depending on its
    // winding, and the absolute value below accepts both. Points on one line give 0 and are
    // refused, as is a symmetric bow tie, whose two halves cancel.
    double area2 = 0.0;
    for (std::size_t i = 0; i < plane.Polygon.size(); ++i) {
        const glm::vec2 a = plane.Polygon[i];
        const glm::vec2 b = plane.Polygon[(i + 1) % plane.Polygon.size()];
        area2 += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    if (std::abs(area2) < 1e-12) {
        r.Fail(polyPath, "the polygon has no area");
    }
    if (const json* e = r.Find(j, "extent")) {
        plane.Extent = r.Vec<2>(*e, Child(p, "extent"));
        if (plane.Extent.x <= 0.0f || plane.Extent.y <= 0.0f) {
            r.Fail(Child(p, "extent"), "sizes must be positive");
        }
    } else {
        // The size of the smallest rectangle centred on the origin that holds the polygon. Corners
        // with x from -0.5 to 1 give a width of 2, not 1.5. No positive check is needed here,
        // because a polygon that passed the area test has a corner off the origin on both axes.
        plane.Extent = 2.0f * halfBounds;
    }
    if (const json* a = r.Find(j, "appear")) {
        plane.AppearTime = r.Time(*a, Child(p, "appear"));
    }
    // The timeline is built with Tracking as its value before entries are read, so a plane without
    // a "tracking" list counts as tracked.
    plane.Tracking = Timeline<TrackState>(TrackState::Tracking);
    if (const json* t = r.Find(j, "tracking")) {
        r.TimedList(*t, Child(p, "tracking"), [&](const json& e, const std::string& ep, double time) {
            r.Object(e, ep, {"time", "state"});
            plane.Tracking.Add(time, r.Enum(r.Require(e, "state", ep), Child(ep, "state"), k_TrackStates));
        });
    }
    if (const json* rf = r.Find(j, "refinements")) {
        r.TimedList(*rf, Child(p, "refinements"), [&](const json& e, const std::string& ep, double time) {
            r.Object(e, ep, {"time", "pose"});
            plane.Refinements.push_back({time, r.ReadPose(r.Require(e, "pose", ep), Child(ep, "pose"))});
        });
    }
}

// Fills a freshly made ImageDesc. The picture's path is stored as written; LoadEnvironment
// resolves it afterwards.
void ReadImage(const Reader& r, const json& j, const std::string& p, ImageDesc& image) {
    r.Object(j, p, {"name", "pose", "size", "added", "removed", "updated", "updateEveryFrame", "tracking", "picture"});
    if (const json* picture = r.Find(j, "picture")) {
        image.Picture = r.Text(*picture, Child(p, "picture"));
    }
    image.Name = r.Text(r.Require(j, "name", p), Child(p, "name"));
    image.Pose = r.ReadPose(r.Require(j, "pose", p), Child(p, "pose"));
    image.Size = r.Vec<2>(r.Require(j, "size", p), Child(p, "size"));
    if (image.Size.x <= 0.0f || image.Size.y <= 0.0f) {
        r.Fail(Child(p, "size"), "sizes must be positive");
    }
    if (const json* a = r.Find(j, "added")) {
        image.AddedTime = r.Time(*a, Child(p, "added"));
    }
    if (const json* rm = r.Find(j, "removed")) {
        image.RemovedTime = r.Time(*rm, Child(p, "removed"));
        // Needs AddedTime to be settled first, which is why "added" is read before "removed". Both
        // may be the same moment. When "added" is absent, the comparison uses the default of
        // ImageDesc.
        if (*image.RemovedTime < image.AddedTime) {
            r.Fail(Child(p, "removed"), "an image cannot be removed before it is added");
        }
    }
    if (const json* u = r.Find(j, "updated")) {
        const std::string up = Child(p, "updated");
        r.Array(*u, up);
        for (std::size_t i = 0; i < u->size(); ++i) {
            const double t = r.Time((*u)[i], Child(up, i));
            // This list holds bare numbers instead of objects with a "time", so TimedList does not
            // fit and the order is checked here by the same rule: equal times pass, earlier ones
            // fail. The empty test guards back() for the first entry.
            if (!image.UpdateTimes.empty() && t < image.UpdateTimes.back()) {
                r.Fail(Child(up, i), "times must be in ascending order");
            }
            image.UpdateTimes.push_back(t);
        }
    }
    if (const json* e = r.Find(j, "updateEveryFrame")) {
        image.UpdateEveryFrame = r.Bool(*e, Child(p, "updateEveryFrame"));
    }
    image.Tracking = Timeline<ImageTracking>(ImageTracking{});
    if (const json* t = r.Find(j, "tracking")) {
        r.TimedList(*t, Child(p, "tracking"), [&](const json& e, const std::string& ep, double time) {
            r.Object(e, ep, {"time", "state", "method"});
            ImageTracking value;
            value.State = r.Enum(r.Require(e, "state", ep), Child(ep, "state"), k_TrackStates);
            // The method follows from the state unless the entry names one: tracking gives
            // FullTracking, paused and stopped give NotTracking. A given method replaces this for
            // any state, so a paused image can be described with lastKnownPose.
            value.Method = value.State == TrackState::Tracking ? ImageMethod::FullTracking : ImageMethod::NotTracking;
            if (const json* m = r.Find(e, "method")) {
                value.Method = r.Enum(*m, Child(ep, "method"), k_ImageMethods);
            }
            image.Tracking.Add(time, value);
        });
    }
}

constexpr std::pair<const char*, ShapeKind> k_ShapeKinds[] = {{"box", ShapeKind::Box}, {"quad", ShapeKind::Quad}};

// Accepts three or four values, the alpha being 1 when left out: [0.2, 0.4, 0.6] becomes (0.2,
// 0.4, 0.6, 1). Each value, alpha included, must lie in 0 to 1, and an error names the position of
// the offending one.
glm::vec4 ReadColor(const Reader& r, const json& j, const std::string& path) {
    glm::vec4 color{1.0f};
    if (j.is_array() && j.size() == 4) {
        color = r.Vec<4>(j, path);
    } else if (j.is_array() && j.size() == 3) {
        color = glm::vec4(r.Vec<3>(j, path), 1.0f);
    } else {
        r.Fail(path, "expected a colour [r, g, b] or [r, g, b, a]");
    }
    for (int i = 0; i < 4; ++i) {
        if (color[i] < 0.0f || color[i] > 1.0f) {
            r.Fail(Child(path, static_cast<std::size_t>(i)), "colour values go from 0 to 1");
        }
    }
    return color;
}

// Collects everything in a local value and moves it into env at the end. The kind of a shape is
// read before its size, because it decides how many numbers the size has.
void ReadSurroundings(const Reader& r, const json& j, Environment& env) {
    r.Object(j, "/surroundings", {"background", "shapes"});
    Surroundings s;
    if (const json* b = r.Find(j, "background")) {
        // The conversion to three values drops an alpha if one was given.
        s.Background = glm::vec3(ReadColor(r, *b, "/surroundings/background"));
    }
    if (const json* shapes = r.Find(j, "shapes")) {
        r.Array(*shapes, "/surroundings/shapes");
        for (std::size_t i = 0; i < shapes->size(); ++i) {
            const std::string p = Child("/surroundings/shapes", i);
            const json& e = (*shapes)[i];
            r.Object(e, p, {"name", "shape", "pose", "size", "color"});
            SurroundingShape shape;
            if (const json* n = r.Find(e, "name")) {
                shape.Name = r.Text(*n, Child(p, "name"));
            }
            shape.Kind = r.Enum(r.Require(e, "shape", p), Child(p, "shape"), k_ShapeKinds);
            shape.Pose = r.ReadPose(r.Require(e, "pose", p), Child(p, "pose"));
            const std::string sp = Child(p, "size");
            if (shape.Kind == ShapeKind::Box) {
                shape.Size = r.Vec<3>(r.Require(e, "size", p), sp);
            } else {
                const glm::vec2 size = r.Vec<2>(r.Require(e, "size", p), sp);
                // A quad lies flat in its own x-z plane: the size [2, 3] is stored as (2, 0, 3).
                // Its y of 0 is intended, so the check below tests y for boxes alone.
                shape.Size = glm::vec3(size.x, 0.0f, size.y);
            }
            if (shape.Size.x <= 0.0f || shape.Size.z <= 0.0f || (shape.Kind == ShapeKind::Box && shape.Size.y <= 0.0f)) {
                r.Fail(sp, "sizes must be positive");
            }
            if (const json* c = r.Find(e, "color")) {
                shape.Color = ReadColor(r, *c, Child(p, "color"));
            }
            s.Shapes.push_back(std::move(shape));
        }
    }
    env.Surroundings = std::move(s);
}

} // namespace

// Reads the sections in a fixed order and returns the finished Environment. The source text is
// kept in the result and also given to the Reader. A new top-level key has to be added to the list
// of allowed keys as well as read below.
Environment ParseEnvironment(const json& j, std::string_view source) {
    const Reader r{std::string(source)};
    Environment env;
    env.Source = std::string(source);
    r.Object(j, "",
             {"camera", "session", "planes", "featurePoints", "featurePointHitRadius", "images", "lightIntensity", "lightColor",
              "lightDirection", "contactShadow", "surroundings"});

    ReadCamera(r, r.Require(j, "camera", ""), "/camera", env);

    if (const json* s = r.Find(j, "session")) {
        r.Object(*s, "/session", {"arcoreStatus", "arkitTrackingState"});
        if (const json* a = r.Find(*s, "arcoreStatus")) {
            r.TimedList(*a, "/session/arcoreStatus", [&](const json& e, const std::string& p, double t) {
                r.Object(e, p, {"time", "status"});
                env.ArCoreStatus.Add(t, r.Code(r.Require(e, "status", p), Child(p, "status"), k_ArCoreStatuses, true));
            });
        }
        if (const json* k = r.Find(*s, "arkitTrackingState")) {
            r.TimedList(*k, "/session/arkitTrackingState", [&](const json& e, const std::string& p, double t) {
                r.Object(e, p, {"time", "state"});
                env.ArKitTrackingState.Add(t, r.Code(r.Require(e, "state", p), Child(p, "state"), k_ArKitStates, false));
            });
        }
    }

    // One timeline is enough: the other follows it. Without either the session tracks at once.
    const bool arcoreGiven = !env.ArCoreStatus.Empty();
    const bool arkitGiven = !env.ArKitTrackingState.Empty();
    // Decided by whether the timelines hold points, not by whether the keys were present, so an
    // empty list counts as not given. When both have points, neither is changed, and the two may
    // describe different courses.
    if (!arcoreGiven && !arkitGiven) {
        env.ArCoreStatus.Add(0.0, 100);
        env.ArKitTrackingState.Add(0.0, 2);
    } else if (!arkitGiven) {
        for (const auto& p : env.ArCoreStatus.Points()) {
            // Tracking (100) becomes normal, lostTracking and notTracking (101 and 102) become
            // limited, and everything else, including initializing and the error codes, becomes
            // notAvailable. Points at 0 with status 1 and at 2 with status 100 thus give state 0
            // at 0 and state 2 at 2.
            const int state = p.Value == 100 ? 2 : (p.Value == 101 || p.Value == 102) ? 1 : 0;
            env.ArKitTrackingState.Add(p.Time, state);
        }
    } else if (!arcoreGiven) {
        for (const auto& p : env.ArKitTrackingState.Points()) {
            // Coarser than the mapping above: notAvailable becomes initializing, while limited and
            // normal both become tracking. A description that needs lost tracking or errors on the
            // ARCore side has to give "arcoreStatus" itself.
            env.ArCoreStatus.Add(p.Time, p.Value == 0 ? 1 : 100);
        }
    }

    if (const json* planes = r.Find(j, "planes")) {
        r.Array(*planes, "/planes");
        std::set<std::string> ids;
        for (std::size_t i = 0; i < planes->size(); ++i) {
            const std::string p = Child("/planes", i);
            PlaneDesc plane;
            ReadPlane(r, (*planes)[i], p, plane);
            // The set keeps its own copy of the id, so moving the plane into env afterwards does
            // not disturb the test for later planes. Ids are compared exactly, so "Table" and
            // "table" are two planes.
            if (!ids.insert(plane.Id).second) {
                r.Fail(Child(p, "id"), fmt::format("duplicate plane id \"{}\"", plane.Id));
            }
            env.Planes.push_back(std::move(plane));
        }
    }

    if (const json* points = r.Find(j, "featurePoints")) {
        r.Array(*points, "/featurePoints");
        env.FeaturePoints.reserve(points->size());
        for (std::size_t i = 0; i < points->size(); ++i) {
            const std::string p = Child("/featurePoints", i);
            const json& e = (*points)[i];
            r.Object(e, p, {"position", "normal", "appear"});
            FeaturePointDesc point;
            point.Position = r.Vec<3>(r.Require(e, "position", p), Child(p, "position"));
            if (const json* n = r.Find(e, "normal")) {
                const glm::vec3 normal = r.Vec<3>(*n, Child(p, "normal"));
                // Normalizing divides by the length, so a normal of nearly zero length must be
                // caught first. The stored normal has length 1 whatever was written: [0, 2, 0]
                // becomes (0, 1, 0).
                if (glm::length(normal) < 1e-6f) {
                    r.Fail(Child(p, "normal"), "a normal cannot be zero");
                }
                point.Normal = glm::normalize(normal);
            }
            if (const json* a = r.Find(e, "appear")) {
                point.AppearTime = r.Time(*a, Child(p, "appear"));
            }
            env.FeaturePoints.push_back(point);
        }
    }
    if (const json* radius = r.Find(j, "featurePointHitRadius")) {
        const double v = r.Number(*radius, "/featurePointHitRadius");
        if (v <= 0.0) {
            r.Fail("/featurePointHitRadius", "must be positive");
        }
        env.FeaturePointHitRadius = static_cast<float>(v);
    }

    if (const json* images = r.Find(j, "images")) {
        r.Array(*images, "/images");
        std::set<std::string> names;
        for (std::size_t i = 0; i < images->size(); ++i) {
            const std::string p = Child("/images", i);
            ImageDesc image;
            ReadImage(r, (*images)[i], p, image);
            if (!names.insert(image.Name).second) {
                r.Fail(Child(p, "name"), fmt::format("duplicate image name \"{}\"", image.Name));
            }
            env.Images.push_back(std::move(image));
        }
    }

    if (const json* light = r.Find(j, "lightIntensity")) {
        // Shared by both forms of "lightIntensity", the single number and the timed list, so that
        // they obey the same rule: 0 is accepted, negative values are not.
        auto intensity = [&](const json& v, const std::string& p) {
            const double value = r.Number(v, p);
            if (value < 0.0) {
                r.Fail(p, "cannot be negative");
            }
            return static_cast<float>(value);
        };
        if (light->is_number()) {
            // A single number makes a timeline with that one value, which spares a description
            // with steady light a list.
            env.LightIntensity = Timeline<float>(intensity(*light, "/lightIntensity"));
        } else {
            r.TimedList(*light, "/lightIntensity", [&](const json& e, const std::string& p, double t) {
                r.Object(e, p, {"time", "intensity"});
                env.LightIntensity.Add(t, intensity(r.Require(e, "intensity", p), Child(p, "intensity")));
            });
        }
    }
    if (const json* color = r.Find(j, "lightColor")) {
        const glm::vec4 c = ReadColor(r, *color, "/lightColor");
        // ReadColor also takes four values, so an alpha below 1 is refused here instead of being
        // dropped unnoticed. An alpha of exactly 1 passes and is then left out.
        if (c.a < 1.0f) r.Fail("/lightColor", "is a colour of three values");
        env.LightColor = glm::vec3(c);
    }
    if (const json* direction = r.Find(j, "lightDirection")) {
        const glm::vec3 d = r.Vec<3>(*direction, "/lightDirection");
        // Written as a negated "greater than" so that a length that is not a number fails too; a
        // plain "less than" test would let it through to normalize.
        if (!(glm::length(d) > 1e-6f)) r.Fail("/lightDirection", "needs a direction (it has no length)");
        env.LightDirection = glm::normalize(d);
    }
    if (const json* shadow = r.Find(j, "contactShadow")) {
        env.ContactShadow = r.Bool(*shadow, "/contactShadow");
    }
    if (const json* surroundings = r.Find(j, "surroundings")) {
        ReadSurroundings(r, *surroundings, env);
    }
    return env;
}

// The source names the text both for the JSON parser and for the checks that follow. No file
// location is known here, so relative picture paths stay as they were written.
Environment ParseEnvironmentText(std::string_view text, std::string_view source) {
    return ParseEnvironment(Platform::Json::Parse(text, source), source);
}

Environment LoadEnvironment(const std::filesystem::path& file) {
    Environment env = ParseEnvironment(Platform::Json::ReadFile(file, Platform::Fs::k_EnvironmentCap), file.string());
    // Picture files are named relative to the description.
    for (ImageDesc& image : env.Images) {
        // An empty path also counts as relative, so without the first test an image with no
        // picture would end up with the description's folder as its picture. For envs/room.json,
        // the picture ../img/a.png becomes img/a.png. This works on the text of the path alone:
        // the disk is not consulted, and a missing picture is not noticed here. Absolute paths are
        // left alone.
        if (!image.Picture.empty() && std::filesystem::path(image.Picture).is_relative()) {
            image.Picture = (file.parent_path() / image.Picture).lexically_normal().string();
        }
    }
    return env;
}

} // namespace Platform::Ar
