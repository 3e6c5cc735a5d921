/*
 * Checks how the JSON text of an AR environment becomes data, reading its timelines back at times
 * before, on and after their keys. Bad input has to end in an EnvironmentError holding the file
 * name, the path of the offending field and a message, which what() joins in that order. A table
 * of faulty descriptions covers the field checks, and separate tests cover unreadable files,
 * broken JSON and the escaping of bytes taken from the input.
 */
#include "platform/ar/environment.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using Platform::Ar::EnvironmentError;
using Platform::Ar::ParseEnvironmentText;

// A single camera key with a place and a direction is enough for a valid description; the other
// parts are optional.
const char* k_Minimal = R"({"camera": [{"time": 0, "position": [0, 1, 0], "lookAt": [0, 0, 1]}]})";

// Reads the room from the source tree. Planes and shapes are checked by lower bounds, so the room
// can gain more of them, but the floor has to stay the first plane and the poster the sole image.
TEST(ArEnvironment, DefaultRoomReadsAndHasWhatTheTrackersNeed) {
    const auto env = Platform::Ar::LoadEnvironment(ORVANTO_SOURCE_DIR "/resources/ar/room.environment.json");
    ASSERT_GE(env.Planes.size(), 3u);
    EXPECT_EQ(env.Planes[0].Id, "floor");
    ASSERT_EQ(env.Images.size(), 1u);
    EXPECT_EQ(env.Images[0].Name, "the poster");
    // What the camera sees: the poster's picture beside the description, and the room's shapes.
    EXPECT_EQ(env.Images[0].Picture, ORVANTO_SOURCE_DIR "/resources/ar/poster.ppm");
    // Surroundings may be absent, so this is asserted before it is dereferenced.
    ASSERT_TRUE(env.Surroundings);
    EXPECT_GE(env.Surroundings->Shapes.size(), 3u);
    EXPECT_EQ(env.Surroundings->Shapes[0].Kind, Platform::Ar::ShapeKind::Quad);
    // Starts initialising, tracks after a moment.
    EXPECT_EQ(env.ArCoreStatus.At(0.0), 1);
    EXPECT_EQ(env.ArCoreStatus.At(10.0), 100);
    // For ARKit 0 is not available and 2 is normal, matching the ARCore codes 1 and 100 checked at
    // the same times.
    EXPECT_EQ(env.ArKitTrackingState.At(0.0), 0);
    EXPECT_EQ(env.ArKitTrackingState.At(10.0), 2);
}

TEST(ArEnvironment, TimelinesHoldEachValueUntilTheNext) {
    // Names and numeric codes can be mixed in one list: initializing reads as 1, while 100 and 250
    // are taken as they stand.
    const auto env = ParseEnvironmentText(R"({
        "camera": [{"time": 0, "position": [0, 1, 0], "rotation": [0, 0, 0], "fieldOfView": 50},
                   {"time": 2, "position": [0, 1, 2], "lookAt": [0, 0, 5]}],
        "session": {"arcoreStatus": [{"time": 0, "status": "initializing"}, {"time": 1.5, "status": 100},
                                     {"time": 4, "status": 250}],
                    "arkitTrackingState": [{"time": 1, "state": "limited"}]},
        "planes": [{"id": "p", "type": "vertical", "pose": {"position": [0, 0, 0]},
                    "polygon": [[-1, -2], [3, -2], [3, 2]], "appear": 1,
                    "tracking": [{"time": 1, "state": "tracking"}, {"time": 5, "state": "paused"}]}],
        "images": [{"name": "img", "pose": {"position": [0, 0, 0]}, "size": [1, 0.5], "added": 2,
                    "tracking": [{"time": 3, "state": "tracking", "method": "lastKnownPose"},
                                 {"time": 4, "state": "paused"}]}],
        "lightIntensity": [{"time": 0, "intensity": 0.5}, {"time": 2, "intensity": 1.5}]
    })",
                                          "t.json");
    // A key counts from its own time on, so 1.49 still gives the value set at 0 and 1.5 gives the
    // new one. After the last key, at 4, its value stays.
    EXPECT_EQ(env.ArCoreStatus.At(1.49), 1);
    EXPECT_EQ(env.ArCoreStatus.At(1.5), 100);
    EXPECT_EQ(env.ArCoreStatus.At(9.0), 250);
    // The first key is at 1 s; before it the state is 0, not available.
    EXPECT_EQ(env.ArKitTrackingState.At(0.5), 0);
    EXPECT_EQ(env.ArKitTrackingState.At(1.0), 1);
    EXPECT_FLOAT_EQ(env.Camera[1].FieldOfView, 50.0f); // inherited from the previous key
    // Default extent: the polygon's bounds about the centre.
    EXPECT_FLOAT_EQ(env.Planes[0].Extent.x, 6.0f);
    // The polygon runs from x -1 to 3 and is 4 wide, but the extent reaches equally far to both
    // sides of the pose: 2 * 3 = 6. In y both sides reach 2, which gives 4.
    EXPECT_FLOAT_EQ(env.Planes[0].Extent.y, 4.0f);
    EXPECT_EQ(env.Planes[0].Tracking.At(6.0), Platform::Ar::TrackState::Paused);
    const auto& img = env.Images[0];
    // The first tracking key is at 3 s, so 2.5 shows the default, full tracking. The paused key at
    // 4 names no method and gets not tracking.
    EXPECT_EQ(img.Tracking.At(2.5).Method, Platform::Ar::ImageMethod::FullTracking);
    EXPECT_EQ(img.Tracking.At(3.5).Method, Platform::Ar::ImageMethod::LastKnownPose);
    EXPECT_EQ(img.Tracking.At(4.5).Method, Platform::Ar::ImageMethod::NotTracking);
    // Presence is separate from tracking: the image is added at 2 s, so it is absent at 1.9.
    EXPECT_FALSE(img.PresentAt(1.9));
    EXPECT_FLOAT_EQ(env.LightIntensity.At(3.0), 1.5f);
}

// When a description scripts the session for one framework, the states of the other are derived
// from it. From ARCore to ARKit, initializing gives 0, tracking 2, notTracking 1 and code 202
// gives 0. Each key is sampled halfway to the next.
TEST(ArEnvironment, OneSessionTimelineGivesTheOther) {
    const auto onlyArCore = ParseEnvironmentText(R"({"camera": [{"time": 0, "position": [0,0,0], "rotation": [0,0,0]}],
        "session": {"arcoreStatus": [{"time": 0, "status": "initializing"}, {"time": 1, "status": "tracking"},
                                     {"time": 2, "status": "notTracking"}, {"time": 3, "status": 202}]}})",
                                                 "a.json");
    EXPECT_EQ(onlyArCore.ArKitTrackingState.At(0.5), 0);
    EXPECT_EQ(onlyArCore.ArKitTrackingState.At(1.5), 2);
    EXPECT_EQ(onlyArCore.ArKitTrackingState.At(2.5), 1);
    EXPECT_EQ(onlyArCore.ArKitTrackingState.At(3.5), 0);
    const auto onlyArKit = ParseEnvironmentText(R"({"camera": [{"time": 0, "position": [0,0,0], "rotation": [0,0,0]}],
        "session": {"arkitTrackingState": [{"time": 0, "state": "notAvailable"}, {"time": 1, "state": "limited"}]}})",
                                                "b.json");
    // This direction loses detail: limited becomes 100, tracking, which the opposite direction
    // would turn into 2, normal.
    EXPECT_EQ(onlyArKit.ArCoreStatus.At(0.5), 1);
    EXPECT_EQ(onlyArKit.ArCoreStatus.At(1.5), 100);
    // Without a session part both frameworks track from second 0.
    const auto neither = ParseEnvironmentText(k_Minimal, "c.json");
    EXPECT_EQ(neither.ArCoreStatus.At(0.0), 100);
    EXPECT_EQ(neither.ArKitTrackingState.At(0.0), 2);
}

// Field is the path the error must report, with list positions counted from 0. Name becomes part
// of the test name, where GoogleTest accepts letters, digits and underscores.
struct BadCase {
    const char* Name;
    std::string Json;
    const char* Field;
    const char* Message;
};

class ArEnvironmentErrors : public testing::TestWithParam<BadCase> {};

// The whole message is compared, so NoCamera has to read "room.environment.json: /camera:
// missing". Rewording a message in the parser means changing its case here.
TEST_P(ArEnvironmentErrors, NameTheFileAndTheField) {
    const BadCase& c = GetParam();
    try {
        ParseEnvironmentText(c.Json, "room.environment.json");
        // Reached when the faulty text is accepted; FAIL records that and returns from the test.
        FAIL() << "no error";
    } catch (const EnvironmentError& e) {
        EXPECT_EQ(e.File(), "room.environment.json");
        EXPECT_EQ(e.Pointer(), c.Field);
        EXPECT_EQ(std::string(e.what()), std::string("room.environment.json: ") + c.Field + ": " + c.Message);
    }
}

// Puts plane text into an otherwise valid description, so that an error can come from the plane
// alone. The text goes in as it stands, so two planes joined by a comma become two list entries.
std::string WithPlane(const std::string& plane) {
    return std::string(R"({"camera": [{"time": 0, "position": [0, 1, 0], "lookAt": [0, 0, 1]}], "planes": [)") + plane + "]}";
}
// Valid on its own; used twice, the fault is the repeated id, reported at the second entry as
// /planes/1/id.
const std::string k_Plane =
    R"({"id": "floor", "type": "horizontalUpward", "pose": {"position": [0, 0, 0]}, "polygon": [[0, 0], [1, 0], [0, 1]]})";

// A missing field is reported at the path it would have, a wrong value at its innermost position:
// /planes/0/polygon/2/1 is the second coordinate of the third point. Several cases sit right on a
// limit, such as a field of view of 180, a size of 0 and three points on one line. Code 100 is a
// valid ARCore status but no ARKit state, so codes are checked per framework. Keep a new case to a
// single fault, since one error is reported per text.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArEnvironmentErrors,
    testing::Values(
        BadCase{"NoCamera", "{}", "/camera", "missing"},
        BadCase{"UnknownTopField", R"({"camera": [{"time": 0, "position": [0,0,0], "rotation": [0,0,0]}], "plane": []})",
                "/plane", "unknown field"},
        BadCase{"CameraWithoutOrientation", R"({"camera": [{"time": 0, "position": [0,0,0]}]})", "/camera/0/lookAt",
                "missing (give \"lookAt\" or \"rotation\")"},
        BadCase{
            "CameraTimesBackwards",
            R"({"camera": [{"time": 2, "position": [0,0,0], "rotation": [0,0,0]}, {"time": 1, "position": [0,0,0], "rotation": [0,0,0]}]})",
            "/camera/1/time", "times must be in ascending order"},
        BadCase{"BadFieldOfView", R"({"camera": [{"time": 0, "position": [0,0,0], "rotation": [0,0,0], "fieldOfView": 180}]})",
                "/camera/0/fieldOfView", "must be between 0 and 180 degrees"},
        BadCase{
            "UnknownStatus",
            R"({"camera": [{"time": 0, "position": [0,0,0], "rotation": [0,0,0]}], "session": {"arcoreStatus": [{"time": 0, "status": "tracked"}]}})",
            "/session/arcoreStatus/0/status", "unknown status \"tracked\""},
        BadCase{
            "UnknownStatusCode",
            R"({"camera": [{"time": 0, "position": [0,0,0], "rotation": [0,0,0]}], "session": {"arkitTrackingState": [{"time": 0, "state": 100}]}})",
            "/session/arkitTrackingState/0/state", "unknown status code 100"},
        BadCase{
            "PolygonPointNotAPair",
            WithPlane(R"({"id": "floor", "type": "vertical", "pose": {"position": [0,0,0]}, "polygon": [[0,0],[1,0],[0,"x"]]})"),
            "/planes/0/polygon/2/1", "expected a number"},
        BadCase{"PolygonTooShort",
                WithPlane(R"({"id": "floor", "type": "vertical", "pose": {"position": [0,0,0]}, "polygon": [[0,0],[1,0]]})"),
                "/planes/0/polygon", "needs at least 3 points"},
        BadCase{
            "PolygonWithoutArea",
            WithPlane(R"({"id": "floor", "type": "vertical", "pose": {"position": [0,0,0]}, "polygon": [[0,0],[1,0],[2,0]]})"),
            "/planes/0/polygon", "the polygon has no area"},
        BadCase{"PlaneType",
                WithPlane(R"({"id": "floor", "type": "up", "pose": {"position": [0,0,0]}, "polygon": [[0,0],[1,0],[0,1]]})"),
                "/planes/0/type", "expected one of \"horizontalUpward\", \"horizontalDownward\", \"vertical\""},
        BadCase{"DuplicatePlaneId", WithPlane(k_Plane + "," + k_Plane), "/planes/1/id", "duplicate plane id \"floor\""},
        BadCase{
            "PoseMissingPosition",
            WithPlane(R"({"id": "floor", "type": "vertical", "pose": {"rotation": [0,0,0]}, "polygon": [[0,0],[1,0],[0,1]]})"),
            "/planes/0/pose/position", "missing"},
        BadCase{
            "NegativeAppear",
            WithPlane(
                R"({"id": "f", "type": "vertical", "pose": {"position": [0,0,0]}, "polygon": [[0,0],[1,0],[0,1]], "appear": -1})"),
            "/planes/0/appear", "a time cannot be negative"},
        BadCase{
            "ZeroNormal",
            R"({"camera": [{"time": 0, "position": [0,0,0], "rotation": [0,0,0]}], "featurePoints": [{"position": [0,0,0], "normal": [0,0,0]}]})",
            "/featurePoints/0/normal", "a normal cannot be zero"},
        BadCase{
            "ImageRemovedBeforeAdded",
            R"({"camera": [{"time": 0, "position": [0,0,0], "rotation": [0,0,0]}], "images": [{"name": "a", "pose": {"position": [0,0,0]}, "size": [1,1], "added": 3, "removed": 2}]})",
            "/images/0/removed", "an image cannot be removed before it is added"},
        BadCase{
            "ImageMethod",
            R"({"camera": [{"time": 0, "position": [0,0,0], "rotation": [0,0,0]}], "images": [{"name": "a", "pose": {"position": [0,0,0]}, "size": [1,1], "tracking": [{"time": 0, "state": "tracking", "method": "full"}]}]})",
            "/images/0/tracking/0/method", "expected one of \"notTracking\", \"fullTracking\", \"lastKnownPose\""},
        BadCase{
            "ShapeKind",
            R"({"camera": [{"time": 0, "position": [0,0,0], "rotation": [0,0,0]}], "surroundings": {"shapes": [{"shape": "ball", "pose": {"position": [0,0,0]}, "size": [1,1,1]}]}})",
            "/surroundings/shapes/0/shape", "expected one of \"box\", \"quad\""},
        BadCase{
            "QuadSizeIsAPair",
            R"({"camera": [{"time": 0, "position": [0,0,0], "rotation": [0,0,0]}], "surroundings": {"shapes": [{"shape": "quad", "pose": {"position": [0,0,0]}, "size": [1,1,1]}]}})",
            "/surroundings/shapes/0/size", "expected a list of 2 numbers"},
        BadCase{
            "ShapeSizeNotPositive",
            R"({"camera": [{"time": 0, "position": [0,0,0], "rotation": [0,0,0]}], "surroundings": {"shapes": [{"shape": "box", "pose": {"position": [0,0,0]}, "size": [1,0,1]}]}})",
            "/surroundings/shapes/0/size", "sizes must be positive"},
        BadCase{
            "ColourOutOfRange",
            R"({"camera": [{"time": 0, "position": [0,0,0], "rotation": [0,0,0]}], "surroundings": {"background": [0.5, 1.5, 0]}})",
            "/surroundings/background/1", "colour values go from 0 to 1"},
        BadCase{
            "EmptyPicture",
            R"({"camera": [{"time": 0, "position": [0,0,0], "rotation": [0,0,0]}], "images": [{"name": "a", "pose": {"position": [0,0,0]}, "size": [1,1], "picture": ""}]})",
            "/images/0/picture", "expected a non-empty text"},
        BadCase{"RootNotObject", "[]", "/", "expected an object"}),
    [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.Name); });

TEST(ArEnvironment, BrokenJsonAndMissingFileNameTheFile) {
    try {
        ParseEnvironmentText("{\"camera\": [", "broken.json");
        FAIL();
    } catch (const EnvironmentError& e) {
        EXPECT_EQ(e.File(), "broken.json");
        // Text that cannot be parsed has no field to point to, so the pointer stays empty.
        EXPECT_EQ(e.Pointer(), "");
        EXPECT_NE(std::string(e.what()).find("broken.json: not valid JSON"), std::string::npos) << e.what();
    }
    // EXPECT_THROW looks at the type alone, so the inner handler checks the message and then
    // rethrows the exception for it.
    EXPECT_THROW(
        {
            try {
                Platform::Ar::LoadEnvironment("/nonexistent/dir/x.environment.json");
            } catch (const EnvironmentError& e) {
                EXPECT_STREQ(e.what(), "/nonexistent/dir/x.environment.json: cannot be read (no such file)");
                throw;
            }
        },
        EnvironmentError);
    EXPECT_NO_THROW(ParseEnvironmentText(k_Minimal, "m.json"));
}

TEST(ArEnvironment, MessagesEscapeTheFilesBytes) {
    // A terminal escape in an unknown key, one with a newline, and broken JSON with a
    // byte that is not UTF-8: the message shows them escaped and carries no raw control byte.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"\u001b[2J": 1})", R"(/\x1B[2J: unknown field)"},
        {R"({"a\nb": 1})", R"(/a\nb)"},
        {"{\"camera\": \"\xff\x1b", R"(\xFF)"},
    };
    for (const auto& [text, expected] : cases) {
        try {
            ParseEnvironmentText(text, "e.json");
            // Unlike FAIL this does not return, so the remaining texts are still tried.
            ADD_FAILURE() << "accepted " << text;
        } catch (const EnvironmentError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(expected), std::string::npos) << message;
            // Where char is signed, bytes from 0x80 up would be negative and fail the comparison;
            // the cast limits the check to control characters below 0x20.
            for (char c : message) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << message;
        }
    }
}

// The largest double is about 1.8e308. nlohmann::json reports such a number as out_of_range, not
// as parse_error, so handling parse errors alone would let a different exception type reach the
// caller.
TEST(ArEnvironment, ANumberTooLargeForADoubleIsRefusedAsNotValidJson) {
    EXPECT_THROW(ParseEnvironmentText(R"({"camera": [{"time": 1e999, "position": [0, 0, 0]}]})", "big.json"), EnvironmentError);
}

} // namespace
