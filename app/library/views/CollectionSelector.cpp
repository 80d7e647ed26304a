/*
 * Builds and runs a bottom sheet that lists the collections and files one post into the row that
 * is tapped. viewDidLoad connects the table, button and drag to the sheet, lays it out and loads
 * the list; viewDidAppear then slides it up. The rows index straight into the collections vector,
 * so reloadCollections replaces the vector and reloads the table together. A drag, Escape and a
 * chosen row all leave through dismissSheet, but only the chosen row passes a completion, which is
 * how the delegate gets told.
 */
#include "app/library/views/CollectionSelector.h"

#include "app/library/views/NewCollectionAlert.h"
#include "platform/core/Console.h"
#include "platform/core/MainQueue.h"
#include "platform/ui/controllers/AlertController.h"
#include "platform/ui/controls/StackView.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/view/Animation.h"
#include "platform/ui/view/Constraint.h"
#include "platform/ui/view/Layer.h"

namespace {

// Arguments after the identifier are forwarded to constrainedView:
// identifiedView<ui::Label>("titleLabel", "Save to Collection") passes on only the second string.
template <class T, class... Args>
std::shared_ptr<T> identifiedView(const char* identifier, Args&&... args) {
    auto view = ui::constrainedView<T>(std::forward<Args>(args)...);
    view->setAccessibilityIdentifier(identifier);
    return view;
}

std::shared_ptr<ui::Label> makeLabel(const std::string& text, double size, int weight, ui::Color color) {
    auto label = ui::constrainedView<ui::Label>(text);
    label->setFont(ui::Font::system(size, weight));
    label->setTextColor(color);
    label->setTextAlignment(ui::TextAlignment::center);
    return label;
}

// Starts hidden; reloadCollections decides when it shows. It fills the same area as the table,
// with its stack centred in it.
std::shared_ptr<ui::View> makeEmptyStateView() {
    auto empty = identifiedView<ui::View>("emptyStateView");
    empty->setHidden(true);
    auto folder = ui::constrainedView<ui::ImageView>(ui::Image::systemNamed("folder.badge.plus", 80));
    folder->setTintColor(ui::Color::systemGray3());
    folder->setContentMode(ui::ContentMode::scaleAspectFit);
    auto title = makeLabel("No Collections", 18, ui::Font::semibold, ui::Color::secondaryLabel());
    auto hint = makeLabel("Create your first collection\nto save posts", 14, ui::Font::regular, ui::Color::tertiaryLabel());
    // The hint holds a line break of its own, so it needs more than a single line.
    hint->setNumberOfLines(0);
    auto stack = ui::constrainedView<ui::StackView>(std::vector<std::shared_ptr<ui::View>>{folder, title, hint});
    stack->setAxis(ui::LayoutAxis::vertical);
    stack->setAlignment(ui::StackView::Alignment::center);
    stack->setSpacing(12);
    empty->addSubview(stack);
    ui::Constraint::activate({
        folder->widthAnchor().equalTo(80),
        folder->heightAnchor().equalTo(80),
        stack->centerXAnchor().equalTo(empty->centerXAnchor()),
        stack->centerYAnchor().equalTo(empty->centerYAnchor()),
    });
    return empty;
}

}  // namespace

// The row.

CollectionCell::CollectionCell(std::string reuseIdentifier)
    : ui::TableViewCell(std::move(reuseIdentifier)),
      iconView(ui::constrainedView<ui::View>()),
      iconImageView(ui::constrainedView<ui::ImageView>(ui::Image::systemNamed("folder.fill", 24))),
      nameLabel(identifiedView<ui::Label>("nameLabel")),
      countLabel(identifiedView<ui::Label>("countLabel")),
      chevronImageView(ui::constrainedView<ui::ImageView>(ui::Image::systemNamed("chevron.right", 20))) {
    // Every view already exists here, since the initializer list makes them all; setupUI only
    // styles and places them.
    setupUI();
}

// Meant to run once per cell, from the constructor: a second run would activate a second set of
// the same constraints.
void CollectionCell::setupUI() {
    setBackgroundColor(ui::Color::clear());
    setSelectionStyle(SelectionStyle::standard);
    iconView->setBackgroundColor(ui::Color::systemBlue().withAlphaComponent(0.1));
    iconView->setCornerRadius(12);
    iconImageView->setTintColor(ui::Color::systemBlue());
    iconImageView->setContentMode(ui::ContentMode::scaleAspectFit);
    nameLabel->setFont(ui::Font::system(16, ui::Font::semibold));
    nameLabel->setTextColor(ui::Color::label());
    countLabel->setFont(ui::Font::system(14, ui::Font::regular));
    countLabel->setTextColor(ui::Color::secondaryLabel());
    chevronImageView->setTintColor(ui::Color::systemGray3());
    chevronImageView->setContentMode(ui::ContentMode::scaleAspectFit);

    // The views are added before the constraints are activated, because a constraint between two
    // views needs them to share an ancestor.
    auto& content = contentView();
    content.addSubview(iconView);
    iconView->addSubview(iconImageView);
    content.addSubview(nameLabel);
    content.addSubview(countLabel);
    content.addSubview(chevronImageView);
    // The name starts 16 + 48 + 12 = 76 points from the leading edge and ends 16 + 12 + 8 = 36
    // points before the trailing one. In a row 70 points high, the 48 point icon background keeps
    // 11 points above and below.
    ui::Constraint::activate({
        iconView->leadingAnchor().equalTo(content.leadingAnchor(), 16),
        iconView->centerYAnchor().equalTo(content.centerYAnchor()),
        iconView->widthAnchor().equalTo(48),
        iconView->heightAnchor().equalTo(48),
        iconImageView->centerXAnchor().equalTo(iconView->centerXAnchor()),
        iconImageView->centerYAnchor().equalTo(iconView->centerYAnchor()),
        iconImageView->widthAnchor().equalTo(24),
        iconImageView->heightAnchor().equalTo(24),
        nameLabel->topAnchor().equalTo(content.topAnchor(), 16),
        nameLabel->leadingAnchor().equalTo(iconView->trailingAnchor(), 12),
        nameLabel->trailingAnchor().equalTo(chevronImageView->leadingAnchor(), -8),
        countLabel->topAnchor().equalTo(nameLabel->bottomAnchor(), 4),
        countLabel->leadingAnchor().equalTo(nameLabel->leadingAnchor()),
        countLabel->trailingAnchor().equalTo(nameLabel->trailingAnchor()),
        chevronImageView->centerYAnchor().equalTo(content.centerYAnchor()),
        chevronImageView->trailingAnchor().equalTo(content.trailingAnchor(), -16),
        chevronImageView->widthAnchor().equalTo(12),
        chevronImageView->heightAnchor().equalTo(20),
    });
}

// The table hands used rows out again, so everything that depends on the collection is written on
// each call.
void CollectionCell::configure(const PostCollection& collection) {
    nameLabel->setText(collection.name);
    const std::size_t count = collection.posts.size();
    // Only a count of 1 takes the singular, so an empty collection reads "0 posts".
    countLabel->setText(std::to_string(count) + (count == 1 ? " post" : " posts"));
    // Same values as in setupUI, set again so that a reused row starts from the normal look.
    nameLabel->setTextColor(ui::Color::label());
    countLabel->setTextColor(ui::Color::secondaryLabel());
    iconImageView->setTintColor(ui::Color::systemBlue());
    iconView->setBackgroundColor(ui::Color::systemBlue().withAlphaComponent(0.1));
    contentView().setAlpha(1);
}

// Call it on a row that is already laid out, because the position is worked out once from the
// current bounds. Each call adds a new image view.
void CollectionCell::showCheckmark() {
    // Made without constrainedView, since a frame and not constraints places it.
    auto check = std::make_shared<ui::ImageView>(ui::Image::systemNamed("checkmark.circle.fill", 30));
    check->setAccessibilityIdentifier("checkmark");
    check->setTintColor(ui::Color::systemGreen());
    check->setContentMode(ui::ContentMode::scaleAspectFit);
    const ui::Rect cell = bounds();
    // In a row 360 wide and 70 high this gives x = 300 and y = 20, so the mark ends 30 points
    // before the trailing edge.
    check->setFrame({cell.width - 60, (cell.height - 30) / 2, 30, 30});
    check->setAlpha(0);
    check->setTransform(ui::AffineTransform::scale(0.5, 0.5));
    contentView().addSubview(check);
    // The mark grows from half size to 1.1 times its size while fading in, then the completion
    // settles it at its natural size in another 0.2 s. The completion holds it weakly, so the
    // second step is skipped if the mark has gone by then.
    ui::animateWithSpring(
        0.3, 0, 0.6, 0.8,
        [check] {
            check->setAlpha(1);
            check->setTransform(ui::AffineTransform::scale(1.1, 1.1));
        },
        [weak = std::weak_ptr<ui::ImageView>(check)](bool) {
            if (auto shown = weak.lock()) ui::animate(0.2, [shown] { shown->setTransform(ui::AffineTransform::identity()); });
        });
}

// The sheet.

CollectionSelectorViewController::CollectionSelectorViewController(BookmarkedPost post)
    : post(std::move(post)),
      containerView(identifiedView<ui::View>("containerView")),
      handleView(identifiedView<ui::View>("handleView")),
      titleLabel(identifiedView<ui::Label>("titleLabel", "Save to Collection")),
      createButton(identifiedView<ui::Button>("createButton", ui::Button::Type::system)),
      tableView(identifiedView<ui::TableView>("tableView", ui::TableView::Style::insetGrouped)),
      emptyStateView(makeEmptyStateView()) {
    // Keeps the presenting screen visible behind the sheet, through the half-transparent black
    // that setupUI gives the root view.
    modalPresentationStyle = ui::ModalPresentationStyle::overFullScreen;
    modalTransitionStyle = ui::ModalTransitionStyle::crossDissolve;

    containerView->setBackgroundColor(ui::Color::systemBackground());
    containerView->setCornerRadius(20);
    // Only the two upper corners are rounded, as the container sits against the bottom edge of the
    // screen.
    containerView->layer().setMaskedCorners(ui::kMinXMinYCorner | ui::kMaxXMinYCorner);
    containerView->setShadowColor(ui::Color::black());
    containerView->setShadowOpacity(0.1f);
    // The negative height throws the shadow upwards, onto the backdrop above the sheet.
    containerView->setShadowOffset({0, -2});
    containerView->setShadowRadius(10);

    handleView->setBackgroundColor(ui::Color::systemGray3());
    // Half of the handle's height of 5, which makes its ends fully round.
    handleView->setCornerRadius(2.5);

    titleLabel->setFont(ui::Font::system(20, ui::Font::bold));
    titleLabel->setTextColor(ui::Color::label());

    createButton->setImage(ui::Image::systemNamed("plus.circle.fill", 32));
    createButton->setTintColor(ui::Color::systemBlue());

    tableView->setBackgroundColor(ui::Color::clear());
    tableView->setSeparatorStyle(ui::TableView::SeparatorStyle::singleLine);
    // Has to come before the first reload, because cellForRowAtIndexPath dequeues rows by this
    // identifier.
    tableView->registerClass<CollectionCell>(CollectionCell::kReuseIdentifier);
}

// Works only once a shared_ptr owns the controller: shared_from_this throws std::bad_weak_ptr
// otherwise, also inside the constructor. That is why the callbacks are connected in viewDidLoad.
std::weak_ptr<CollectionSelectorViewController> CollectionSelectorViewController::weakSelf() {
    return std::static_pointer_cast<CollectionSelectorViewController>(shared_from_this());
}

void CollectionSelectorViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto self = weakSelf().lock();
    // Data source and delegate are set before reloadCollections, so the first reloadData already
    // finds its rows and their height.
    tableView->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    tableView->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    // The sheet owns the button and the button owns this action; a strong capture would form a
    // cycle and neither would be freed.
    createButton->addAction(ui::ControlEvent::touchUpInside, [weak = weakSelf()] {
        if (auto sheet = weak.lock()) sheet->createButtonTapped();
    });
    setupUI();
    reloadCollections();
    // The recognizer sits on the container, not the root view, so a drag that begins on the dimmed
    // backdrop does not move the sheet. It captures weakly for the same reason as the button's
    // action.
    containerView->addGestureRecognizer(std::make_shared<ui::PanGestureRecognizer>([weak = weakSelf()](ui::PanGestureRecognizer& pan) {
        if (auto sheet = weak.lock()) sheet->handlePan(pan);
    }));
}

void CollectionSelectorViewController::setupUI() {
    auto root = view();
    root->setBackgroundColor(ui::Color::black().withAlphaComponent(0.5));
    root->addSubview(containerView);
    containerView->addSubview(handleView);
    containerView->addSubview(titleLabel);
    containerView->addSubview(createButton);
    containerView->addSubview(tableView);
    containerView->addSubview(emptyStateView);
    // The container is pinned to the bottom with a fixed height, so its resting place needs no
    // transform. The table and the empty state get identical edges, starting 12 + 5 + 20 + 16 = 53
    // points plus the title's height below the container's top; reloadCollections shows one of
    // them at a time.
    ui::Constraint::activate({
        containerView->leadingAnchor().equalTo(root->leadingAnchor()),
        containerView->trailingAnchor().equalTo(root->trailingAnchor()),
        containerView->bottomAnchor().equalTo(root->bottomAnchor()),
        containerView->heightAnchor().equalTo(kSheetHeight),
        handleView->topAnchor().equalTo(containerView->topAnchor(), 12),
        handleView->centerXAnchor().equalTo(containerView->centerXAnchor()),
        handleView->widthAnchor().equalTo(40),
        handleView->heightAnchor().equalTo(5),
        titleLabel->topAnchor().equalTo(handleView->bottomAnchor(), 20),
        titleLabel->leadingAnchor().equalTo(containerView->leadingAnchor(), 20),
        createButton->centerYAnchor().equalTo(titleLabel->centerYAnchor()),
        createButton->trailingAnchor().equalTo(containerView->trailingAnchor(), -20),
        createButton->widthAnchor().equalTo(32),
        createButton->heightAnchor().equalTo(32),
        tableView->topAnchor().equalTo(titleLabel->bottomAnchor(), 16),
        tableView->leadingAnchor().equalTo(containerView->leadingAnchor()),
        tableView->trailingAnchor().equalTo(containerView->trailingAnchor()),
        tableView->bottomAnchor().equalTo(containerView->bottomAnchor()),
        emptyStateView->topAnchor().equalTo(titleLabel->bottomAnchor(), 16),
        emptyStateView->leadingAnchor().equalTo(containerView->leadingAnchor()),
        emptyStateView->trailingAnchor().equalTo(containerView->trailingAnchor()),
        emptyStateView->bottomAnchor().equalTo(containerView->bottomAnchor()),
    });
    // Starts below the screen; viewDidAppear springs it up.
    containerView->setTransform(ui::AffineTransform::translation(0, kSheetHeight));
}

void CollectionSelectorViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    // The constraints never change while the sheet moves. Identity therefore means "at rest" here
    // and in handlePan, and a shift of kSheetHeight puts the whole container below the screen.
    ui::animateWithSpring(0.4, 0, 0.8, 0, [this] { containerView->setTransform(ui::AffineTransform::identity()); });
}

// Any change to the vector must be followed by reloadData, or the table would ask for rows by
// stale indexes and at() could throw in cellForRowAtIndexPath.
void CollectionSelectorViewController::reloadCollections() {
    collections = BookmarkManager::shared().loadCollections();
    emptyStateView->setHidden(!collections.empty());
    tableView->setHidden(collections.empty());
    tableView->reloadData();
}

void CollectionSelectorViewController::handlePan(ui::PanGestureRecognizer& recognizer) {
    // Measured in the root view, which stays still; the container moves with the finger, so
    // measuring in it would feed the movement back into the reading.
    const double translation = recognizer.translationInView(view().get()).y;
    switch (recognizer.state()) {
    case ui::GestureRecognizer::State::changed:
        // Never above its resting place.
        if (translation > 0) containerView->setTransform(ui::AffineTransform::translation(0, translation));
        break;
    case ui::GestureRecognizer::State::ended:
        // Either condition is enough. Released 80 points down at 600 points per second the sheet
        // closes, at 200 it springs back; at 160 points it closes at any speed. Exactly 150 points
        // does not count as past the limit.
        if (translation > kCloseDistance || recognizer.velocityInView(view().get()).y > kCloseVelocity) {
            dismissSheet();
        } else {
            ui::animateWithSpring(0.3, 0, 0.8, 0, [this] { containerView->setTransform(ui::AffineTransform::identity()); });
        }
        break;
    default:
        break;
    }
}

// Returns true for Escape even while the sheet is closing, and false for other keys, which it
// leaves alone.
bool CollectionSelectorViewController::handleKey(const ui::KeyPress& key) {
    if (key.key != ui::KeyPress::Key::escape) return false;
    // A second press would restart the slide and cut the first one short.
    if (!closing_) dismissSheet();
    return true;
}

void CollectionSelectorViewController::createButtonTapped() { showCreateCollectionAlert(); }

void CollectionSelectorViewController::showCreateCollectionAlert() {
    // The name arrives later, when the alert is answered, so the callback checks that the sheet
    // still exists.
    presentViewController(makeNewCollectionAlert([weak = weakSelf()](const std::string& name) {
                              if (auto sheet = weak.lock()) sheet->createCollection(name);
                          }),
                          true);
}

void CollectionSelectorViewController::createCollection(const std::string& name) {
    // A false result is reported as a name already in use, and the list stays as it is. On success
    // the reload makes the new collection appear, replacing the empty state if it was the first;
    // the post is not filed into it until its row is tapped.
    if (BookmarkManager::shared().createCollection(name)) {
        reloadCollections();
    } else {
        showDuplicateNameAlert("A collection with this name already exists.");
    }
}

void CollectionSelectorViewController::showDuplicateNameAlert(const std::string& message) {
    auto alert = ui::AlertController::make("Error", message, ui::AlertController::Style::alert);
    alert->addAction(ui::AlertAction::make("OK", ui::AlertAction::Style::normal));
    presentViewController(alert, true);
}

// Runs in three steps: the slide, then the unanimated dismissal, then the completion. If the sheet
// is gone before the slide ends, the last two are skipped and the completion never runs.
void CollectionSelectorViewController::dismissSheet(std::function<void()> completion) {
    // Set before the slide starts and not cleared afterwards, so handleKey ignores further Escape
    // presses whichever way the closing began.
    closing_ = true;
    ui::animate(
        0.3, 0, ui::TimingCurve::easeIn(),
        [this] {
            containerView->setTransform(ui::AffineTransform::translation(0, kSheetHeight));
            // The backdrop fades out along with the slide, so nothing visible is left to jump when
            // the view is then removed without animation.
            view()->setBackgroundColor(ui::Color::clear());
        },
        [weak = weakSelf(), completion = std::move(completion)](bool) {
            auto sheet = weak.lock();
            if (!sheet) return;
            // The dismissed sheet lives on until its completion has run, as its delegate call needs it.
            sheet->dismissViewController(false, [sheet, completion] {
                // A drag or Escape passes no completion, and calling an empty std::function would
                // throw std::bad_function_call.
                if (completion) completion();
            });
        });
}

// The section is ignored, as all collections form a single list.
int CollectionSelectorViewController::numberOfRowsInSection(ui::TableView&, int) {
    return static_cast<int>(collections.size());
}

std::shared_ptr<ui::TableViewCell> CollectionSelectorViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                          ui::IndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<CollectionCell>(table.dequeueReusableCell(CollectionCell::kReuseIdentifier, indexPath));
    // The table returns the base cell type; should it not be a CollectionCell, the row becomes a
    // blank plain cell.
    if (!cell) return std::make_shared<ui::TableViewCell>();
    cell->configure(collections.at(static_cast<std::size_t>(indexPath.row)));
    return cell;
}

std::optional<double> CollectionSelectorViewController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return kRowHeight;
}

// The order matters: the collection is copied first, then the row is looked up, and only then is
// the post filed and the closing scheduled.
void CollectionSelectorViewController::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    // The delegate hears of the collection as it was listed, without the post filed now.
    const PostCollection collection = collections.at(static_cast<std::size_t>(indexPath.row));
    auto cell = std::dynamic_pointer_cast<CollectionCell>(table.cellForRowAtIndexPath(indexPath));
    // Without a row to mark, the tap ends here: nothing is filed and the sheet stays open.
    if (!cell) return;
    cell->showCheckmark();
    BookmarkManager::shared().addPost(collection.id, post);
    // The checkmark's animation takes about 0.3 + 0.2 = 0.5 s, so it rests complete for some 0.3 s
    // before the slide begins. The collection is captured by value because a reload may replace
    // the vector meanwhile.
    core::MainQueue::after(kCloseDelaySeconds, [weak = weakSelf(), collection] {
        auto sheet = weak.lock();
        if (!sheet) return;
        sheet->dismissSheet([weak, collection] {
            auto closed = weak.lock();
            if (!closed) return;
            // The delegate is held weakly, so a screen that has gone is simply not told. The call
            // reaches the free function below, which takes the screen as an argument.
            if (auto screen = closed->delegate.lock()) didSelectCollection(screen, collection);
        });
    });
}

// The one answer of every screen that opens the sheet.

void didSelectCollection(const std::shared_ptr<ui::ViewController>& screen, const PostCollection& collection) {
    core::Console::print("Kaydedildi: " + collection.name);
    // The sheet's dismissal has completed by now, so the screen can present again. Counted from
    // the tap, the alert comes after roughly 0.8 + 0.3 + 0.1 = 1.2 s. The lambda owns its own copy
    // of the collection, as the caller's may be gone by then.
    core::MainQueue::after(0.1, [screen, collection] { showAddedToCollectionAlert(screen, collection); });
}

// Uses only the collection's name, so it does not matter that the copy passed in predates the
// filing of the post.
void showAddedToCollectionAlert(const std::shared_ptr<ui::ViewController>& screen, const PostCollection& collection) {
    auto alert = ui::AlertController::make(
        "Success", "This post has been added to the '" + collection.name + "' collection.", ui::AlertController::Style::alert);
    alert->addAction(ui::AlertAction::make("OK", ui::AlertAction::Style::normal));
    screen->presentViewController(alert, true);
}
