#pragma once

#include <string>
#include <string_view>

// The marketing name of this device, computed once on first use (from any thread) and kept.
const std::string& deviceModelName();
// The machine identifier from uname, looked up.
std::string readDeviceModelName();
// The name of a device identifier ("iPhone15,2" gives "iPhone 14 Pro"); a simulator
// identifier gives "Simulator " and the name of SIMULATOR_MODEL_IDENTIFIER (else of "iOS");
// any other identifier comes back unchanged.
std::string lookUpDeviceModelName(std::string_view identifier);
