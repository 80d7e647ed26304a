/*
 * Turns a JSON interface file from the resources into a list of top-level views wired to an owner
 * that already exists. The text's shape and the owner's class are checked first, each failure
 * there ending the load with a single message. Then one ViewTreeBuilder makes the views, connects
 * the outlets and gathers its faults, and a single fault means no views are returned.
 */
#include "platform/ui/storyboard/InterfaceFile.h"

#include <QFile>
#include <nlohmann/json.hpp>

#include "platform/ui/storyboard/ViewTreeBuilder.h"

namespace ui {

InterfaceFile::Result InterfaceFile::load(const std::string& name, const OutletOwner& owner) {
    const std::string fileName = name + ".xib.json";
    QFile file(QStringLiteral(":/keepsake/") + QString::fromStdString(fileName));
    if (!file.open(QIODevice::ReadOnly)) return tl::unexpected(std::vector<std::string>{fileName + ": no such interface file"});
    const QByteArray bytes = file.readAll();
    return fromJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), fileName, owner);
}

InterfaceFile::Result InterfaceFile::fromJson(std::string_view text, const std::string& fileName,
                                              const OutletOwner& owner) {
    using json = nlohmann::json;
    const json document = json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return tl::unexpected(std::vector<std::string>{fileName + ": not a JSON object"});
    }
    // value() below throws on a member of the wrong type, so the type is settled here first.
    if (document.contains("owner") && !document["owner"].is_string()) {
        return tl::unexpected(std::vector<std::string>{fileName + ": \"owner\" is a class name at /owner"});
    }
    if (document.contains("views") && !document["views"].is_array()) {
        return tl::unexpected(std::vector<std::string>{fileName + ": \"views\" is a list at /views"});
    }
    const std::string ownerName = document.value("owner", std::string());
    const ClassInfo* ownerClass = ClassRegistry::shared().find(ownerName);
    // With no owner named, the class stays null and the instance check is skipped too.
    if (!ownerName.empty() && ownerClass == nullptr) {
        return tl::unexpected(std::vector<std::string>{fileName + ": unknown owner class \"" + ownerName + "\" at /owner"});
    }
    if (ownerClass != nullptr && !ownerClass->isInstance(owner)) {
        return tl::unexpected(std::vector<std::string>{fileName + ": the owner is not a " + ownerName + " at /owner"});
    }
    ViewTreeBuilder builder(fileName, ownerClass, owner);
    std::vector<std::shared_ptr<View>> views;
    const json list = document.value("views", json::array());
    for (std::size_t i = 0; i < list.size(); ++i) {
        // i stays the index in the JSON even when an earlier view came out null, so paths in
        // faults match the file.
        if (auto v = builder.build(list[i], "/views/" + std::to_string(i), true)) views.push_back(std::move(v));
    }
    // Outlets refer to views by id, so all the views are built first.
    builder.connectOutlets(document.value("outlets", json::object()), "/outlets");
    builder.finish();
    if (!builder.faults().empty()) return tl::unexpected(builder.faults());
    return views;
}

}  // namespace ui
