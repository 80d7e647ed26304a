/*
 * Builds a gallery card entirely in code and refills it for each item it is given. The constructor
 * styles a bordered container, an image view and a badge, then setupLayout nests them and pins
 * them to the cell's content view. After that configure only switches the badge and swaps the
 * image: first the placeholder, then the decoded thumbnail once its bytes arrive.
 */
#include "app/screens/MediaCell.h"

#include <QByteArray>

#include "platform/core/Url.h"
#include "platform/net/ImageLoader.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/view/Constraint.h"

namespace {

// Autoresizing translation is turned off at creation because the constraints of setupLayout alone
// are to place these views; implied ones from a mask would compete with them.
template <class T>
std::shared_ptr<T> constrainedView() {
    auto view = std::make_shared<T>();
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    return view;
}

}  // namespace

MediaCell::MediaCell(std::string reuseIdentifier)
    : ui::CollectionViewCell(std::move(reuseIdentifier)),
      containerView(constrainedView<ui::View>()),
      imageView(constrainedView<ui::ImageView>()),
      videoBadge(constrainedView<ui::Label>()) {
    containerView->setAccessibilityIdentifier("containerView");
    containerView->setBackgroundColor(ui::Color::systemBackground());
    containerView->setCornerRadius(16);
    containerView->setBorderWidth(1);
    containerView->setBorderColor(ui::Color::systemGray4());
    containerView->setClipsToBounds(true);

    imageView->setAccessibilityIdentifier("imageView");
    imageView->setContentMode(ui::ContentMode::scaleAspectFill);
    imageView->setBackgroundColor(ui::Color::systemBackground());
    imageView->setClipsToBounds(true);
    imageView->setCornerRadius(16);

    videoBadge->setAccessibilityIdentifier("videoBadge");
    videoBadge->setText("VIDEO");
    videoBadge->setFont(ui::Font::system(12, ui::Font::bold));
    videoBadge->setTextColor(ui::Color::white());
    videoBadge->setBackgroundColor(ui::Color::black().withAlphaComponent(0.7));
    videoBadge->setTextAlignment(ui::TextAlignment::center);
    videoBadge->setCornerRadius(8);
    videoBadge->setClipsToBounds(true);
    // Starts hidden, so a cell not yet configured makes no claim about its item.
    videoBadge->setHidden(true);

    setupLayout();
}

void MediaCell::setupLayout() {
    auto content = contentViewHandle();
    content->addSubview(containerView);
    // The badge lies above the image.
    containerView->addSubview(imageView);
    containerView->addSubview(videoBadge);
    // The container and the image stretch with the cell, while the badge keeps a fixed 60 by 24
    // points. Trailing offsets count rightwards, so -12 moves the badge inwards.
    ui::Constraint::activate({
        containerView->topAnchor().equalTo(content->topAnchor()),
        containerView->leadingAnchor().equalTo(content->leadingAnchor()),
        containerView->trailingAnchor().equalTo(content->trailingAnchor()),
        containerView->bottomAnchor().equalTo(content->bottomAnchor()),
        imageView->topAnchor().equalTo(containerView->topAnchor()),
        imageView->leadingAnchor().equalTo(containerView->leadingAnchor()),
        imageView->trailingAnchor().equalTo(containerView->trailingAnchor()),
        imageView->bottomAnchor().equalTo(containerView->bottomAnchor()),
        videoBadge->topAnchor().equalTo(containerView->topAnchor(), 12),
        videoBadge->trailingAnchor().equalTo(containerView->trailingAnchor(), -12),
        videoBadge->widthAnchor().equalTo(60),
        videoBadge->heightAnchor().equalTo(24),
    });
    content->setClipsToBounds(false);
}

void MediaCell::configure(std::optional<bool> isVideo, const std::optional<std::string>& thumbnail) {
    videoBadge->setHidden(!isVideo.value_or(false));
    const auto url = core::Url::parse(thumbnail.value_or(""));
    // A reused cell must not keep showing the previous item while this one loads.
    static const auto placeholder = ui::Image::named("post-placeholder");
    // Set before the load starts, so it cannot overwrite a picture the loader delivers.
    imageView->setImage(placeholder);
    net::ImageLoader::shared().load(
        imageView.get(), url, [weak = std::weak_ptr<ui::ImageView>(imageView)](const std::string& bytes) {
            auto image = ui::Image::fromData(QByteArray::fromStdString(bytes));
            // Bytes that do not decode report false and leave the placeholder showing.
            if (!image) return false;
            // The weak handle keeps a pending load from prolonging the image view's life; if the
            // view is gone, the decoded image is simply dropped.
            if (auto view = weak.lock()) view->setImage(std::move(image));
            return true;
        });
}
