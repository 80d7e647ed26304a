/*
 * Collects the device facts once and turns them into the shared record. Gathering and fallbacks
 * are separate steps: gather() keeps an absent value absent, and the constructor replaces it, so
 * facts supplied by hand get the same defaults as real ones.
 */
#include "app/backend/Globals.h"

#include <chrono>

#include "app/backend/DeviceModelName.h"
#include "platform/core/Locale.h"
#include "platform/core/Settings.h"
#include "platform/services/DeviceInfo.h"

namespace {

std::string shortVersion(const services::Bundle& bundle) {
    const auto& info = bundle.infoDictionary();
    // The bundle may have no information dictionary, so this check must precede the search in it.
    if (!info) return {};
    const auto found = info->find("CFBundleShortVersionString");
    // A value of another type, such as a number, counts as missing; get<std::string>() would throw
    // on it.
    if (found == info->end() || !found->is_string()) return {};
    return found->get<std::string>();
}

}  // namespace

DeviceFacts DeviceFacts::gather() {
    // Braced initialisation runs in the order written, which is the record's field order.
    return DeviceFacts{
        .modelName = deviceModelName(),
        .systemVersion = services::DeviceInfo::systemVersion(),
        .bundle = services::Bundle::main(),
        .languageCode = core::Locale::current().languageCode(),
        .vendorIdentifier = services::DeviceInfo::vendorIdentifier(),
        .deviceName = services::DeviceInfo::deviceName(),
        .mail = core::Settings::shared().text("supportMail", ""),
    };
}

Globals& Globals::shared() {
    // The facts are gathered only when this line first runs, so later changes to the settings or
    // locale do not reach the stored fields.
    static Globals instance(DeviceFacts::gather());
    return instance;
}

Globals::Globals(const DeviceFacts& facts)
    : modelName(facts.modelName),
      iosVersion(facts.systemVersion),
      appVersion(shortVersion(facts.bundle)),
      language(facts.languageCode.value_or("")),
      deviceID(facts.vendorIdentifier.value_or("device-id")),
      deviceName(facts.deviceName),
      mail(facts.mail) {}

std::string Globals::todayDateString() const {
    // The clock and locale are read on each call, so the text changes after midnight or a change
    // of locale.
    return core::formatDate(std::chrono::system_clock::now(), "yyyyMMdd", core::Locale::current());
}
