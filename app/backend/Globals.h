#pragma once

#include <optional>
#include <string>

#include "app/backend/Records.h"
#include "platform/services/Bundle.h"

// What Globals is made from: the platform's facts, gathered in field order, or a test's.
struct DeviceFacts {
    std::string modelName;
    std::string systemVersion;
    services::Bundle bundle;
    std::optional<std::string> languageCode;
    std::optional<std::string> vendorIdentifier;
    std::string deviceName;
    std::string mail;

    static DeviceFacts gather();
};

// The process-wide record of device facts and the remote configuration. Main thread only.
class Globals {
public:
    // Made on first use (gathering the facts in field order), never destroyed.
    static Globals& shared();
    // A record made from given facts, with the fallbacks applied.
    explicit Globals(const DeviceFacts& facts);

    const std::string modelName;
    const std::string iosVersion;
    // Empty when the bundle has no text under "CFBundleShortVersionString".
    const std::string appVersion;
    // Empty when the locale has no language code.
    const std::string language;
    // "device-id" when there is no vendor identifier.
    const std::string deviceID;
    const std::string deviceName;
    const std::string mail;
    // Every field absent until the configuration arrives; then replaced whole.
    AppConfig conf;

    // Today's date in the current locale, from the localized template "yyyyMMdd".
    std::string todayDateString() const;
};
