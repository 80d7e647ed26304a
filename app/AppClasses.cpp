/*
 * Registers the application's controller and view classes for storyboards in one pass, with a
 * separate call for each class and no value passed between the calls, so a further class needs its
 * own line here.
 */
#include "app/AppClasses.h"

#include "app/library/BookmarksVC.h"
#include "app/library/CollectionsVC.h"
#include "app/library/HistoryVC.h"
#include "app/library/views/BasicTableViewCell.h"
#include "app/screens/BannerVC.h"
#include "app/screens/FindVC.h"
#include "app/screens/PostDetailVC.h"
#include "app/screens/SplashVC.h"

void registerAppClasses() {
    BannerVC::registerClass();
    SplashVC::registerClass();
    FindVC::registerClass();
    PostDetailVC::registerClass();
    BasicTableViewCell::registerClass();
    HistoryVC::registerClass();
    CollectionsVC::registerClass();
    BookmarksVC::registerClass();
}
