/*
 * Builds a small scene with one button and checks which callbacks a click runs, in what order, and
 * what is logged when a click is refused. The button comes from a JSON template with its own
 * callback list; that list and the listeners added in code append to one global vector, so a
 * single comparison checks both order and count. Component types must be registered before the
 * template is instantiated, because it refers to them by name.
 */
#include "platform/ui/button.h"

#include "platform/log/log.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui_module.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Platform {
namespace {

// Global so that a Recorder created by the loader can write to the same sequence as the lambdas.
// The fixture constructor empties it for each test.
std::vector<std::string> g_Calls;

class Recorder : public Component {
public:
    void Note(std::string text) { g_Calls.push_back("list " + text); }
};

class ButtonTest : public ::testing::Test {
protected:
    ButtonTest() : m_Scene("", &m_Registry) {
        g_Calls.clear();
        UiModule::RegisterComponents(m_Registry);
        m_Registry.Register<Recorder>("Recorder").Operation("Note", &Recorder::Note);
    }

    // Canvas/Ok with a button whose OnClick list notes "a" then "b".
    Button& MakeButton() {
        Template source;
        source.Source = "menu.json";
        source.Root.Name = "Canvas";
        TemplateNode ok;
        ok.Name = "Ok";
        ok.Components = nlohmann::json::parse(R"([
            {"type": "Recorder"},
            {"type": "Button", "OnClick": [
                {"target": "Ok", "component": "Recorder", "operation": "Note", "argument": "a"},
                {"target": "Ok", "component": "Recorder", "operation": "Note", "argument": "b"}]}])");
        source.Root.Children.push_back(ok);
        std::vector<LoadError> errors;
        SceneObject& root = m_Scene.Instantiate(source, nullptr, &errors);
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // vector.
        EXPECT_TRUE(errors.empty()) << errors.front().ToString();
        return *root.FindChild("Ok")->GetComponent<Button>();
    }

    // Declared before m_Scene, which is given its address, so it is constructed first and
    // destroyed last.
    ComponentRegistry m_Registry;
    Scene m_Scene;
};

TEST_F(ButtonTest, TheAuthorListRunsBeforeCodeListenersInTheirOrder) {
    Button& button = MakeButton();
    button.AddListener([] { g_Calls.push_back("code 1"); });
    const auto second = button.AddListener([] { g_Calls.push_back("code 2"); });
    button.AddListener([] { g_Calls.push_back("code 3"); });
    EXPECT_TRUE(button.Click());
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"list a", "list b", "code 1", "code 2", "code 3"}));

    g_Calls.clear();
    EXPECT_TRUE(button.RemoveListener(second));
    // The id was used up by the first removal, so a repeated one reports false.
    EXPECT_FALSE(button.RemoveListener(second));
    button.Click();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"list a", "list b", "code 1", "code 3"}));
}

TEST_F(ButtonTest, ListenerChangesDuringAClickApplyFromTheNextClick) {
    Button& button = MakeButton();
    button.OnClick().Clear();
    // Declared before the first listener, which captures it by reference and reads it only at
    // click time, after the real id has been assigned.
    Button::ListenerId second = 0;
    button.AddListener([&] {
        g_Calls.push_back("first");
        button.RemoveListener(second);
        button.AddListener([] { g_Calls.push_back("added"); });
    });
    second = button.AddListener([] { g_Calls.push_back("second"); });
    button.Click();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"first", "second"}));
    g_Calls.clear();
    button.Click();
    // The removal now shows. This click adds another "added" listener, but that one waits too, so
    // the word appears once.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"first", "added"}));
}

TEST_F(ButtonTest, AListenerThatDestroysTheButtonDoesNotStopTheOthers) {
    Button& button = MakeButton();
    SceneObject& object = button.GameObject();
    button.AddListener([&] { m_Scene.DestroyImmediate(object); });
    button.AddListener([] { g_Calls.push_back("after"); });
    // The first listener has destroyed the button by the time this returns, so button and object
    // must not be used below.
    EXPECT_TRUE(button.Click());
    EXPECT_EQ(g_Calls.back(), "after");
    EXPECT_EQ(m_Scene.Find("Canvas/Ok"), nullptr);
}

TEST_F(ButtonTest, ClickButtonByPathReportsWhyAClickWasNotTaken) {
    Button& button = MakeButton();
    ScopedLogCapture capture;
    EXPECT_TRUE(ClickButton("Canvas/Ok", &m_Scene));
    EXPECT_EQ(g_Calls.size(), 2u);

    struct Case {
        const char* Path;
        std::function<void()> Arrange;
        const char* Error;
    };
    // The cases run in order on one button. Each Arrange first undoes the state of the case before
    // it, for example making the button interactable again before disabling it, so each refusal
    // has a single cause.
    const Case cases[] = {
        {"Canvas/Missing", [] {}, "ClickButton: no active object \"Canvas/Missing\" in the scene"},
        {"Canvas", [] {}, "ClickButton: object \"Canvas\" has no Button"},
        {"Canvas/Ok", [&] { button.SetInteractable(false); }, "ClickButton: the button \"Canvas/Ok\" is not interactable"},
        {"Canvas/Ok",
         [&] {
             button.SetInteractable(true);
             button.SetEnabled(false);
         },
         "ClickButton: the button \"Canvas/Ok\" is disabled"},
        {"Canvas/Ok",
         [&] {
             button.SetEnabled(true);
             button.GameObject().Parent()->SetActive(false);
         },
         "ClickButton: no active object \"Canvas/Ok\" in the scene"},
    };
    for (const auto& c : cases) {
        capture.Clear();
        c.Arrange();
        EXPECT_FALSE(ClickButton(c.Path, &m_Scene)) << c.Error;
        EXPECT_EQ(capture.Lines(), std::vector<std::string>{std::string("E: ") + c.Error});
    }
    EXPECT_EQ(g_Calls.size(), 2u) << "no refused click ran the list";
    // The button itself is enabled and interactable again here; only its parent's state refuses
    // the click.
    EXPECT_FALSE(button.Click()) << "under an inactive parent";
}

TEST_F(ButtonTest, OperationsArePublishedForCallbackLists) {
    Button& button = MakeButton();
    CallbackList list;
    ASSERT_TRUE(list.Add(button, "SetInteractable", false, &m_Registry));
    ASSERT_TRUE(list.Add(button, "SetEnabled", false, &m_Registry));
    list.Invoke();
    EXPECT_FALSE(button.Interactable());
    EXPECT_FALSE(button.Enabled());
}

} // namespace
} // namespace Platform
