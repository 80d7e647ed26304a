#include "app/backend/RequestEncoder.h"

#include <nlohmann/json.hpp>

namespace backend {

std::string encodeRequest(const FacebookPostRequest& request) {
    const nlohmann::json body = {{"inputText", request.inputText}, {"token", request.token}};
    // A stored link could hold bytes that are not UTF-8; send them replaced rather than
    // throwing out of the lookup.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace backend
