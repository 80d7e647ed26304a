// The renderer drawing to an image at device-pixel ratio 2; pixels checked where the layer
// attributes put them.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <functional>

#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/rendering/Renderer.h"
#include "platform/ui/view/View.h"

using namespace ui;

namespace {
QColor at(const QImage& image, double x, double y) {
    return image.pixelColor(static_cast<int>(x * 2), static_cast<int>(y * 2));
}

bool near(const QColor& c, const QColor& expected, int tolerance = 12) {
    return std::abs(c.red() - expected.red()) <= tolerance && std::abs(c.green() - expected.green()) <= tolerance &&
           std::abs(c.blue() - expected.blue()) <= tolerance;
}

struct Scene {
    std::shared_ptr<View> root = std::make_shared<View>(Rect{0, 0, 200, 200});
    std::shared_ptr<View> card = std::make_shared<View>(Rect{40, 40, 120, 80});
    std::shared_ptr<View> overflow = std::make_shared<View>(Rect{-20, 30, 40, 20});
    Scene() {
        root->setBackgroundColor(Color::white());
        card->setBackgroundColor(Color::rgb(0x007AFF));
        card->setCornerRadius(20);
        card->setBorderWidth(4);
        card->setBorderColor(Color::rgb(0xFF0000));
        card->setShadowColor(Color::black());
        card->setShadowOpacity(0.5f);
        card->setShadowOffset({0, 10});
        card->setShadowRadius(6);
        overflow->setBackgroundColor(Color::rgb(0x00FF00));
        root->addSubview(card);
        card->addSubview(overflow);
    }
};
}  // namespace

TEST(Render, RoundedCornerBorderAndShadowLandWhereExpected) {
    Scene scene;
    Renderer renderer;
    const QImage image = renderer.renderToImage(*scene.root, {200, 200}, 2);
    ASSERT_EQ(image.size(), QSize(400, 400));
    EXPECT_EQ(image.devicePixelRatio(), 2);

    EXPECT_TRUE(near(at(image, 41, 41), Qt::white)) << "the rounded corner leaves the background";
    EXPECT_TRUE(near(at(image, 100, 80), QColor(0x00, 0x7A, 0xFF))) << "the card's own colour inside";
    EXPECT_TRUE(near(at(image, 41.5, 80), QColor(0xFF, 0, 0))) << "the border along the left edge";
    EXPECT_TRUE(near(at(image, 100, 41), QColor(0xFF, 0, 0))) << "and along the top";
    EXPECT_TRUE(near(at(image, 100, 37), Qt::white)) << "no shadow above: it is offset downward";
    const QColor below = at(image, 100, 124);
    EXPECT_LT(below.red(), 200) << "the shadow under the card";
    EXPECT_GT(below.red(), 40) << "a soft one, not solid black";
    EXPECT_TRUE(near(at(image, 100, 150), Qt::white)) << "the shadow fades out";

    // No clipping: the subview overflowing the card is drawn, and above the card's colour.
    EXPECT_TRUE(near(at(image, 30, 80), QColor(0, 0xFF, 0)));
    // The border is drawn above subviews.
    EXPECT_TRUE(near(at(image, 41.5, 75), QColor(0xFF, 0, 0)));
}

TEST(Render, ClippingHidingAndAlpha) {
    struct Case {
        const char* name;
        std::function<void(Scene&)> change;
        Point point;
        QColor expected;
    };
    const Case cases[] = {
        {"clipped to the rounded bounds", [](Scene& s) { s.card->setClipsToBounds(true); }, {30, 80}, Qt::white},
        {"clipping keeps what is inside", [](Scene& s) { s.card->setClipsToBounds(true); }, {50, 80}, QColor(0, 0xFF, 0)},
        {"hidden subview", [](Scene& s) { s.overflow->setHidden(true); }, {30, 80}, Qt::white},
        {"half transparent card", [](Scene& s) { s.card->setAlpha(0.5); }, {100, 80}, QColor(0x80, 0xBC, 0xFF)},
        {"scaled card",
         [](Scene& s) { s.card->setTransform(AffineTransform::scale(0.5, 0.5)); }, {50, 80}, Qt::white},
        {"only the top corners rounded",
         [](Scene& s) { s.card->layer().setMaskedCorners(kMinXMinYCorner | kMaxXMinYCorner); }, {158.5, 118.5},
         QColor(0xFF, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        c.change(scene);
        Renderer renderer;
        const QImage image = renderer.renderToImage(*scene.root, {200, 200}, 2);
        const QColor pixel = at(image, c.point.x, c.point.y);
        EXPECT_TRUE(near(pixel, c.expected)) << pixel.name().toStdString();
    }
}

TEST(Render, ShadowsAndRoundedFillsArePreparedOncePerShape) {
    auto root = std::make_shared<View>(Rect{0, 0, 400, 400});
    for (int i = 0; i < 20; ++i) {
        auto card = std::make_shared<View>(Rect{10.0 + i * 15, 10.0 + i * 15, 100, 60});
        card->setBackgroundColor(Color::white());
        card->setCornerRadius(16);
        card->setShadowOpacity(0.2f);
        card->setShadowOffset({0, 4});
        card->setShadowRadius(12);
        root->addSubview(card);
    }
    Renderer renderer;
    renderer.renderToImage(*root, {400, 400}, 2);
    renderer.renderToImage(*root, {400, 400}, 2);
    EXPECT_EQ(renderer.cachedShapes(), 2u);  // one shadow, one rounded fill, for twenty cards
}

TEST(Render, ALaterViewsShadowFallsOnAnEarlierOne) {
    auto root = std::make_shared<View>(Rect{0, 0, 200, 140});
    root->setBackgroundColor(Color::white());
    auto first = std::make_shared<View>(Rect{20, 20, 160, 40});
    auto second = std::make_shared<View>(Rect{20, 66, 160, 40});
    for (const auto& card : {first, second}) {
        card->setBackgroundColor(Color::white());
        card->setCornerRadius(10);
        root->addSubview(card);
    }
    second->setShadowOpacity(0.5f);
    second->setShadowOffset({0, -6});
    second->setShadowRadius(16);
    const QImage image = Renderer().renderToImage(*root, {200, 140}, 2);
    EXPECT_LT(at(image, 100, 58).red(), 250) << "the shadow reaches up onto the first card";
    EXPECT_TRUE(near(at(image, 100, 24), Qt::white, 0)) << "but not over all of it";
    EXPECT_TRUE(near(at(image, 100, 90), Qt::white, 0)) << "the second card covers its own shadow";
}

namespace {
// Opaque rounded cards with shadows, text, images and an opaque inner block over an opaque
// screen: the parts that are copied from prepared pixels and those that cover one another.
struct Screen {
    std::shared_ptr<View> root = std::make_shared<View>(Rect{0, 0, 160, 120});
    std::vector<std::shared_ptr<View>> cards;
    std::vector<std::shared_ptr<Label>> labels;
    std::shared_ptr<View> block = std::make_shared<View>(Rect{8, 6, 20, 12});
    std::shared_ptr<ImageView> photo = std::make_shared<ImageView>(Image::fromQImage(gradient()));
    std::shared_ptr<ImageView> symbol = std::make_shared<ImageView>(
        Image::fromQImage(gradient())->withRenderingMode(Image::RenderingMode::alwaysTemplate));
    static QImage gradient() {
        QImage image(64, 48, QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgba(x * 4, y * 5, 128, 64 + x * 3));
        }
        return image;
    }
    Screen() {
        root->setBackgroundColor(Color::systemGray6());
        for (int i = 0; i < 3; ++i) {
            auto card = std::make_shared<View>(Rect{10.25, 8.5 + i * 36, 140, 30});
            card->setBackgroundColor(Color::systemBackground());
            card->setCornerRadius(10);
            card->setShadowOpacity(0.3f);
            card->setShadowOffset({0, 3});
            card->setShadowRadius(10);
            auto label = std::make_shared<Label>("Row " + std::to_string(i));
            label->setFrame({34.3, 5.6, 90, 20});
            card->addSubview(label);
            root->addSubview(card);
            cards.push_back(card);
            labels.push_back(label);
        }
        block->setBackgroundColor(Color::rgb(0x34C759));
        cards[0]->addSubview(block);
        photo->setFrame({120.5, 2.25, 16, 12});
        symbol->setFrame({100, 2, 16, 12});
        cards[1]->addSubview(photo);
        cards[1]->addSubview(symbol);
    }
};
}  // namespace

TEST(Render, AFramePaintedOverTheLastEqualsAFreshOne) {
    struct Case {
        const char* name;
        std::function<void(Screen&)> change;
    };
    const Case cases[] = {
        {"new text", [](Screen& s) { s.labels[1]->setText("Another row"); }},
        {"new text colour", [](Screen& s) { s.labels[1]->setTextColor(Color::systemBlue()); }},
        {"new font", [](Screen& s) { s.labels[1]->setFont(Font::system(15, Font::bold)); }},
        {"label moved by a fraction", [](Screen& s) { s.labels[1]->setFrame({35.1, 6.2, 90, 20}); }},
        {"card moved", [](Screen& s) { s.cards[0]->setFrame({20, 14, 140, 30}); }},
        {"inner block moved", [](Screen& s) { s.block->setFrame({60, 10, 20, 12}); }},
        {"inner block hidden", [](Screen& s) { s.block->setHidden(true); }},
        {"inner block translucent", [](Screen& s) { s.block->setAlpha(0.4); }},
        {"card translucent", [](Screen& s) { s.cards[2]->setBackgroundColor(Color::white().withAlphaComponent(0.5)); }},
        {"card scaled", [](Screen& s) { s.cards[1]->setTransform(AffineTransform::scale(0.8, 0.8)); }},
        {"image resized", [](Screen& s) { s.photo->setFrame({110.5, 2.25, 24, 20}); }},
        {"new tint", [](Screen& s) { s.symbol->setTintColor(Color::systemGreen()); }},
        {"symbol resized", [](Screen& s) { s.symbol->setFrame({100, 2, 12, 9}); }},
        {"dark appearance", [](Screen&) { Color::setAppearance(Appearance::dark); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Color::setAppearance(Appearance::light);
        // One screen painted twice into the same pixels, starting from garbage, with the change between.
        Screen reused;
        Renderer renderer;
        QImage frame(320, 240, QImage::Format_ARGB32_Premultiplied);
        frame.setDevicePixelRatio(2);
        frame.fill(QColor(255, 0, 255));
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) c.change(reused);
            QPainter painter(&frame);
            renderer.render(*reused.root, painter);
        }
        // The other made with the change from the start and painted once.
        Color::setAppearance(Appearance::light);
        Screen fresh;
        c.change(fresh);
        const QImage expected = Renderer().renderToImage(*fresh.root, {160, 120}, 2);
        EXPECT_TRUE(frame == expected);
    }
    Color::setAppearance(Appearance::light);
}
