#pragma once

#include <functional>
#include <optional>
#include <string>

namespace services {

// The advertising mediation SDK, as far as the application drives it: an initialisation
// configuration, shared settings (user identifier and the terms-and-privacy flow) and
// initialisation. No advertisement is ever loaded or shown; the SDK only records what it was
// given. The SDK key never reaches the console. Main thread only.
class MediationSdk {
public:
    struct InitializationConfiguration {
        std::string sdkKey;
        // The mediation that serves the ads; the SDK's own unless told otherwise.
        std::string mediationProvider = kOwnMediationProvider;
    };

    struct TermsAndPrivacyPolicyFlowSettings {
        bool enabled = false;
        std::optional<std::string> termsOfServiceURL;
        std::optional<std::string> privacyPolicyURL;
        // Whether the flow's alert is also shown in regions under the GDPR.
        bool showTermsAndPrivacyPolicyAlertInGDPR = false;
    };

    struct Settings {
        std::string userIdentifier;
        TermsAndPrivacyPolicyFlowSettings termsAndPrivacyPolicyFlowSettings;
    };

    static constexpr const char* kOwnMediationProvider = "max";

    static MediationSdk& shared();

    // Read when the SDK initialises; set them before.
    Settings settings;

    // Records the configuration and returns at once; the completion (optional) runs later on
    // the main queue. A second initialisation is ignored.
    void initialize(InitializationConfiguration configuration, std::function<void()> completion = {});
    bool isInitialized() const { return configuration_.has_value(); }
    // The configuration and the settings as they were at initialisation; none before.
    const std::optional<InitializationConfiguration>& configuration() const { return configuration_; }
    const std::optional<Settings>& initializedSettings() const { return initializedSettings_; }

private:
    MediationSdk() = default;
    std::optional<InitializationConfiguration> configuration_;
    std::optional<Settings> initializedSettings_;
};

}  // namespace services
