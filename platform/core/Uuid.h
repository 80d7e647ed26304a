#pragma once

#include <string>

namespace core {

// A random (version 4) UUID in its upper-case 36-character text form.
std::string makeUuid();

}  // namespace core
