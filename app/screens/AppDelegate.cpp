#include "app/screens/AppDelegate.h"

#include "app/library/BasicTableViewCell.h"
#include "app/library/BookmarksVC.h"
#include "app/library/CollectionsVC.h"
#include "app/library/HistoryVC.h"
#include "app/screens/BannerVC.h"
#include "app/screens/FindVC.h"
#include "app/screens/PostDetailVC.h"
#include "app/screens/SplashVC.h"
#include "platform/core/Console.h"
#include "platform/ui/controllers/Application.h"
#include "platform/ui/controllers/PhotoLibraryPrompt.h"
#include "platform/ui/controllers/Window.h"
#include "platform/ui/storyboard/Storyboard.h"

AppDelegate& AppDelegate::shared() {
    static AppDelegate* delegate = new AppDelegate();
    return *delegate;
}

bool AppDelegate::launch(ui::HostWindow* host) {
    registerClasses();
    // The first save asks for photo-library access with the system-style alert.
    ui::installPhotoLibraryPrompt();
    auto board = ui::Storyboard::named("Main");
    if (!board) {
        for (const auto& fault : board.error()) core::Console::print("❌ " + fault);
        return false;
    }
    window = ui::Window::make(host);
    window->setRootViewController((*board)->instantiateInitialViewController());
    didFinishLaunching();
    window->makeKeyAndVisible();
    return true;
}

bool AppDelegate::didFinishLaunching() {
    ui::Application::shared().setIdleTimerDisabled(true);
    return true;
}

void AppDelegate::registerClasses() {
    // Bases before the classes that derive their entries from them.
    BannerVC::registerClass();
    SplashVC::registerClass();
    FindVC::registerClass();
    PostDetailVC::registerClass();
    BasicTableViewCell::registerClass();
    HistoryVC::registerClass();
    CollectionsVC::registerClass();
    BookmarksVC::registerClass();
}
