#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/controllers/AlertController.h"

// The "New Collection" alert that the sheet and the collections screen share: a name field,
// "Create" and "Cancel". `create` runs with the typed name when it is not empty.
std::shared_ptr<ui::AlertController> makeNewCollectionAlert(std::function<void(const std::string& name)> create);
