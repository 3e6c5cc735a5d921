/*
 * Tests the Animator component as the scene and the frame loop drive it. The fixture registers the
 * render components, installs the animator hook in a Runtime and builds one object, Box, from a
 * template; Runtime::Tick then evaluates the animator once per frame. Parameter changes are
 * readable at once but move the state at the next tick, so a test sets, ticks and reads.
 * Disabling, cloning, wrong names and faulty controller data are covered as well.
 */
#include "platform/render/animator.h"

#include "platform/log/log.h"
#include "platform/render/render_module.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/scene.h"

#include <gtest/gtest.h>

namespace Platform {
namespace {

const char* k_Components = R"([{"type": "Animator", "Controller": {
    "Parameters": [{"Name": "Lid", "Type": "Bool"}, {"Name": "Step", "Type": "Int"}],
    "Layers": [{"Name": "Lid",
                "States": [{"Name": "Shut", "Tag": "Waiting"}, {"Name": "Opening"}, {"Name": "Open", "Tag": "Waiting"}],
                "Transitions": [
                  {"From": "Shut", "To": "Opening", "Conditions": [{"Parameter": "Lid", "Mode": "If"}]},
                  {"From": "Opening", "To": "Open", "ExitTime": 0.5}]}]}}])";

class AnimatorTest : public ::testing::Test {
protected:
    AnimatorTest() : m_Runtime(&m_Registry) {
        // Registration must come before Instantiate, which finds the "Animator" type by its name,
        // and the hook must be in place before a Tick can move an animator.
        RenderModule::RegisterComponents(m_Registry);
        RenderModule::Install(m_Runtime);
        Template source;
        source.Source = "box.json";
        source.Root.Name = "Box";
        source.Root.Components = nlohmann::json::parse(k_Components);
        std::vector<LoadError> errors;
        m_Box = &m_Runtime.ActiveScene().Instantiate(source, nullptr, &errors);
        EXPECT_TRUE(errors.empty());
        m_Animator = m_Box->GetComponent<Animator>();
    }

    std::string State() const { return m_Animator->GetCurrentAnimatorStateInfo(0).Name(); }

    // Declared before m_Runtime, which is given its address: the registry is thus built first and
    // destroyed last.
    ComponentRegistry m_Registry;
    Runtime m_Runtime;
    SceneObject* m_Box = nullptr;
    Animator* m_Animator = nullptr;
};

TEST_F(AnimatorTest, TransitionsAreEvaluatedByTheFrame) {
    ASSERT_NE(m_Animator, nullptr);
    EXPECT_EQ(m_Animator->GetLayerIndex("Lid"), 0);
    EXPECT_TRUE(m_Animator->GetCurrentAnimatorStateInfo(0).IsTag("Waiting"));
    m_Animator->SetBool("Lid", true);
    EXPECT_TRUE(m_Animator->GetBool("Lid"));
    EXPECT_EQ(State(), "Shut");
    // The first tick enters Opening with its clock at 0, the second brings it to 0.25 and the
    // third to 0.5, which meets the ExitTime exactly; these values have no rounding error in
    // binary.
    m_Runtime.Tick(0.25f);
    EXPECT_EQ(State(), "Opening");
    m_Runtime.Tick(0.25f);
    EXPECT_EQ(State(), "Opening");
    m_Runtime.Tick(0.25f);
    EXPECT_EQ(State(), "Open");
}

TEST_F(AnimatorTest, ASecondInstallIsRefusedSoAnimatorsStepOncePerFrame) {
    ScopedLogCapture capture;
    RenderModule::Install(m_Runtime);
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{
                                   "E: RenderModule::Install: the animator hook is already installed in this runtime; ignored"});
    m_Animator->SetBool("Lid", true);
    m_Runtime.Tick(0.25f);
    EXPECT_EQ(State(), "Opening") << "one step, not two";
    // The state alone would not show a double step, since another 0.25 s would still leave Opening
    // short of its 0.5 s. The clock at 0 does show it.
    EXPECT_FLOAT_EQ(m_Animator->GetCurrentAnimatorStateInfo(0).Time(), 0.0f);
}

TEST_F(AnimatorTest, ADisabledAnimatorStandsStillAndStartsOverWhenBack) {
    m_Animator->SetBool("Lid", true);
    m_Animator->SetEnabled(false);
    m_Runtime.Tick(0.25f);
    EXPECT_EQ(State(), "Shut") << "not evaluated while disabled";
    m_Animator->SetEnabled(true);
    EXPECT_FALSE(m_Animator->GetBool("Lid")) << "parameters back to their defaults";

    m_Animator->SetBool("Lid", true);
    m_Runtime.Tick(0.25f);
    EXPECT_EQ(State(), "Opening");
    m_Box->SetActive(false);
    m_Box->SetActive(true);
    EXPECT_EQ(State(), "Shut") << "deactivating the object resets it too";

    // With this flag set, state and parameters survive the deactivation, so the same sequence as
    // before ends in Opening with Lid still true.
    m_Animator->SetKeepStateOnDisable(true);
    m_Animator->SetBool("Lid", true);
    m_Runtime.Tick(0.25f);
    m_Box->SetActive(false);
    m_Runtime.Tick(0.25f);
    m_Box->SetActive(true);
    EXPECT_EQ(State(), "Opening");
    EXPECT_TRUE(m_Animator->GetBool("Lid"));
}

TEST_F(AnimatorTest, MissingParametersAndLayersAreLoggedAndChangeNothing) {
    ScopedLogCapture capture;
    m_Animator->SetBool("Step", true);
    m_Animator->SetInteger("Lid", 3);
    EXPECT_FALSE(m_Animator->GetBool("Nope"));
    // GetLayerIndex returns -1 for the unknown name without logging. The one message about a layer
    // comes from asking for the state of layer -1, which gives an empty state.
    EXPECT_FALSE(m_Animator->GetCurrentAnimatorStateInfo(m_Animator->GetLayerIndex("Nope")).IsTag("Waiting"));
    // Step has no Default in the controller, so it starts at 0, and the refused SetBool leaves it
    // there.
    EXPECT_EQ(m_Animator->GetInteger("Step"), 0);
    EXPECT_EQ(capture.Lines(), (std::vector<std::string>{
                                   "E: Animator on \"Box\": no Boolean parameter \"Step\"",
                                   "E: Animator on \"Box\": no integer parameter \"Lid\"",
                                   "E: Animator on \"Box\": no Boolean parameter \"Nope\"",
                                   "E: Animator on \"Box\": no layer with index -1 (1 layers)",
                               }));
}

TEST_F(AnimatorTest, AClonedAnimatorHasTheControllerAndStartsFromItsDefaults) {
    m_Animator->SetBool("Lid", true);
    m_Runtime.Tick(0.25f);
    SceneObject& clone = m_Runtime.ActiveScene().Instantiate(*m_Box);
    Animator* copy = clone.GetComponent<Animator>();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetCurrentAnimatorStateInfo(0).Name(), "Shut");
    EXPECT_FALSE(copy->GetBool("Lid"));
    copy->SetBool("Lid", true);
    // The clone takes its first step from Shut, while the original, which entered Opening a tick
    // earlier, gets to 0.25 s of the 0.5 s it needs.
    m_Runtime.Tick(0.25f);
    EXPECT_EQ(copy->GetCurrentAnimatorStateInfo(0).Name(), "Opening");
    EXPECT_EQ(State(), "Opening") << "the original runs on by itself";
}

// A bare Scene is enough here, since controller faults come up while the component's fields are
// read and need no frame.
TEST(AnimatorFields, ControllerProblemsAreLoadErrorsAtTheNode) {
    ComponentRegistry registry;
    RenderModule::RegisterComponents(registry);
    Scene scene("", &registry);
    Template source;
    source.Source = "door.json";
    source.Root.Name = "Door";
    source.Root.Components = nlohmann::json::parse(R"([{"type": "Animator", "Controller": {
        "Parameters": [{"Name": "Open", "Type": "Float"}],
        "Layers": [{"Name": "Base", "States": [{"Name": "Idle"}],
                    "Transitions": [{"From": "Idle", "To": "Gone"}]}]}}])");
    std::vector<LoadError> errors;
    SceneObject& door = scene.Instantiate(source, nullptr, &errors);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(
        errors[0].ToString(),
        "door.json: node \"Door\": field \"Controller\": animator parameter 0 \"Open\": unknown type \"Float\" (Bool or Int)");
    EXPECT_NE(errors[1].Message.find("unknown state \"Gone\""), std::string::npos);
    EXPECT_EQ(door.GetComponent<Animator>()->LayerCount(), 1) << "the sound part is kept";
}

} // namespace
} // namespace Platform
