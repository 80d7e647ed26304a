/*
 * Keeps a snapshot of the configuration and the shared settings at the first initialisation.
 */
#include "platform/services/MediationSdk.h"

#include <cassert>

#include "platform/core/MainQueue.h"

namespace services {

MediationSdk& MediationSdk::shared() {
    static MediationSdk* sdk = new MediationSdk();
    return *sdk;
}

void MediationSdk::initialize(InitializationConfiguration configuration, std::function<void()> completion) {
    assert(core::MainQueue::isMainThread());
    // The completion of an ignored repeat call is dropped too, so a caller must not wait for it.
    if (configuration_) return;
    configuration_ = std::move(configuration);
    initializedSettings_ = settings;
    if (completion) core::MainQueue::async(std::move(completion));
}

}  // namespace services
