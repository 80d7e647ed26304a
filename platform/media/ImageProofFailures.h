#pragma once

#include <string>

namespace media {

// Why an image proof refuses a file, in the same words whichever reader found it.
inline const std::string kDamagedImage = "The image file is damaged.";
inline const std::string kIncompleteImage = "The image file is incomplete.";

}  // namespace media
