/*
 * Moves a solid ball in and out of a trigger box and checks which objects are told of an entry.
 * Overlaps are looked at when the runtime ticks, so each step changes the scene, runs a frame and
 * then reads the shared event list. An entry is a pair that overlaps now and did not in the frame
 * before; it gives one event for each side. The later tests cover pairs that do not count, scaled
 * volumes and handlers that destroy objects.
 */
#include "platform/input/input_module.h"

#include "platform/input/box_collider.h"
#include "platform/input/sphere_collider.h"
#include "platform/scene/scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Platform {
namespace {

using Events = std::vector<std::string>;

// Writes "Volume <- Ball" when Volume is told that Ball came in, so each line names the receiver
// first.
class EntryRecorder : public Component {
public:
    explicit EntryRecorder(Events& log) : m_Log(&log) {}
    void OnTriggerEnter(Collider& other) override { m_Log->push_back(GameObject().Name() + " <- " + other.GameObject().Name()); }

private:
    Events* m_Log;
};

class TriggerTest : public ::testing::Test {
protected:
    // Both objects start at the origin and so overlap, but no frame runs here. A test can still
    // place the ball before the first check.
    void SetUp() override {
        InputModule::Install(m_Runtime);
        m_Volume = &Scene().CreateObject("Volume");
        m_Volume->AddComponent<BoxCollider>().SetIsTrigger(true);
        m_Volume->GetComponent<BoxCollider>()->SetSize({2, 2, 2});
        m_Volume->AddComponent<EntryRecorder>(m_Events);
        m_Ball = &Scene().CreateObject("Ball");
        m_Ball->AddComponent<SphereCollider>().SetRadius(0.5f);
        m_Ball->AddComponent<EntryRecorder>(m_Events);
    }

    Platform::Scene& Scene() { return m_Runtime.ActiveScene(); }
    // Moving alone reports nothing; the Tick after it compares the new overlaps with the previous
    // ones.
    void BallAt(float x) {
        m_Ball->GetTransform().SetPosition({x, 0, 0});
        m_Runtime.Tick(0.02f);
    }

    Runtime m_Runtime;
    SceneObject* m_Volume = nullptr;
    SceneObject* m_Ball = nullptr;
    Events m_Events;
};

// The order is part of the expectation: the volume hears of the entry before the ball.
const Events k_OneEntry = {"Volume <- Ball", "Ball <- Volume"};

TEST_F(TriggerTest, AnEntryIsReportedOnceToBothSidesAndAgainAfterLeaving) {
    BallAt(5.0f);
    EXPECT_TRUE(m_Events.empty());
    BallAt(1.4f); // touching the face at x = 1 with its radius of 0.5
    EXPECT_EQ(m_Events, k_OneEntry);
    BallAt(0.0f);
    BallAt(-0.5f);
    EXPECT_EQ(m_Events, k_OneEntry) << "staying inside is not a new entry";
    BallAt(-3.0f);
    // The ball reaches x = -0.7, past the face at -1. The frame at -3 was needed in between, so
    // that the pair was seen apart.
    BallAt(-1.2f);
    EXPECT_EQ(m_Events.size(), 4u) << "leaving and coming back is a new entry";
}

TEST_F(TriggerTest, ASpawnedOverlapCountsAndDisablingEndsTheEntry) {
    m_Ball->GetTransform().SetPosition({0, 0, 0});
    m_Runtime.Tick(0.02f);
    EXPECT_EQ(m_Events, k_OneEntry) << "an object made inside the volume enters it";

    m_Ball->GetComponent<SphereCollider>()->SetEnabled(false);
    // This frame sees the pair without the collider and ends the entry. Switching it off and on
    // again between two frames would leave nothing to notice.
    m_Runtime.Tick(0.02f);
    m_Ball->GetComponent<SphereCollider>()->SetEnabled(true);
    m_Runtime.Tick(0.02f);
    EXPECT_EQ(m_Events.size(), 4u);

    m_Ball->SetActive(false);
    m_Runtime.Tick(0.02f);
    m_Ball->SetActive(true);
    m_Runtime.Tick(0.02f);
    EXPECT_EQ(m_Events.size(), 6u);
}

TEST_F(TriggerTest, TwoSolidCollidersOrCollidersOfOneObjectAreNoTrigger) {
    // The ball is solid too, so the pair overlaps with no trigger in it.
    m_Volume->GetComponent<BoxCollider>()->SetIsTrigger(false);
    BallAt(0.0f);
    EXPECT_TRUE(m_Events.empty());

    SceneObject& both = Scene().CreateObject("Both");
    // Far above the other two, so its own box and sphere are the only overlap it could report.
    both.GetTransform().SetPosition({0, 10, 0});
    both.AddComponent<BoxCollider>().SetIsTrigger(true);
    both.AddComponent<SphereCollider>();
    both.AddComponent<EntryRecorder>(m_Events);
    m_Runtime.Tick(0.02f);
    EXPECT_TRUE(m_Events.empty());
}

TEST_F(TriggerTest, ScaledAndTurnedVolumesUseTheirWorldShape) {
    // A thin slab along x, turned 90 degrees about y: it then runs along z.
    m_Volume->GetTransform().SetLocalScale({5, 0.1f, 0.1f});
    m_Volume->GetTransform().SetEulerAngles({0, 90, 0});
    // The volume is 10 long and 0.2 thick. Once turned, it reaches only 0.1 along x, far short of
    // the ball at 4, but 5 along z, where the ball is put next.
    m_Ball->GetTransform().SetPosition({4, 0, 0});
    m_Runtime.Tick(0.02f);
    EXPECT_TRUE(m_Events.empty()) << "not along x any more";
    m_Ball->GetTransform().SetPosition({0, 0, 4});
    m_Runtime.Tick(0.02f);
    EXPECT_EQ(m_Events, k_OneEntry);
}

class Destroyer : public Component {
public:
    // Destroys the object at once, so other must not be used after this call, either here or by
    // the code that delivers the event.
    void OnTriggerEnter(Collider& other) override { GetScene().DestroyImmediate(other.GameObject()); }
};

TEST_F(TriggerTest, AHandlerThatDestroysTheOtherSideEndsTheDelivery) {
    // Added after the recorder from SetUp, so the entry is written down before the ball goes.
    m_Volume->AddComponent<Destroyer>();
    SceneObject& second = Scene().CreateObject("Second");
    second.AddComponent<SphereCollider>();
    second.AddComponent<EntryRecorder>(m_Events);
    // Second was never moved and sits at the origin too, so one frame finds both entries. m_Ball
    // dangles afterwards.
    BallAt(0.0f);
    // The volume's recorder runs before the destroyer; each ball is destroyed by the volume's
    // handler before it could hear of its own entry.
    EXPECT_EQ(m_Events, (Events{"Volume <- Ball", "Volume <- Second"}));
    m_Runtime.Tick(0.02f);
    EXPECT_EQ(m_Events.size(), 2u);
}

} // namespace
} // namespace Platform
