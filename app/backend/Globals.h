#pragma once

#include <string>

#include "app/backend/Records.h"

// The process-wide record of device facts and the remote configuration. Main thread only.
class Globals {
public:
    // Made on first use (gathering the facts in field order), never destroyed.
    static Globals& shared();

    const std::string modelName;
    const std::string iosVersion;
    const std::string appVersion;
    const std::string language;
    const std::string deviceID;
    const std::string deviceName;
    const std::string mail;
    // Every field absent until the configuration arrives; then replaced whole.
    AppConfig conf;

    // Today's date in the current locale, from the localized template "yyyyMMdd".
    std::string todayDateString() const;

private:
    Globals();
};
