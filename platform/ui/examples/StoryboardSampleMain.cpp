// Three tabs from a storyboard, for trying the controllers by hand: a screen that pushes
// another and shows an alert and an action sheet, a table whose rows are deleted by a swipe,
// and a plain third tab. Drag from the left edge to go back; Escape cancels an alert.
#include <QGuiApplication>
#include <string>
#include <vector>

#include "platform/core/Console.h"
#include "platform/ui/controllers/AlertController.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/Window.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/host/HostWindow.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/storyboard/ClassRegistry.h"
#include "platform/ui/storyboard/Storyboard.h"

namespace {

using namespace ui;

// Strings tie these scenes to the code below. Each custom "class" needs a registration of the same
// spelling, each "selector" (colon included) an action, and each outlet key an outlet name; its
// value is the id of a view in the scene. "owner" under "references" stands for the scene's
// controller. In a constraint the constant is added to the second edge, so status.trailing with
// -20 ends 20 points inside the safe area. The raw string ends at the first closing parenthesis
// followed by a double quote, so no title may contain that pair.
constexpr const char* kStoryboard = R"({"initialScene": "tabs", "scenes": [
  {"id": "tabs", "class": "TabBarController", "tabs": ["findNav", "listNav", "aboutNav"]},
  {"id": "findNav", "class": "NavigationController", "root": "find", "tabBarItem": {"title": "Find", "image": "folder.fill"}},
  {"id": "listNav", "class": "NavigationController", "root": "list", "tabBarItem": {"title": "History", "image": "trash"}},
  {"id": "aboutNav", "class": "NavigationController", "root": "about", "tabBarItem": {"title": "About", "image": "folder.badge.plus"}},
  {"id": "find", "class": "SampleFindVC", "view": {"subviews": [
     {"class": "Label", "id": "heading", "properties": {"text": "Find", "font": "34 bold"}},
     {"class": "StackView", "id": "buttons", "properties": {"axis": "vertical", "spacing": 12, "alignment": "leading"},
      "arrangedSubviews": [
        {"class": "Button", "id": "push", "properties": {"title": "Open a pushed screen"},
         "actions": [{"event": "touchUpInside", "selector": "pushAction:"}]},
        {"class": "Button", "id": "alert", "properties": {"title": "Show an alert"},
         "actions": [{"event": "touchUpInside", "selector": "alertAction:"}]},
        {"class": "Button", "id": "sheet", "properties": {"title": "Show an action sheet"},
         "actions": [{"event": "touchUpInside", "selector": "sheetAction:"}]}]},
     {"class": "Label", "id": "status", "properties": {"textColor": {"color": "secondaryLabel"}, "numberOfLines": 0}}],
    "constraints": [
     {"first": "heading.top", "second": "safeArea.top", "constant": 12},
     {"first": "heading.leading", "second": "safeArea.leading", "constant": 20},
     {"first": "buttons.top", "second": "heading.bottom", "constant": 24},
     {"first": "buttons.leading", "second": "heading.leading"},
     {"first": "status.top", "second": "buttons.bottom", "constant": 24},
     {"first": "status.leading", "second": "heading.leading"},
     {"first": "status.trailing", "second": "safeArea.trailing", "constant": -20}]},
   "outlets": {"statusLabel": "status"}},
  {"id": "detail", "class": "SampleDetailVC", "storyboardIdentifier": "Detail", "view": {
     "properties": {"backgroundColor": {"color": "systemGray6"}}, "subviews": [
     {"class": "Button", "id": "back", "properties": {"title": "‹ Back"},
      "actions": [{"event": "touchUpInside", "selector": "backButtonAction:"}]},
     {"class": "Label", "id": "detailText", "properties": {"text": "A pushed screen. Tap Back or drag from the left edge.", "numberOfLines": 0}}],
    "constraints": [
     {"first": "back.top", "second": "safeArea.top", "constant": 8},
     {"first": "back.leading", "second": "safeArea.leading", "constant": 16},
     {"first": "detailText.top", "second": "back.bottom", "constant": 24},
     {"first": "detailText.leading", "second": "safeArea.leading", "constant": 20},
     {"first": "detailText.trailing", "second": "safeArea.trailing", "constant": -20}]}},
  {"id": "list", "class": "SampleListVC", "view": {"subviews": [
     {"class": "TableView", "id": "table", "properties": {"style": "insetGrouped", "rowHeight": 60},
      "references": {"dataSource": "owner", "delegate": "owner"},
      "prototypes": [{"reuseIdentifier": "cell", "class": "SampleCell",
        "content": [{"class": "Label", "id": "title", "properties": {"font": "17 medium"}}],
        "constraints": [{"first": "title.leading", "second": "contentView.leading", "constant": 16},
                        {"first": "title.centerY", "second": "contentView.centerY"}],
        "outlets": {"lblTitle": "title"}}]}],
    "constraints": [
     {"first": "table.top", "second": "safeArea.top"}, {"first": "table.bottom", "second": "safeArea.bottom"},
     {"first": "table.leading", "second": "safeArea.leading"}, {"first": "table.trailing", "second": "safeArea.trailing"}]},
   "outlets": {"tableView": "table"}},
  {"id": "about", "class": "ViewController", "view": {"subviews": [
     {"class": "Label", "id": "aboutText", "properties": {"text": "Keepsake UI sample", "font": "20 semibold"}}],
    "constraints": [{"first": "aboutText.centerX", "second": "safeArea.centerX"},
                    {"first": "aboutText.centerY", "second": "safeArea.centerY"}]}}]})";

// Each button's selector lands in one of the three actions, and the alert and sheet handlers
// report their result through show().
class SampleFindVC : public ViewController {
public:
    // Filled from the scene's "statusLabel" outlet. It is weak, so it does not keep the label
    // alive, and show() has to lock it at each use.
    std::weak_ptr<Label> statusLabel;

    // "Detail" is the scene's storyboardIdentifier, not its lowercase id "detail". When no
    // controller comes back nothing is pushed. The navigation controller is used without a check,
    // which relies on this scene being the root of findNav.
    void pushAction() {
        if (auto next = storyboard()->instantiateViewController("Detail")) navigationController()->pushViewController(next, true);
    }
    void alertAction() {
        auto alert = AlertController::make("New Collection", "Enter a name for your collection",
                                           AlertController::Style::alert);
        alert->addTextField([](TextField& field) { field.setPlaceholder("Collection name"); });
        // The Create handler ends up inside the alert whose field it reads. Capturing the shared
        // pointer there would make the alert keep itself alive, so the handler gets a weak one.
        std::weak_ptr<AlertController> weakAlert = alert;
        alert->addAction(AlertAction::make("Create", AlertAction::Style::normal, [this, weakAlert](AlertAction&) {
            // front() needs the text field added above; without it the list would be empty. Typing
            // Trip shows Created "Trip", and an empty field still reports, with nothing between
            // the quotes.
            if (auto a = weakAlert.lock()) show("Created \"" + a->textFields().front()->text() + "\"");
        }));
        alert->addAction(AlertAction::make("Cancel", AlertAction::Style::cancel, [this](AlertAction&) { show("Cancelled"); }));
        presentViewController(alert, true);
    }
    void sheetAction() {
        auto sheet = AlertController::make("Select Mail App", "Please select an email app to send the message.",
                                           AlertController::Style::actionSheet);
        for (const char* name : {"Gmail", "Outlook", "Default Mail"}) {
            // One handler body serves all three choices because it reads the title back from the
            // action it is given: choosing Gmail shows "Chose Gmail".
            sheet->addAction(AlertAction::make(name, AlertAction::Style::normal,
                                               [this](AlertAction& a) { show("Chose " + a.title()); }));
        }
        // With no handler, cancelling the sheet leaves the status text as it was, unlike the
        // alert's Cancel.
        sheet->addAction(AlertAction::make("Cancel", AlertAction::Style::cancel));
        // The anchor is an empty rectangle at the centre of the view, worked out when the button
        // is tapped: in a 400 by 800 view with its origin at zero it is {200, 400, 0, 0}.
        sheet->setPopoverSource(view(), {view()->bounds().midX(), view()->bounds().midY(), 0, 0});
        presentViewController(sheet, true);
    }

private:
    void show(const std::string& text) {
        if (auto label = statusLabel.lock()) label->setText(text);
    }
};

class SampleDetailVC : public ViewController {
public:
    // Outside a navigation stack the pointer is null and the tap does nothing.
    void backButtonAction() {
        if (auto* nav = navigationController()) nav->popViewController(true);
    }
};

// Inherits the base constructors, so it is built with the same arguments as a plain TableViewCell.
// The prototype's "outlets" entry connects lblTitle to the label with id "title".
class SampleCell : public TableViewCell {
public:
    using TableViewCell::TableViewCell;
    std::weak_ptr<Label> lblTitle;
};

// The storyboard makes this one object both data source and delegate of its table. The table asks
// it for counts and cells, and the swipe action changes the same rows those answers come from.
class SampleListVC : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    std::weak_ptr<TableView> tableView;
    // A row's position in the table is its index here, so every change to this vector must be
    // matched by a change reported to the table.
    std::vector<std::string> rows{"Trip to the lake", "Birthday", "Concert", "Garden", "Snow day", "Recipes"};

    // The section is ignored: any section asked about would report the full list.
    int numberOfRowsInSection(TableView&, int) override { return static_cast<int>(rows.size()); }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, IndexPath indexPath) override {
        // "cell" must match the prototype's reuseIdentifier. If the dequeued cell is not a
        // SampleCell the cast gives null, the title step is skipped and null is returned. The text
        // is set on every call because a reused cell may still show another row's title.
        auto cell = std::dynamic_pointer_cast<SampleCell>(table.dequeueReusableCell("cell", indexPath));
        if (auto title = cell ? cell->lblTitle.lock() : nullptr) title->setText(rows[static_cast<std::size_t>(indexPath.row)]);
        return cell;
    }
    void didSelectRowAtIndexPath(TableView& table, IndexPath indexPath) override {
        // Deselects at once, so that a tap leaves no row highlighted.
        table.deselectRowAtIndexPath(indexPath, true);
    }
    std::shared_ptr<SwipeActionsConfiguration> trailingSwipeActionsConfigurationForRowAtIndexPath(
        TableView&, IndexPath indexPath) override {
        // The handler may run after this controller is gone. It carries a weak pointer beside the
        // raw this and tests it before touching any member.
        std::weak_ptr<ViewController> weak = weak_from_this();
        auto remove = ContextualAction::make(
            ContextualAction::Style::destructive, "Delete",
            [this, weak, indexPath](ContextualAction&, View&, ContextualAction::Completion done) {
                if (weak.lock()) {
                    // The vector shrinks before the table is told, so that the count it reads next
                    // agrees with the deletion. Deleting row 2, "Concert", leaves five entries and
                    // moves "Garden" from index 3 to 2. In the reverse order the table could still
                    // be told there are six rows.
                    rows.erase(rows.begin() + indexPath.row);
                    if (auto table = tableView.lock()) table->deleteRowsAtIndexPaths({indexPath}, TableView::RowAnimation::automatic);
                }
                // Called on both paths, so the swipe is reported as finished even when the
                // controller has gone.
                done(true);
            });
        remove->setImage(Image::systemNamed("trash"));
        return std::make_shared<SwipeActionsConfiguration>(std::vector{remove});
    }
};

// Must run before the storyboard creates any scene, since the JSON refers to these classes,
// outlets and actions only by name. A renamed member needs no change in the JSON as long as the
// string here stays the same.
void registerSampleClasses() {
    auto& registry = ClassRegistry::shared();
    registry.controller<SampleFindVC>("SampleFindVC")
        .outlet("statusLabel", &SampleFindVC::statusLabel)
        .action("pushAction:", &SampleFindVC::pushAction)
        .action("alertAction:", &SampleFindVC::alertAction)
        .action("sheetAction:", &SampleFindVC::sheetAction);
    registry.controller<SampleDetailVC>("SampleDetailVC").action("backButtonAction:", &SampleDetailVC::backButtonAction);
    // Only the outlet is registered; the data source and delegate links come from the "references"
    // entry of the table in the JSON.
    registry.controller<SampleListVC>("SampleListVC").outlet("tableView", &SampleListVC::tableView);
    registry.view<SampleCell>("SampleCell", "TableViewCell").outlet("lblTitle", &SampleCell::lblTitle);
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    registerSampleClasses();
    // The result holds either the storyboard or a list of faults. Each fault is printed and the
    // program exits with 1 before any window is made.
    auto board = Storyboard::fromJson(kStoryboard, "Sample.storyboard.json");
    if (!board) {
        for (const auto& fault : board.error()) core::Console::print(fault);
        return 1;
    }
    auto window = Window::make();
    window->host().setTitle(QStringLiteral("Keepsake storyboard sample"));
    // The first star unwraps the result and the arrow then goes through the pointer inside it. The
    // initial scene is "tabs", and it is installed before the window is shown.
    window->setRootViewController((*board)->instantiateInitialViewController());
    window->makeKeyAndVisible();
    return QGuiApplication::exec();
}
