#pragma once

#include <memory>

#include "platform/ui/controllers/ViewController.h"

// The base of the screens with a banner area: on every appearance it hides the scene's banner
// container once the configuration has been loaded (isR present, whatever its value).
class BannerVC : public ui::ViewController {
public:
    // The scene's banner container; the storyboard connects it.
    std::weak_ptr<ui::View> bannerContainerView;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    virtual void setupBanner();

    // Makes "BannerVC" and its outlet known to storyboards; screens derive their entries from it.
    static void registerClass();
};
