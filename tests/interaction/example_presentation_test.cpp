// The packaged example presentation, as a viewer gets it: the .glb that the build placed in the
// streaming-assets folder, imported through the content importer's "file://" request, cloned in
// front of a camera and used by pointer presses on its colliders.

#include "content/base_asset_bundle_importer.h"
#include "interaction/layers/layer.h"
#include "interaction/xr_event_thrower_sequence.h"
#include "platform/async/run_until_complete.h"
#include "platform/input/camera.h"
#include "platform/input/input.h"
#include "platform/input/physics.h"
#include "platform/input/sphere_collider.h"
#include "platform/render/animator.h"
#include "platform/render/mesh_renderer.h"
#include "tests/interaction/interaction_fixture.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace {

using Orvanto::Testing::InteractionTest;
using ::testing::ElementsAre;

// Made by the build rather than checked in with the test, so SetUp checks that it exists before
// importing it.
const std::string k_Package = std::string(ORVANTO_BINARY_DIR) + "/streaming-assets/windows/orvantoexample";

// Imports the package anew for each test and clones it into the fixture's scene with a camera in
// front. Tests act through Tap and read the outcome through Shown and TourCard, so they cover
// colliders and pointer handling as well as the components.
class ExamplePresentation : public InteractionTest {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so m_Root is never used while
        // null.
        ASSERT_TRUE(std::filesystem::exists(k_Package)) << k_Package << " is built by the orvanto_example_packages target";
        BaseAssetBundleImporter importer;
        m_Template = Platform::RunUntilComplete(importer.ImportAssetBundleAsync(k_Package, "orvantoexample"));
        ASSERT_NE(m_Template, nullptr);
        std::vector<Platform::LoadError> errors;
        m_Root = &GetScene().Instantiate(*m_Template, nullptr, &errors);
        // An error in one component does not stop the clone, so each one is reported as a failure
        // of its own.
        for (const auto& e : errors) ADD_FAILURE() << e.ToString();

        auto& camera = GetScene().CreateObject("ARCamera");
        // Camera::Main(), which Tap uses, finds the camera by this tag.
        camera.SetTag("MainCamera");
        camera.AddComponent<Platform::Camera>();
        // The AR camera carries a small collider, so that walking into a trigger volume counts.
        camera.AddComponent<Platform::SphereCollider>().SetRadius(0.1f);
        camera.GetTransform().SetPosition({0.0f, 1.1f, 2.4f});
        camera.GetTransform().LookAt({-0.1f, 0.8f, 0.0f});
        Platform::Input::Reset();
        Frame(); // the presentation's first frame: layers and buttons start
    }

    // Takes a path relative to the presentation's root. It throws on a wrong path, because it
    // returns a reference and has nothing to return for a missing object.
    Platform::SceneObject& Part(const std::string& path) {
        Platform::SceneObject* o = m_Root->FindChild(path);
        if (!o) throw std::runtime_error("no " + path + " in the presentation");
        return *o;
    }
    // Also false when only a parent is off, as for "Callouts/Sound" while "Callouts" is hidden.
    bool Shown(const std::string& path) { return Part(path).ActiveInHierarchy(); }

    // A tap on the screen where the object appears: press and release there in one frame. The
    // pointer ray must reach that object's collider first, as a user's finger would.
    void Tap(const std::string& path) {
        Platform::Camera* camera = Platform::Camera::Main();
        ASSERT_NE(camera, nullptr);
        // Worked out anew for each tap, since the camera or the object may have moved since the
        // last one.
        const glm::vec3 screen = camera->WorldToScreenPoint(Part(path).GetTransform().Position());
        auto hit = Platform::Physics::Raycast(camera->ScreenPointToRay(glm::vec2(screen)));
        // The assertions here end only Tap, not the calling test; the test is still marked as
        // failed.
        ASSERT_TRUE(hit.has_value()) << "nothing under " << path;
        // Without this check, an object standing in front would take the press and the test would
        // fail later for an unclear reason.
        ASSERT_EQ(&hit->Target->GameObject(), &Part(path))
            << "the tap on " << path << " reaches " << hit->Target->GameObject().Path();
        Platform::Input::ClickAt(glm::vec2(screen));
        Frame();
    }

    // Joins the names of the visible cards, so two at once would read "Intro+Sound" and none would
    // be empty. Comparing with a single name therefore also proves that the other two are hidden.
    std::string TourCard() {
        std::string shown;
        for (const char* card : {"Intro", "Sound", "Battery"}) {
            if (Shown(std::string("Tour/Cards/") + card)) shown += (shown.empty() ? "" : "+") + std::string(card);
        }
        return shown;
    }

    std::shared_ptr<const Platform::Template> m_Template;
    // Points into the scene, which owns the clone.
    Platform::SceneObject* m_Root = nullptr;
};

TEST_F(ExamplePresentation, StartsWithLayersOffAndTheFirstTourCard) {
    EXPECT_FALSE(Shown("Callouts"));
    EXPECT_FALSE(Shown("Dimensions/Width"));
    EXPECT_FALSE(Shown("Dimensions/Height"));
    EXPECT_FALSE(Shown("Product/PortsCallout"));
    EXPECT_EQ(TourCard(), "Intro");
    // The example must load and start without a single log line.
    EXPECT_TRUE(m_Log.Lines().empty()) << ::testing::PrintToString(m_Log.Lines());
}

TEST_F(ExamplePresentation, LayerButtonTogglesTheFeatureCallouts) {
    Tap("ControlPanel/FeaturesButton");
    EXPECT_TRUE(Shown("Callouts/Sound"));
    EXPECT_TRUE(Shown("Callouts/Battery"));
    Tap("ControlPanel/FeaturesButton");
    EXPECT_FALSE(Shown("Callouts"));
    // Both taps throw the same event with bool=0, so the switching between shown and hidden
    // happens on the receiving side, not in the button.
    EXPECT_THAT(m_Bus.events, ElementsAre("ShowLayer layer=1 bool=0 from=-", "ShowLayer layer=1 bool=0 from=-"));
}

TEST_F(ExamplePresentation, GroupButtonDrivesBothDimensionLayersTogether) {
    Tap("ControlPanel/DimensionsButton");
    EXPECT_TRUE(Shown("Dimensions/Width"));
    EXPECT_TRUE(Shown("Dimensions/Height"));
    Tap("ControlPanel/DimensionsButton");
    EXPECT_FALSE(Shown("Dimensions/Width"));
    EXPECT_FALSE(Shown("Dimensions/Height"));
    // The group button must reach the two dimension layers without opening the callouts.
    EXPECT_FALSE(Shown("Callouts")) << "layer 1 is not touched";
}

TEST_F(ExamplePresentation, TourStepsForwardAndBackWithWrapAround) {
    std::vector<std::string> cards;
    // Starting from Intro, the third Next wraps from Battery to Intro, and the first Previous
    // wraps back to Battery.
    for (const char* arrow : {"Tour/Next", "Tour/Next", "Tour/Next", "Tour/Previous", "Tour/Previous"}) {
        Tap(arrow);
        cards.push_back(TourCard());
    }
    EXPECT_THAT(cards, ElementsAre("Sound", "Battery", "Intro", "Battery", "Sound"));
}

TEST_F(ExamplePresentation, TappingTheProductSpinsItOnlyFromAWaitingState) {
    auto& animator = *Part("Product").GetComponent<Platform::Animator>();
    Tap("Product");
    EXPECT_TRUE(animator.GetBool("Spin"));
    // One frame after the first tap the animator has left its waiting state, so "Spin" must keep
    // its value instead of toggling back.
    Tap("Product"); // spinning up: not a waiting state, the tap is ignored
    EXPECT_TRUE(animator.GetBool("Spin"));
    // The spin-up needs time to finish. The state is checked by name afterwards, so a longer
    // spin-up fails there and not at the next tap.
    for (int i = 0; i < 40; ++i) Frame(); // settles in "Spinning"
    EXPECT_TRUE(animator.GetCurrentAnimatorStateInfo(0).IsName("Spinning"));
    Tap("Product");
    EXPECT_FALSE(animator.GetBool("Spin"));
}

TEST_F(ExamplePresentation, SwatchesSwapTheProductFinish) {
    auto& renderer = *Part("Product").GetComponent<Platform::MeshRenderer>();
    ASSERT_EQ(renderer.MaterialCount(), 1u);
    Tap("Swatches/Copper");
    EXPECT_EQ(renderer.SharedMaterial()->Name, "ProductCopper");
    // The swatch shows the same finish that it puts on the product.
    EXPECT_EQ(Part("Swatches/Copper").GetComponent<Platform::MeshRenderer>()->SharedMaterial()->Name, "ProductCopper");
    Tap("Swatches/Blue");
    EXPECT_EQ(renderer.SharedMaterial()->Name, "ProductBlue");
}

TEST_F(ExamplePresentation, WalkingToTheSideShowsThePortsAndATapDismissesThem) {
    auto& camera = *GetScene().Find("ARCamera");
    // Moves the camera, with its small collider, into the trigger volume; the next frame notices
    // the overlap and throws the event.
    camera.GetTransform().SetPosition({1.3f, 1.1f, 0.1f});
    Frame();
    EXPECT_THAT(m_Bus.events, ElementsAre("SideView layer=0 bool=0 from=SideViewSpot"));
    ASSERT_TRUE(Shown("Product/PortsCallout"));
    // From here the camera has to face the callout, because Tap presses at the point where the
    // object appears on screen.
    camera.GetTransform().LookAt(Part("Product/PortsCallout").GetTransform().Position());
    Tap("Product/PortsCallout");
    EXPECT_FALSE(Shown("Product/PortsCallout"));
}

} // namespace
