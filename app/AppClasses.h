#pragma once

// Makes every controller and view class of the application known to storyboards. It names the
// screens of app/screens and app/library alike, so it lives in the program's own folder, above
// both; AppDelegate::launch runs it.
void registerAppClasses();
