// A screen-sized tree of about 200 views (cards with shadows, rounded icons and text, laid out
// by constraints inside frame-placed rows), laid out and painted at device-pixel ratio 2.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "platform/ui/animation/LayerAnimation.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/host/HostWindow.h"
#include "platform/ui/rendering/Renderer.h"
#include "platform/ui/testing/Gallery.h"
#include "platform/ui/view/Constraint.h"
#include "platform/ui/view/Layer.h"
#include "platform/ui/view/LayoutEngine.h"
#include "platform/ui/view/View.h"

using namespace ui;

namespace {

// Each row makes 8 views, itself and 7 children, so the tree holds 25 * 8 + 1 = 201 with the root.
constexpr int kRows = 25;

std::shared_ptr<View> screen() {
    auto root = std::make_shared<View>(Rect{0, 0, 390, 844});
    root->setBackgroundColor(Color::systemGray6());
    for (int i = 0; i < kRows; ++i) {
        // Rows are 30 points high and 34 apart, at y = 8, 42, 76 and so on. The last starts at 824
        // and reaches 854, 10 points below the root's edge.
        auto row = std::make_shared<View>(Rect{16, 8.0 + i * 34, 358, 30});
        row->setBackgroundColor(Color::systemBackground());
        row->setCornerRadius(12);
        row->setShadowColor(Color::black());
        row->setShadowOpacity(0.2f);
        row->setShadowOffset({0, 4});
        // Even rows get radius 8 and odd rows 12, so the renderer has two different shadows to
        // prepare instead of one.
        row->setShadowRadius(i % 2 ? 12 : 8);
        root->addSubview(row);

        // Prepares a child for constraints and hands back the same pointer type, so label setters
        // stay available to the caller. The view joins the row here, before the constraints are
        // activated, so both ends of each one are already in the same tree.
        auto add = [&](auto view) {
            view->setTranslatesAutoresizingMaskIntoConstraints(false);
            row->addSubview(view);
            return view;
        };
        auto icon = add(std::make_shared<View>());
        icon->setBackgroundColor(Color::systemBlue().withAlphaComponent(0.1));
        icon->setCornerRadius(6);
        auto dot = add(std::make_shared<View>());
        dot->setBackgroundColor(Color::systemBlue());
        dot->setCornerRadius(4);
        auto name = add(std::make_shared<Label>("Collection number " + std::to_string(i)));
        name->setFont(Font::system(14, Font::semibold));
        auto count = add(std::make_shared<Label>(std::to_string(i * 3) + " posts"));
        count->setFont(Font::system(11));
        count->setTextColor(Color::secondaryLabel());
        auto badge = add(std::make_shared<Label>("VIDEO"));
        badge->setFont(Font::system(10, Font::bold));
        badge->setTextColor(Color::white());
        badge->setBackgroundColor(Color::black().withAlphaComponent(0.7));
        badge->setCornerRadius(6);
        badge->setTextAlignment(TextAlignment::center);
        auto chevron = add(std::make_shared<View>());
        chevron->setBackgroundColor(Color::systemGray3());
        chevron->setBorderWidth(1);
        chevron->setBorderColor(Color::systemGray4());
        chevron->setCornerRadius(2);
        auto separator = add(std::make_shared<View>());
        separator->setBackgroundColor(Color::systemGray4());
        // The row is filled from both ends. From the right, the chevron spans 344 to 350 of the
        // 358 points and the badge 292 to 336. From the left, the icon spans 8 to 30 and the name
        // starts at 38. The name may therefore reach 284 at most, and its inequality lets it stay
        // as narrow as its text. The separator's 0.5 points are one pixel at ratio 2.
        Constraint::activate({
            icon->leadingAnchor().equalTo(row->leadingAnchor(), 8), icon->centerYAnchor().equalTo(row->centerYAnchor()),
            icon->widthAnchor().equalTo(22), icon->heightAnchor().equalTo(22),
            dot->centerXAnchor().equalTo(icon->centerXAnchor()), dot->centerYAnchor().equalTo(icon->centerYAnchor()),
            dot->widthAnchor().equalTo(8), dot->heightAnchor().equalTo(8),
            name->topAnchor().equalTo(row->topAnchor(), 2), name->leadingAnchor().equalTo(icon->trailingAnchor(), 8),
            name->trailingAnchor().lessThanOrEqualTo(badge->leadingAnchor(), -8),
            count->topAnchor().equalTo(name->bottomAnchor()), count->leadingAnchor().equalTo(name->leadingAnchor()),
            badge->centerYAnchor().equalTo(row->centerYAnchor()), badge->widthAnchor().equalTo(44),
            badge->heightAnchor().equalTo(16), badge->trailingAnchor().equalTo(chevron->leadingAnchor(), -8),
            chevron->trailingAnchor().equalTo(row->trailingAnchor(), -8), chevron->centerYAnchor().equalTo(row->centerYAnchor()),
            chevron->widthAnchor().equalTo(6), chevron->heightAnchor().equalTo(12),
            separator->leadingAnchor().equalTo(name->leadingAnchor()), separator->trailingAnchor().equalTo(row->trailingAnchor()),
            separator->bottomAnchor().equalTo(row->bottomAnchor()), separator->heightAnchor().equalTo(0.5),
        });
    }
    return root;
}

// Counts the view itself and everything below it, so a view without children gives 1.
int countViews(const View& v) {
    int n = 1;
    for (const auto& s : v.subviews()) n += countViews(*s);
    return n;
}

void BM_LayoutAndRender(benchmark::State& state) {
    auto root = screen();
    // Kept across iterations, so shapes prepared in the first frame are there for the following
    // ones, as in a running window.
    Renderer renderer;
    // 390 x 844 points at two pixels per point. The ratio has to be set before a painter opens on
    // the image, so that drawing in points fills all of it.
    QImage image(780, 1688, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    for (auto _ : state) {
        LayoutEngine::layout(*root);
        // No clearing: the root's opaque background covers the frame, as in the window.
        QPainter painter(&image);
        renderer.render(*root, painter);
        // Ended before the pixels are handed to DoNotOptimize, so the painter's work is complete
        // when the iteration closes.
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    // Filled in after the loop, where the walk through the tree is not timed.
    state.counters["views"] = countViews(*root);
    state.counters["preparedShapes"] = static_cast<double>(renderer.cachedShapes());
}
BENCHMARK(BM_LayoutAndRender)->Unit(benchmark::kMillisecond);

void BM_Render(benchmark::State& state) {
    auto root = screen();
    // Laid out once, ahead of the loop, so the figure holds painting alone. Set against
    // BM_LayoutAndRender it shows what the repeated layout adds.
    LayoutEngine::layout(*root);
    Renderer renderer;
    QImage image(780, 1688, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    for (auto _ : state) {
        // No clearing: the root's opaque background covers the frame, as in the window.
        QPainter painter(&image);
        renderer.render(*root, painter);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_Render)->Unit(benchmark::kMillisecond);

// Every control once (buttons, symbols, images, text fields, the spinners) on the gallery screen.
void BM_RenderGallery(benchmark::State& state) {
    auto root = ui::testing::makeGallery();
    // The frame comes before the layout pass, which needs the root's size to place what is inside.
    root->setFrame({0, 0, 390, 844});
    LayoutEngine::layout(*root);
    Renderer renderer;
    QImage image(780, 1688, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    for (auto _ : state) {
        QPainter painter(&image);
        renderer.render(*root, painter);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_RenderGallery)->Unit(benchmark::kMillisecond);

// The screen above in a window under the loading overlay of a lookup: a dimmed cover, a card
// with a shadow, an arc turning once a second and its message.
struct LoadingWindow {
    HostWindow host;
    QImage image{780, 1688, QImage::Format_ARGB32_Premultiplied};
    LoadingWindow() {
        image.setDevicePixelRatio(2);
        auto content = screen();
        // Content first and overlay second: later subviews lie on top, so the dimmed cover is
        // blended over the rows.
        host.rootView().addSubview(content);
        auto overlay = std::make_shared<View>(Rect{0, 0, 390, 844});
        overlay->setBackgroundColor(Color::black().withAlphaComponent(0.5));
        host.rootView().addSubview(overlay);
        // Centred across the window: 115 + 160 + 115 = 390. The spinner inside is centred
        // likewise, with 50 points on each side of its 60.
        auto card = std::make_shared<View>(Rect{115, 332, 160, 160});
        card->setBackgroundColor(Color::systemBackground());
        card->setCornerRadius(16);
        card->setShadowColor(Color::black());
        card->setShadowOpacity(0.2f);
        card->setShadowOffset({0, 4});
        card->setShadowRadius(12);
        overlay->addSubview(card);
        auto spinner = std::make_shared<View>(Rect{50, 24, 60, 60});
        card->addSubview(spinner);
        spinner->layer().addSublayer(ui::testing::makeLoadingArc(true));
        auto message = std::make_shared<Label>("Loading...");
        message->setFont(Font::system(15, Font::medium));
        message->setTextAlignment(TextAlignment::center);
        message->setFrame({24, 100, 112, 36});
        card->addSubview(message);
        // Draws the first frame here, outside any timed loop. Otherwise the initial paint of the
        // whole window would be counted in the spinner benchmark.
        frame();
    }
    // One frame as the window's frame clock asks for it; the arc has turned since the last.
    // Returns the points repainted.
    double frame() {
        // A frame has to be requested before renderFrame is called, even when nothing in the tree
        // was changed by hand.
        host.scheduleFrame(Invalidation::display);
        QPainter painter(&image);
        double points = 0;
        // Adds up the areas of the returned rectangles; one of 100 x 40 counts as 4,000 points.
        for (const QRect& r : host.renderFrame(painter)) points += r.width() * r.height();
        return points;
    }
};

// Every pixel of the window repainted, as each frame was before damage was tracked.
void BM_WindowFrameWhole(benchmark::State& state) {
    LoadingWindow window;
    double points = 0;
    for (auto _ : state) {
        // Called for each frame, since the damage is used up by drawing it. This line is the one
        // difference from the spinner benchmark.
        window.host.damageAll();
        points = window.frame();
        benchmark::DoNotOptimize(window.image.constBits());
    }
    state.counters["paintedPoints"] = points;
}
BENCHMARK(BM_WindowFrameWhole)->Unit(benchmark::kMicrosecond);

// The same window when only the arc has turned: the frame repaints what the arc covers.
void BM_WindowFrameSpinnerOnly(benchmark::State& state) {
    LoadingWindow window;
    double points = 0;
    for (auto _ : state) {
        points = window.frame();
        benchmark::DoNotOptimize(window.image.constBits());
    }
    // The value of the last frame, not an average. The area can vary a little with the arc's
    // angle.
    state.counters["paintedPoints"] = points;
}
BENCHMARK(BM_WindowFrameSpinnerOnly)->Unit(benchmark::kMicrosecond);

void BM_Layout(benchmark::State& state) {
    auto root = screen();
    for (auto _ : state) {
        LayoutEngine::layout(*root);
        // Makes the compiler treat the frames written by the layout as read, so the pass cannot be
        // dropped as unused work.
        benchmark::ClobberMemory();
    }
    state.counters["views"] = countViews(*root);
}
BENCHMARK(BM_Layout)->Unit(benchmark::kMillisecond);

// Every constraint set solved afresh, as on the first pass of a new screen.
void BM_LayoutCold(benchmark::State& state) {
    auto root = screen();
    for (auto _ : state) {
        // Lies inside the timed part, so the cost of emptying the cache is included. BM_Layout
        // leaves the cache alone, and the difference between the two shows what it saves.
        LayoutEngine::clearCache();
        LayoutEngine::layout(*root);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LayoutCold)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Has to precede the application object, which picks its platform plugin when constructed. A
    // platform already chosen in the environment is kept; the fallback lets the run work without a
    // display.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
