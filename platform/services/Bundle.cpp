/*
 * Loads a JSON object from the Qt resources once and keeps it for the life of the process; the
 * resource and text given directly go through the same parser, fromJson.
 */
#include "platform/services/Bundle.h"

#include <QFile>

namespace services {

const Bundle& Bundle::main() {
    static const Bundle bundle = [] {
        QFile file(":/keepsake/Info.json");
        if (!file.open(QIODevice::ReadOnly)) return Bundle(std::nullopt);
        const QByteArray bytes = file.readAll();
        return fromJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }();
    return bundle;
}

Bundle Bundle::fromJson(std::string_view text) {
    // The last argument turns off exceptions, so malformed text gives a discarded value.
    auto document = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) return Bundle(std::nullopt);
    return Bundle(std::move(document));
}

Bundle::Bundle(std::optional<nlohmann::json> infoDictionary) : info(std::move(infoDictionary)) {}

}  // namespace services
