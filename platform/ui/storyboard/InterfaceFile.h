#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <vector>

#include "platform/ui/storyboard/ClassRegistry.h"

namespace ui {

// An interface file ("NAME.xib.json" among the resources): the class of its owner, its
// top-level views as storyboard view nodes, and the owner's outlets:
//   {"owner": "MTPromoteView", "views": [view node, ...], "outlets": {"lblTitle": "title"}}
// Actions in the views go to the owner. Main thread only.
class InterfaceFile {
public:
    using Result = tl::expected<std::vector<std::shared_ptr<View>>, std::vector<std::string>>;

    // Builds the top-level views for `owner` (a controller or a view of the owner class) and
    // connects its outlets and actions; the faults name the view and what is missing, with
    // its JSON path.
    static Result load(const std::string& name, const OutletOwner& owner);
    static Result fromJson(std::string_view text, const std::string& fileName, const OutletOwner& owner);
};

}  // namespace ui
