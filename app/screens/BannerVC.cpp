/*
 * Hides the banner container of a screen as it appears, depending on whether the loaded
 * configuration holds isR.
 */
#include "app/screens/BannerVC.h"

#include "app/backend/Globals.h"
#include "platform/ui/storyboard/ClassRegistry.h"

void BannerVC::viewDidLoad() { ui::ViewController::viewDidLoad(); }

void BannerVC::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    setupBanner();
}

// Runs on each appearance, not once at load, so a configuration that arrives later takes effect
// the next time the screen appears.
void BannerVC::setupBanner() {
    if (!Globals::shared().conf.isR) return;
    // A scene without the outlet has nothing to hide.
    if (auto container = bannerContainerView.lock()) container->setHidden(true);
}

void BannerVC::registerClass() {
    ui::ClassRegistry::shared().controller<BannerVC>("BannerVC").outlet("bannerContainerView",
                                                                         &BannerVC::bannerContainerView);
}
