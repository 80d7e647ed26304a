// Content presented above a visible screen draws at the elevated level: in dark its background
// is lighter than the black screen beneath, so a card keeps its outline under the dim.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <memory>
#include <string>

#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/controllers/Window.h"
#include "platform/ui/host/AppearanceWatcher.h"
#include "platform/ui/testing/Driver.h"
#include "platform/ui/view/Animation.h"

using namespace ui;

namespace {

constexpr double kDpr = 2;
const Point kOnCard{195, 422};
const Point kBeneath{20, 20};

QColor pixelAt(const QImage& image, Point p) {
    return image.pixelColor(static_cast<int>(p.x * kDpr), static_cast<int>(p.y * kDpr));
}

// A screen in the system background, and a controller to present over it: a clear view with a
// card in the system background in its middle.
struct Screen {
    Screen() {
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        card->setFrame({95, 322, 200, 200});
        card->setBackgroundColor(Color::systemBackground());
        card->setCornerRadius(20);
        presented->view()->setBackgroundColor(Color::clear());
        presented->view()->addSubview(card);
        driver.runUntilIdle();
    }
    ui::testing::Driver driver{{HostWindow::kDefaultWidth, HostWindow::kDefaultHeight}, kDpr};
    std::shared_ptr<Window> window = Window::make(&driver.window());
    std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
    std::shared_ptr<ViewController> presented = std::make_shared<ViewController>();
    std::shared_ptr<View> card = std::make_shared<View>();
};

}  // namespace

TEST(InterfaceLevel, PresentedContentOverAScreenIsElevatedInDarkAndUnchangedInLight) {
    struct Case {
        const char* name;
        ModalPresentationStyle style;
        QColor lightCard, darkCard;
    };
    const Case cases[] = {
        {"over full screen", ModalPresentationStyle::overFullScreen, QColor(Qt::white), QColor(0x1C, 0x1C, 0x1E)},
        // Nothing shows beneath a full-screen presentation, so it stays at the base level.
        {"full screen", ModalPresentationStyle::fullScreen, QColor(Qt::white), QColor(Qt::black)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        s.presented->modalPresentationStyle = c.style;
        s.root->presentViewController(s.presented, false);
        s.driver.finishTransitions();
        const QImage light = s.driver.render();
        EXPECT_EQ(pixelAt(light, kOnCard), c.lightCard);
        // A live switch, as the desktop makes it.
        AppearanceWatcher::apply(Appearance::dark);
        const QImage dark = s.driver.render();
        EXPECT_EQ(pixelAt(dark, kOnCard), c.darkCard);
        EXPECT_EQ(pixelAt(dark, kBeneath), QColor(Qt::black));
        AppearanceWatcher::apply(Appearance::light);
        EXPECT_EQ(s.driver.render(), light) << "back in light, nothing changed";
    }
}

TEST(InterfaceLevel, AColourAnimatingInAnElevatedViewKeepsItsElevatedVariant) {
    Screen s;
    s.presented->modalPresentationStyle = ModalPresentationStyle::overFullScreen;
    s.root->presentViewController(s.presented, false);
    s.driver.finishTransitions();
    AppearanceWatcher::apply(Appearance::dark);
    s.card->setBackgroundColor(Color::systemGray4());
    animate(1.0, 0, TimingCurve::linear(), [&] { s.card->setBackgroundColor(Color::systemBackground()); });
    s.driver.advance(0.5);
    // Halfway from #3A3A3C to the elevated #1C1C1E, not to the base #000000.
    const QColor mid = pixelAt(s.driver.render(), kOnCard);
    EXPECT_NEAR(mid.red(), (0x3A + 0x1C) / 2, 2);
    EXPECT_NEAR(mid.blue(), (0x3C + 0x1E) / 2, 2);
    AppearanceWatcher::apply(Appearance::light);
}
