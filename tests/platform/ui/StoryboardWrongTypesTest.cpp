// A value of the wrong type anywhere in a storyboard or an interface file is a fault that names
// the scene, the view and the JSON path, never an exception.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/storyboard/ClassRegistry.h"
#include "platform/ui/storyboard/InterfaceFile.h"
#include "platform/ui/storyboard/Storyboard.h"

using namespace ui;

namespace {

// Puts each fault on a line of its own, so a failed check shows everything that was reported.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += "\n  " + l;
    return text;
}

// One scene whose root view is `view`.
std::string sceneWithView(const std::string& view) {
    // The view is pasted in as raw JSON, so it has to be a complete value. It always sits at
    // /scenes/0/view, where the expected paths begin.
    return R"({"initialScene": "s", "scenes": [{"id": "s", "class": "ViewController", "view": )" + view + "}]}";
}

const std::string kBox = R"({"id": "box"})";

// The members follow a comma, so at least one has to be given. The box is there so that "first"
// finds its view, and the only thing wrong is the member under test.
std::string constraint(const std::string& members) {
    return sceneWithView(R"({"subviews": [)" + kBox + R"(], "constraints": [{"first": "box.width", )" + members + "}]}");
}

// Early and Late are registered as "EarlyView" and "LateView". The outlet sits in the base, so
// Late can have it only through its registered base.
class Early : public View {
public:
    std::weak_ptr<View> target;
};
class Late : public Early {};

}  // namespace

TEST(StoryboardFaults, AWrongTypedValueIsAFaultWithSceneViewAndPath) {
    // The beginning that most of the expected faults share. What follows depends on whether a view
    // can be named: a comma and the view if so, a colon if not.
    const std::string scene = R"(T.storyboard.json: scene "s" (ViewController))";
    const std::string constraintPath = "/scenes/0/view/constraints/0";
    struct Case {
        const char* name;
        std::string storyboard;
        std::string fault;
    };
    // A fault quotes the value as JSON, so a text keeps its quotes while true, 5 and {} appear
    // bare. A view is named by its id, or by its class if it has no usable id: the numeric id 5
    // gives view "View", the default class. When the class itself is unreadable, the fault names
    // just the scene. A constraint goes by its first item, so "first": 7 leaves no view to name.
    const Case cases[] = {
        {"a multiplier in quotes", constraint(R"("second": "box.height", "multiplier": "2")"),
         scene + R"(, view "box": "multiplier" is a number, not "2" at )" + constraintPath + "/multiplier"},
        {"a priority by name", constraint(R"("constant": 10, "priority": "high")"),
         scene + R"(, view "box": "priority" is a number, not "high" at )" + constraintPath + "/priority"},
        {"a constant that is a flag", constraint(R"("constant": true)"),
         scene + R"(, view "box": "constant" is a number, not true at )" + constraintPath + "/constant"},
        {"a relation that is a number", constraint(R"("relation": 1, "constant": 10)"),
         scene + R"(, view "box": "relation" is a text, not 1 at )" + constraintPath + "/relation"},
        {"a first item that is a number",
         sceneWithView(R"({"subviews": [{"id": "box"}], "constraints": [{"first": 7}]})"),
         scene + R"(: "first" is a text, not 7 at )" + constraintPath + "/first"},
        {"a constraint that is a text", sceneWithView(R"({"constraints": ["box.width == 10"]})"),
         scene + ": a constraint is an object at " + constraintPath},
        {"subviews in an object", sceneWithView(R"({"subviews": {}})"),
         scene + R"(, view "View": "subviews" is a list, not {} at /scenes/0/view/subviews)"},
        {"constraints in a text", sceneWithView(R"({"constraints": "none"})"),
         scene + R"(, view "View": "constraints" is a list, not "none" at /scenes/0/view/constraints)"},
        {"an id that is a number", sceneWithView(R"({"subviews": [{"id": 5}]})"),
         scene + R"(, view "View": "id" is a text, not 5 at /scenes/0/view/subviews/0/id)"},
        {"a class that is a list", sceneWithView(R"({"subviews": [{"class": ["Label"]}]})"),
         scene + R"(: "class" is a text, not ["Label"] at /scenes/0/view/subviews/0/class)"},
        {"an action that is a text",
         sceneWithView(R"({"subviews": [{"class": "Button", "id": "go", "actions": ["touchUpInside"]}]})"),
         scene + R"(, view "go": an action is an object of event and selector at /scenes/0/view/subviews/0/actions/0)"},
        {"autoresizing as one text",
         sceneWithView(R"({"subviews": [{"id": "box", "frame": [0, 0, 10, 10], "autoresizing": "flexibleWidth"}]})"),
         scene + R"(, view "box": "autoresizing" is a list, not "flexibleWidth" at /scenes/0/view/subviews/0/autoresizing)"},
        {"references in a list", sceneWithView(R"({"subviews": [{"class": "TableView", "id": "table", "references": []}]})"),
         scene + R"(, view "table": references are an object of names and "owner" at /scenes/0/view/subviews/0/references)"},
        {"prototypes in an object", sceneWithView(R"({"subviews": [{"class": "TableView", "id": "table", "prototypes": {}}]})"),
         scene + R"(, view "table": prototypes are a list at /scenes/0/view/subviews/0/prototypes)"},
        {"a prototype's content in an object",
         sceneWithView(
             R"({"subviews": [{"class": "TableView", "id": "table", "prototypes": [{"reuseIdentifier": "cell", "content": {}}]}]})"),
         scene + R"(, cell "cell", view "cell": "content" is a list, not {} at /scenes/0/view/subviews/0/prototypes/0/content)"},
        {"a prototype that is a text",
         sceneWithView(R"({"subviews": [{"class": "TableView", "id": "table", "prototypes": ["cell"]}]})"),
         scene + R"(, view "table": a prototype cell is an object at /scenes/0/view/subviews/0/prototypes/0)"},
        {"a scene title that is a number", R"({"scenes": [{"id": "s", "class": "ViewController", "title": 5}]})",
         scene + R"(: "title" is a text, not 5 at /scenes/0/title)"},
        {"tabs in an object", R"({"scenes": [{"id": "t", "class": "TabBarController", "tabs": {"first": "s"}}]})",
         R"(T.storyboard.json: scene "t" (TabBarController): "tabs" is a list of scene ids at /scenes/0/tabs)"},
        {"a tab bar item that is a text", R"({"scenes": [{"id": "s", "class": "ViewController", "tabBarItem": "Find"}]})",
         scene + ": a tab bar item has a title and an image name, texts, at /scenes/0/tabBarItem"},
        {"an initial scene that is a number", R"({"initialScene": 3, "scenes": []})",
         R"(T.storyboard.json: "initialScene" is a text at /initialScene)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto board = Storyboard::fromJson(c.storyboard, "T.storyboard.json");
        // Stops the test here if the board loaded, because error() may not be read then.
        ASSERT_FALSE(board);
        const auto& faults = board.error();
        // The expected fault may stand anywhere in the list, since one wrong value can lead to
        // others, but it must match in full, path included.
        EXPECT_NE(std::find(faults.begin(), faults.end(), c.fault), faults.end()) << "faults:" << joined(faults);
    }
}

TEST(StoryboardFaults, AnInterfaceFileWithWrongTypesIsRefusedWithItsFaults) {
    struct Case {
        const char* name;
        std::string file;
        std::string fault;
    };
    // With no scene around them, these faults go straight from the file name to the view or the
    // message. The third case shows that a nested view is still named and that its path starts at
    // /views/0.
    const Case cases[] = {
        {"an owner that is a number", R"({"owner": 5, "views": []})", R"(T.xib.json: "owner" is a class name at /owner)"},
        {"views in an object", R"({"views": {"card": {}}})", R"(T.xib.json: "views" is a list at /views)"},
        {"a view's subviews in a number", R"({"views": [{"id": "card", "subviews": 3}]})",
         R"(T.xib.json, view "card": "subviews" is a list, not 3 at /views/0/subviews)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The owner is left empty. Two of the cases state no owner, and in the first the value is
        // refused for its type.
        const auto views = InterfaceFile::fromJson(c.file, "T.xib.json", OutletOwner{});
        ASSERT_FALSE(views);
        EXPECT_NE(std::find(views.error().begin(), views.error().end(), c.fault), views.error().end())
            << "faults:" << joined(views.error());
    }
}

TEST(ClassRegistry, AClassMayBeRegisteredBeforeItsBase) {
    auto& registry = ClassRegistry::shared();
    // The base is given by name and need not exist yet. The class itself can be found at once.
    registry.view<Late>("LateView", "EarlyView");
    ASSERT_NE(registry.find("LateView"), nullptr);
    EXPECT_EQ(registry.find("LateView")->outlet("target"), nullptr) << "no base yet";
    // Late is not registered again after this; the checks below depend on its base being looked up
    // by name when it is asked for.
    registry.view<Early>("EarlyView").outlet("target", &Early::target);
    // This pointer is used again after EarlyView has been registered a second time, so entries
    // have to stay where they are in the registry.
    const ClassInfo* late = registry.find("LateView");
    ASSERT_NE(late->base(), nullptr);
    EXPECT_EQ(late->base()->name, "EarlyView");
    // Late declares no outlets of its own, so this one is found by going on to the base.
    EXPECT_NE(late->outlet("target"), nullptr);

    // Registered again, the base is still the one found by name.
    registry.view<Early>("EarlyView");
    // Had Late kept a copy of the base or a pointer to a replaced entry, the two would differ
    // here.
    EXPECT_EQ(late->base(), registry.find("EarlyView"));
    // The second registration names no outlets and takes the place of the first, so target is gone
    // for Late as well. Registering a class again therefore means listing all its outlets again.
    EXPECT_EQ(late->outlet("target"), nullptr);
}
