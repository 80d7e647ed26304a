#pragma once

#include <cstdint>
#include <optional>

namespace services {

// Keeps the screen from blanking through the org.freedesktop.ScreenSaver service on the
// session's bus (SessionBus: never one started for us). Without a bus or a service it prints
// one console line per attempt and carries on. Main thread only.
class ScreenSaverInhibitor {
public:
    static ScreenSaverInhibitor& shared();

    // Asks the desktop to keep the screen on (true) or lets it blank again (false); returns
    // at once, the bus answers on the main thread's event loop. Asking twice changes nothing.
    void setInhibited(bool inhibited);
    // What was last asked for.
    bool isInhibited() const { return wanted; }

    static constexpr const char* kApplicationId = "app.keepsake.Keepsake";
    static constexpr const char* kReason = "Keepsake is open";

private:
    ScreenSaverInhibitor() = default;
    // Brings the desktop's state to the wish, one call in flight at a time.
    void reconcile();

    bool wanted = false;
    bool inhibitPending = false;
    std::optional<std::uint32_t> cookie;
};

}  // namespace services
