// What an alert's card shows: only itself. A card that lets the screen beneath show through
// makes "Downloading..." readable under the photo-access prompt.
#include <gtest/gtest.h>

#include <QImage>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/PhotoLibrary.h"
#include "platform/ui/controllers/AlertController.h"
#include "platform/ui/controllers/PhotoLibraryPrompt.h"
#include "platform/ui/controllers/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/testing/Driver.h"

using namespace ui;
using Style = AlertAction::Style;

namespace {

constexpr double kDpr = 2;

// A screen whose content is black and white stripes and a line of large text: anything of it
// that reaches the card changes the card's pixels.
struct Screen {
    explicit Screen(bool busy) {
        window->setRootViewController(root);
        if (busy) {
            for (double y = 0; y < HostWindow::kDefaultHeight; y += 8) {
                auto stripe = std::make_shared<View>(Rect{0, y, HostWindow::kDefaultWidth, 4});
                stripe->setBackgroundColor(Color::label());
                root->view()->addSubview(stripe);
            }
            auto text = std::make_shared<Label>("Downloading...");
            text->setFont(Font::system(48, Font::bold));
            text->setTextColor(Color::systemBlue());
            text->setFrame({0, 380, HostWindow::kDefaultWidth, 80});
            root->view()->addSubview(text);
        }
        window->makeKeyAndVisible();
        driver.runUntilIdle();
    }
    ui::testing::Driver driver{{HostWindow::kDefaultWidth, HostWindow::kDefaultHeight}, kDpr};
    std::shared_ptr<Window> window = Window::make(&driver.window());
    std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
};

// The parts of the card and of a sheet's separate cancel block, in window points, without the
// rounded corners (whose edge pixels blend with the backdrop, as they should).
std::vector<Rect> cardAreas(const AlertController& alert) {
    auto inside = [](const View& v) {
        const Rect r = v.convertRect(v.bounds(), nullptr);
        const double inset = v.cornerRadius();
        return Rect{r.x + inset, r.y + inset, r.width - 2 * inset, r.height - 2 * inset};
    };
    std::vector<Rect> areas{inside(*alert.card())};
    for (const auto& button : alert.actionButtons()) {
        if (button->superview() != alert.card().get()) areas.push_back(inside(*button->superview()));
    }
    return areas;
}

int differingPixels(const QImage& a, const QImage& b, Rect area) {
    int count = 0;
    for (int y = static_cast<int>(area.y * kDpr); y < static_cast<int>(area.maxY() * kDpr); ++y) {
        for (int x = static_cast<int>(area.x * kDpr); x < static_cast<int>(area.maxX() * kDpr); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) ++count;
        }
    }
    return count;
}

}  // namespace

TEST(AlertDrawing, NothingBeneathShowsThroughTheCardInLightAndDark) {
    struct Case {
        const char* name;
        std::function<void(Screen&)> show;
    };
    const Case cases[] = {
        {"alert",
         [](Screen& s) {
             auto alert = AlertController::make("Connection Error", "Could not reach the server. Please try again.",
                                                AlertController::Style::alert);
             alert->addAction(AlertAction::make("Try Again", Style::normal));
             alert->addAction(AlertAction::make("Send Mail", Style::normal));
             s.root->presentViewController(alert, true);
         }},
        {"action sheet",
         [](Screen& s) {
             auto sheet = AlertController::make("Select Mail App", "Please select an email app to send the message.",
                                                AlertController::Style::actionSheet);
             sheet->addAction(AlertAction::make("Cancel", Style::cancel));
             sheet->addAction(AlertAction::make("Gmail", Style::normal));
             sheet->addAction(AlertAction::make("Delete", Style::destructive));
             s.root->presentViewController(sheet, true);
         }},
        {"photo-access prompt",
         [](Screen&) {
             media::PhotoLibrary::shared().setAuthorizationStatus(media::PhotoAuthorizationStatus::notDetermined);
             installPhotoLibraryPrompt();
             media::PhotoLibrary::shared().requestAuthorization(media::PhotoAccessLevel::addOnly, [](auto) {});
         }},
    };
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        Color::setAppearance(appearance);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (appearance == Appearance::dark ? ", dark" : ", light"));
            // One screen at a time, so that each is the key window its prompt is shown in.
            std::vector<Rect> areas;
            auto shot = [&](bool busy) {
                Screen s(busy);
                c.show(s);
                s.driver.finishTransitions();
                auto alert = s.driver.topAlert();
                if (!alert) return QImage();
                areas = cardAreas(*alert);
                return s.driver.render();
            };
            const QImage over = shot(true), alone = shot(false);
            ASSERT_FALSE(over.isNull());
            ASSERT_FALSE(alone.isNull());
            for (const Rect area : areas) {
                ASSERT_GT(area.width * area.height, 0);
                EXPECT_EQ(differingPixels(over, alone, area), 0)
                    << "card area " << area.x << "," << area.y << " " << area.width << "x" << area.height;
            }
            // The stripes do show around the card, so the comparison can see them.
            EXPECT_GT(differingPixels(over, alone, {0, 0, HostWindow::kDefaultWidth, 40}), 0);
        }
    }
    Color::setAppearance(Appearance::light);
}
