#pragma once

#include <string>

#include "app/backend/Records.h"

namespace backend {

// The lookup body: one compact JSON object with exactly "inputText" and "token".
std::string encodeRequest(const FacebookPostRequest& request);

}  // namespace backend
