#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/NetworkManager.h"
#include "app/backend/Records.h"
#include "platform/ui/controllers/ViewController.h"

// The one handling of a lookup's reply, run on the screen that looked the post up: hides the
// loading overlay, then shows "No Result", pushes the detail screen (isR false) or presents
// the save-to-collection sheet (isR true or absent). Main thread only.

// The completion of every "/getHomeResponse" lookup.
void handleHomeResponse(const std::shared_ptr<ui::ViewController>& screen, NetworkManager::Result<HomeModel> result,
                        const std::string& link);
// "No Result" with the message; "Try Again" and "Send Mail" unless retry is false; "OK" last.
void showNoResultAlert(const std::shared_ptr<ui::ViewController>& screen, const std::optional<std::string>& message,
                       std::optional<bool> retryAllowed, const std::string& link);
// Looks the link up again with a fresh token, under the loading overlay; returns at once.
void retryPostLookup(const std::shared_ptr<ui::ViewController>& screen, const std::string& link);
// The post feedback mail for the link.
void mailLookupFeedback(const std::shared_ptr<ui::ViewController>& screen, const std::string& link);
// Pushes a fresh "PostDetailVC" with the media and the link; nothing outside a navigation stack.
void openPostDetail(const std::shared_ptr<ui::ViewController>& screen, const std::vector<Media>& medias,
                    const std::string& link);
// Presents the save-to-collection sheet, unanimated, for the link as a post without thumbnail.
void presentSaveToCollection(const std::shared_ptr<ui::ViewController>& screen, bool isVideo, const std::string& link);
