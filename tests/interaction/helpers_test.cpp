/*
 * Checks the small helper components that presentations wire into callback lists: changing
 * animator parameters, reading named arguments, swapping materials, toggling objects, and loading
 * scenes or quitting. The animator tests load one model whose state machine is either waiting or
 * busy, and compare parameters before and after a guarded call. The other tests build their
 * objects directly in code. Several run an operation both by a direct call and by its name through
 * a callback list, so the published names are covered as well. In the scene tests a load destroys
 * the objects of the old scene, so references taken before it must not be used afterwards.
 */
#include "interaction/helpers/xr_animator_helper.h"

#include "interaction/actions/do_action.h"
#include "interaction/helpers/xr_event_args_behavior.h"
#include "interaction/helpers/xr_material_helper.h"
#include "interaction/helpers/xr_object_helper.h"
#include "interaction/helpers/xr_special_functions_helper.h"
#include "interaction/xr_event_handler.h"
#include "platform/app/application.h"
#include "platform/render/material_library.h"
#include "platform/ui/button.h"
#include "tests/interaction/interaction_fixture.h"

#include <gmock/gmock.h>

namespace Orvanto::XR::EventSystem {
namespace {

using Orvanto::Testing::InteractionTest;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// A "Door" layer that waits in "Idle" (tagged "Waiting") and goes to "Busy" while Step is 1; the
// Boolean parameters "Door" and "Lid" drive nothing, so only the guard decides.
const nlohmann::json k_Controller = {
    {"Parameters",
     {{{"Name", "Door"}, {"Type", "Bool"}}, {{"Name", "Lid"}, {"Type", "Bool"}}, {{"Name", "Step"}, {"Type", "Int"}}}},
    {"Layers",
     {{{"Name", "Door"},
       {"States", {{{"Name", "Idle"}, {"Tag", "Waiting"}}, {{"Name", "Busy"}, {"Tag", "waiting"}}}},
       {"Transitions",
        {{{"From", "Idle"}, {"To", "Busy"}, {"Conditions", {{{"Parameter", "Step"}, {"Mode", "Equals"}, {"Threshold", 1}}}}},
         {{"From", "Busy"},
          {"To", "Idle"},
          {"Conditions", {{{"Parameter", "Step"}, {"Mode", "Equals"}, {"Threshold", 0}}}}}}}}}}};

// Takes a list of pairs rather than a map, so the order is kept and a name may occur twice, which
// the first-match test relies on.
nlohmann::json ArgsNode(const std::string& name, const std::vector<std::pair<std::string, std::string>>& args) {
    // Made an array explicitly, so that an empty argument list is still written as a list and not
    // as null.
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [n, v] : args) list.push_back({{"Name", n}, {"Value", v}});
    return {{"name", name}, {"components", {{{"type", "XrEventArgsBehavior"}, {"Args", list}}}}};
}

class Helpers : public InteractionTest {
public:
    // Loads the animated model together with four argument objects: one complete, one without a
    // name, one without a layer and one whose layer does not exist. Further nodes go into the same
    // load, so their callbacks can refer to the model.
    void LoadAnimated(const nlohmann::json& more = nlohmann::json::array()) {
        nlohmann::json nodes = nlohmann::json::array({{{"name", "Model"},
                                                       {"components",
                                                        {{{"type", "Animator"}, {"Controller", k_Controller}},
                                                         {{"type", "XrAnimatorHelper"}, {"m_PropertyName", "Step"}}}}},
                                                      ArgsNode("DoorLid", {{"Layer", "Door"}, {"Name", "Lid"}}),
                                                      ArgsNode("NoName", {{"Layer", "Door"}}),
                                                      ArgsNode("NoLayer", {{"Name", "Lid"}}),
                                                      ArgsNode("WrongLayer", {{"Layer", "Lid"}, {"Name", "Lid"}})});
        for (const auto& node : more) nodes.push_back(node);
        Load(nodes);
        // Lets the animator run once, so that "Idle" is its current state before a guard looks at
        // it.
        Frame();
    }
    XrAnimatorHelper& Helper() { return Get<XrAnimatorHelper>("Model"); }
    Platform::Animator& Anim() { return Get<Platform::Animator>("Model"); }
    // Brings the model into "Busy". Step becomes 1 and the transition is taken in the next frame,
    // so the frame is needed. "Busy" is tagged "waiting" in lower case, so the assertion also
    // shows that tags are compared with regard to case.
    void Busy() {
        Helper().SetPropertyInt(1); // unguarded
        Frame();
        ASSERT_FALSE(Anim().GetCurrentAnimatorStateInfo(0).IsTag("Waiting"));
    }
};

// One call on the helper and the values expected afterwards. Both parameters start as false.
struct GuardCase {
    const char* name;
    // Whether the model is moved to "Busy" before the call.
    bool busy;
    // Gets the whole fixture, so a case can set a starting value before it calls the helper.
    std::function<void(Helpers&)> act;
    // The expected values of the parameters "Door" and "Lid"; both are checked, so a write to the
    // wrong one is noticed.
    bool door;
    bool lid;
};

class AnimatorGuard : public Helpers, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(AnimatorGuard, ChangesTheParameterOnlyWhileWaiting) {
    LoadAnimated();
    if (GetParam().busy) Busy();
    GetParam().act(*this);
    EXPECT_EQ(Anim().GetBool("Door"), GetParam().door);
    EXPECT_EQ(Anim().GetBool("Lid"), GetParam().lid);
    // A refused change is silent: a failed guard, missing arguments and a null pointer leave no
    // log line.
    EXPECT_THAT(m_Log.Lines(), IsEmpty());
}

// Works only after LoadAnimated, which creates the argument objects; a name that is not there
// would dereference null.
XrEventArgsBehavior* ArgsOf(Helpers& h, const char* name) { return h.GetScene().Find(name)->GetComponent<XrEventArgsBehavior>(); }

// With a plain text the one name stands for both layer and parameter: "Door" is both, so it passes
// while "Idle" is current, but "Lid" has no layer and fails. With an argument object the two are
// separate: "DoorLid" checks layer "Door" and changes parameter "Lid". A missing name, a missing
// layer or an unknown layer changes nothing.
INSTANTIATE_TEST_SUITE_P(
    XrAnimatorHelper, AnimatorGuard,
    ::testing::Values(
        GuardCase{"TrueWhileWaiting", false, [](Helpers& h) { h.Helper().SetAnimatorBoolToTrue("Door"); }, true, false},
        GuardCase{"TrueWhileBusy", true, [](Helpers& h) { h.Helper().SetAnimatorBoolToTrue("Door"); }, false, false},
        GuardCase{"FalseWhileWaiting", false,
                  [](Helpers& h) {
                      // Set directly on the animator, past the guard, so that the change to false
                      // has something to change.
                      h.Anim().SetBool("Door", true);
                      h.Helper().SetAnimatorBoolToFalse("Door");
                  },
                  false, false},
        GuardCase{"FalseWhileBusy", true,
                  [](Helpers& h) {
                      // The value must survive the refused call, so it starts as true; from false
                      // a refusal and a success would look the same.
                      h.Anim().SetBool("Door", true);
                      h.Helper().SetAnimatorBoolToFalse("Door");
                  },
                  true, false},
        GuardCase{"ToggleTwiceWhileWaitingRestores", false,
                  [](Helpers& h) {
                      // No frame passes between the two calls. "Door" drives no transition, so the
                      // guard passes both times and the value goes from false to true and back.
                      h.Helper().ToggleAnimatorBool("Door");
                      h.Helper().ToggleAnimatorBool("Door");
                  },
                  false, false},
        GuardCase{"ToggleOnceWhileWaiting", false, [](Helpers& h) { h.Helper().ToggleAnimatorBool("Door"); }, true, false},
        GuardCase{"ToggleWhileBusy", true, [](Helpers& h) { h.Helper().ToggleAnimatorBool("Door"); }, false, false},
        // "Lid" is a parameter but no layer: the single-text form's guard fails.
        GuardCase{"NoLayerOfThatName", false, [](Helpers& h) { h.Helper().SetAnimatorBoolToTrue("Lid"); }, false, false},
        GuardCase{"ArgsWhileWaiting", false, [](Helpers& h) { h.Helper().SetAnimatorBoolToTrue(ArgsOf(h, "DoorLid")); }, false,
                  true},
        GuardCase{"ArgsWhileBusy", true, [](Helpers& h) { h.Helper().SetAnimatorBoolToTrue(ArgsOf(h, "DoorLid")); }, false,
                  false},
        GuardCase{"ArgsFalseWhileWaiting", false,
                  [](Helpers& h) {
                      // "Lid" starts as true, so the expected false can only come from the call
                      // with the argument object.
                      h.Anim().SetBool("Lid", true);
                      h.Helper().SetAnimatorBoolToFalse(ArgsOf(h, "DoorLid"));
                  },
                  false, false},
        GuardCase{"ArgsWithoutName", false, [](Helpers& h) { h.Helper().SetAnimatorBoolToTrue(ArgsOf(h, "NoName")); }, false,
                  false},
        GuardCase{"ArgsWithoutLayer", false, [](Helpers& h) { h.Helper().SetAnimatorBoolToTrue(ArgsOf(h, "NoLayer")); }, false,
                  false},
        GuardCase{"ArgsWithUnknownLayer", false, [](Helpers& h) { h.Helper().SetAnimatorBoolToTrue(ArgsOf(h, "WrongLayer")); },
                  false, false},
        GuardCase{"NullArgs", false,
                  [](Helpers& h) { h.Helper().SetAnimatorBoolToTrue(static_cast<XrEventArgsBehavior*>(nullptr)); }, false,
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Helpers, BothFormsAreCallbackOperations) {
    // The first two entries name the same operation, and the kind of argument selects the form: a
    // text for one, a reference to a component for the other. The third passes a number.
    LoadAnimated(nlohmann::json::array({{{"name", "Panel"},
                                         {"components",
                                          {{{"type", "Button"},
                                            {"OnClick",
                                             {{{"target", "Model"},
                                               {"component", "XrAnimatorHelper"},
                                               {"operation", "SetAnimatorBoolToTrue"},
                                               {"argument", "Door"}},
                                              {{"target", "Model"},
                                               {"component", "XrAnimatorHelper"},
                                               {"operation", "SetAnimatorBoolToTrue"},
                                               {"argument", {{"object", "DoorLid"}, {"component", "XrEventArgsBehavior"}}}},
                                              {{"target", "Model"},
                                               {"component", "XrAnimatorHelper"},
                                               {"operation", "SetPropertyInt"},
                                               {"argument", 1}}}}}}}}}));
    // The three entries run in one click with no frame between them, so the model is still in
    // "Idle" when the guards are checked.
    Get<Platform::Button>("Panel").Click();
    EXPECT_TRUE(Anim().GetBool("Door"));
    EXPECT_TRUE(Anim().GetBool("Lid"));
    EXPECT_EQ(Anim().GetInteger("Step"), 1);
}

TEST_F(Helpers, HelperWithoutAnimatorIsAContentError) {
    // The object has no Animator. Neither call may crash, and together they leave exactly one
    // error line, not one for each call.
    auto& helper = GetScene().CreateObject("Bare").AddComponent<XrAnimatorHelper>();
    helper.SetAnimatorBoolToTrue("Door");
    helper.SetPropertyInt(3);
    EXPECT_THAT(m_Log.Lines(), ElementsAre("E: XrAnimatorHelper on \"Bare\" needs an Animator on the same object."));
}

TEST_F(Helpers, GetValueReturnsTheFirstExactMatch) {
    // "Name" occurs twice with different values, so returning the last match would give "second".
    Load(nlohmann::json::array({ArgsNode("Args", {{"Name", "first"}, {"Layer", "Door"}, {"Name", "second"}})}));
    auto& args = Get<XrEventArgsBehavior>("Args");
    EXPECT_EQ(args.GetValue("Name"), "first");
    EXPECT_EQ(args.GetValue("Layer"), "Door");
    // Names are compared with regard to case, and a name that is not found gives no value instead
    // of an empty text.
    EXPECT_EQ(args.GetValue("name"), std::nullopt);
    EXPECT_EQ(args.GetValue(""), std::nullopt);
    // The list is read at the time of the call, so emptying it takes effect at once.
    args.Args.clear();
    EXPECT_EQ(args.GetValue("Name"), std::nullopt);
}

TEST_F(Helpers, ArgsFieldRejectsMalformedEntries) {
    std::vector<Platform::LoadError> errors;
    auto nodes = Platform::ParseSceneText(
        nlohmann::json::array(
            {{{"name", "Args"}, {"components", {{{"type", "XrEventArgsBehavior"}, {"Args", {{{"Name", "a"}, {"Valu", "b"}}}}}}}}})
            .dump(),
        "bad.scene.json", errors);
    // The misspelt key is still valid JSON, so the mistake shows up only here, where the
    // component's field is read. The message must quote the key, so that an author can find it.
    auto loadErrors = GetScene().LoadNodes(nodes, "bad.scene.json");
    ASSERT_EQ(loadErrors.size(), 1u);
    EXPECT_THAT(loadErrors[0].Message, ::testing::HasSubstr("unknown key \"Valu\""));
}

// --- materials ---

struct SlotCase {
    // Index of the material to replace; the renderer has three, so valid values are 0 to 2.
    int slot;
    // The names expected in the renderer's slots afterwards, in slot order.
    std::vector<std::string> after;
};

class MaterialSlots : public InteractionTest, public ::testing::WithParamInterface<SlotCase> {};

// Turns the slots into names, so that a failed comparison is readable; an empty slot appears as
// "null" instead of being dereferenced.
std::vector<std::string> Names(const Platform::MeshRenderer& renderer) {
    std::vector<std::string> names;
    for (const auto& m : renderer.SharedMaterials()) names.push_back(m ? m->Name : "null");
    return names;
}

TEST_P(MaterialSlots, ReplacesOnlyAValidSlot) {
    auto make = [](const char* name) {
        auto m = std::make_shared<Platform::Material>();
        m->Name = name;
        return m;
    };
    auto paint = make("Paint"), chrome = make("Chrome"), glass = make("Glass"), gold = make("Gold");
    auto& object = GetScene().CreateObject("Body");
    auto& renderer = object.AddComponent<Platform::MeshRenderer>();
    renderer.SetSharedMaterials({paint, chrome, glass});
    auto& other = GetScene().CreateObject("Other").AddComponent<Platform::MeshRenderer>();
    // The second renderer shares the same material objects. It must stay as it is, which shows
    // that the helper swaps the slot of one renderer and does not edit the shared material.
    other.SetSharedMaterials({paint, chrome, glass});
    auto& helper = object.AddComponent<XrMaterialHelper>();
    // Set before the call, because the call itself carries only the new material and not the slot.
    helper.EditedMaterialId = GetParam().slot;
    helper.ChangeMaterialWithDefinedId(gold);
    EXPECT_THAT(Names(renderer), ElementsAreArray(GetParam().after));
    EXPECT_THAT(Names(other), ElementsAre("Paint", "Chrome", "Glass"));
}

// -1 and 3 lie just outside the valid range and must leave the list alone; 0 and 2 are its first
// and last slots.
INSTANTIATE_TEST_SUITE_P(XrMaterialHelper, MaterialSlots,
                         ::testing::Values(SlotCase{-1, {"Paint", "Chrome", "Glass"}}, SlotCase{0, {"Gold", "Chrome", "Glass"}},
                                           SlotCase{2, {"Paint", "Chrome", "Gold"}}, SlotCase{3, {"Paint", "Chrome", "Glass"}}),
                         [](const auto& info) {
                             // A minus sign is not allowed in a test name, so -1 is written out.
                             return "Slot" + std::string(info.param.slot < 0 ? "Minus1" : std::to_string(info.param.slot));
                         });

TEST_F(InteractionTest, MaterialByNameFromACallbackList) {
    auto paint = std::make_shared<Platform::Material>(Platform::Material{"Paint", glm::vec4(1)});
    auto gold = std::make_shared<Platform::Material>(Platform::Material{"Gold", glm::vec4(1, 0.8f, 0, 1)});
    // Only "Gold" is registered, so it is the one name of the two in the callback list that can be
    // found.
    Platform::MaterialLibrary::Register(gold);
    auto& object = GetScene().CreateObject("Body");
    object.AddComponent<Platform::MeshRenderer>().SetSharedMaterials({paint});
    // The slot is left at its default, which must be the first one, as the renderer has no other.
    object.AddComponent<XrMaterialHelper>();
    Platform::CallbackList list;
    ASSERT_TRUE(
        list.Add(*object.GetComponent<XrMaterialHelper>(), "ChangeMaterialWithDefinedId", std::string("Gold"), &m_Registry));
    // Adding an entry with an unknown name still succeeds; the mistake shows up as a log line.
    ASSERT_TRUE(list.Add(*object.GetComponent<XrMaterialHelper>(), "ChangeMaterialWithDefinedId", std::string("Unobtainium"),
                         &m_Registry));
    list.Invoke();
    // The very object that was registered, not one that merely has the same name. The failed
    // second entry has not replaced it.
    EXPECT_EQ(object.GetComponent<Platform::MeshRenderer>()->SharedMaterial(), gold);
    EXPECT_THAT(m_Log.Lines(), ElementsAre("E: XrMaterialHelper on \"Body\": no material named \"Unobtainium\" is loaded."));
}

// --- objects and scenes ---

TEST_F(InteractionTest, ToggleActiveNegatesTheOwnFlagUnderAnInactiveParent) {
    auto& parent = GetScene().CreateObject("Parent");
    auto& child = GetScene().CreateObject("Child", &parent);
    auto& helper = child.AddComponent<XrObjectHelper>();
    // The child is now hidden through its parent while its own flag is still true. A toggle based
    // on visibility would set the flag to true and change nothing.
    parent.SetActive(false);
    ASSERT_TRUE(child.ActiveSelf());
    helper.ToggleActive();
    EXPECT_FALSE(child.ActiveSelf());
    helper.ToggleActive();
    EXPECT_TRUE(child.ActiveSelf());
    // Its own flag is back on, but the parent still hides it.
    EXPECT_FALSE(child.ActiveInHierarchy());
}

// Registers two small scenes with the runtime and counts how often each is built. No scene is
// loaded by the constructor, so each test loads its first one itself.
class Scenes : public InteractionTest {
protected:
    Scenes() {
        std::vector<Platform::SceneSource> list;
        for (int i = 0; i < 2; ++i) {
            // The function runs at each load of the scene. It captures the fixture and the index,
            // counts the load and gives the scene its own helper, so that there is one to call
            // after a load.
            list.push_back({"Level" + std::to_string(i), "", [this, i](Platform::Scene& scene) {
                                ++m_Loads[i];
                                scene.CreateObject("Level" + std::to_string(i)).AddComponent<XrSpecialFunctionsHelper>();
                            }});
        }
        GetRuntime().SetSceneList(list);
    }
    // Looks the helper up at each call, because a load destroys the previous one. One of the two
    // scenes must be loaded, or this dereferences null.
    XrSpecialFunctionsHelper& Helper() { return *GetScene().FindObjectOfType<XrSpecialFunctionsHelper>(); }
    int m_Loads[2] = {0, 0};
};

TEST_F(Scenes, ReloadSceneReloadsTheSceneActiveAtTheCall) {
    GetRuntime().LoadScene(0);
    // Outside a frame the load happens at once, as the check on the next line shows.
    Helper().LoadScene(1);
    ASSERT_EQ(GetRuntime().ActiveSceneBuildIndex(), 1);
    // A reference that notices the destruction of its target; a plain pointer could not be tested
    // after the reload.
    auto before = Helper().GetRef<XrSpecialFunctionsHelper>();
    Helper().ReloadScene();
    EXPECT_EQ(GetRuntime().ActiveSceneBuildIndex(), 1);
    // Scene 0 was built only once, so the reload picked the active scene and not the first in the
    // list.
    EXPECT_EQ(m_Loads[0], 1);
    EXPECT_EQ(m_Loads[1], 2);
    EXPECT_FALSE(before); // a fresh scene, not the old objects
    ASSERT_NE(GetScene().Find("Level1"), nullptr);
}

TEST_F(Scenes, LoadFromInsideAFrameHappensAtItsEnd) {
    GetRuntime().LoadScene(0);
    auto& exit = GetScene().CreateObject("Exit").AddComponent<AR_Tarsel::Actions::DoAction>();
    // Makes the action run during the frame's update, while the scene's objects are still being
    // worked on.
    exit.Trigger = AR_Tarsel::Actions::Triggers::ON_UPDATE;
    ASSERT_TRUE(exit.Action.Add(Helper(), "LoadScene", 1, &m_Registry));
    Frame();
    EXPECT_EQ(GetRuntime().ActiveSceneBuildIndex(), 1);
    // The scene was built exactly once. The references to the old scene's objects, including the
    // trigger above, are no longer valid here.
    EXPECT_EQ(m_Loads[1], 1);
}

// A handler whose list reloads the scene at once (outside a frame) destroys the handlers after it
// in the same dispatch; they are skipped, not called on freed objects.
TEST_F(Scenes, ReloadFromAHandlerSkipsTheHandlersItDestroyed) {
    GetRuntime().LoadScene(0);
    // Created before the second handler, so it is called first and reloads the scene while the
    // second is still waiting its turn.
    auto& first = GetScene().CreateObject("First");
    auto& reload = first.AddComponent<XrEventHandler>();
    reload.m_EventID = "Reset";
    ASSERT_TRUE(reload.m_OnEventThrowed.Add(Helper(), "ReloadScene", {}, &m_Registry));
    auto& later = GetScene().CreateObject("Later").AddComponent<XrEventHandler>();
    later.m_EventID = "Reset";
    later.m_OnEventThrowed.AddListener([] { Orvanto::Testing::Transcript().push_back("later"); });
    // Thrown outside a frame, so the reload is not put off. Once this returns, both handler
    // references above refer to destroyed objects and must not be used.
    XrEventManager::Instance()->ThrownEvent(nullptr, XrEventArgs("Reset"));
    // One load at the start and one from the handler.
    EXPECT_EQ(m_Loads[0], 2);
    EXPECT_EQ(GetScene().Find("Later"), nullptr);
    EXPECT_TRUE(Orvanto::Testing::Transcript().empty());
}

TEST_F(InteractionTest, QuitApplicationAsksTheApplicationToQuit) {
    // The request is kept for the whole process, so it is cleared before the test, to start from a
    // known state, and again after it, so that later tests do not see it.
    Platform::Application::Reset();
    GetScene().CreateObject("Menu").AddComponent<XrSpecialFunctionsHelper>().QuitApplication();
    EXPECT_TRUE(Platform::Application::IsQuitRequested());
    Platform::Application::Reset();
}

} // namespace
} // namespace Orvanto::XR::EventSystem
