/*
 * Reads the arguments as name and value pairs over built-in defaults and stops at the first
 * mistake. A repeated option is accepted, and its last value wins.
 */
#include "devserver/Options.h"

#include <charconv>

namespace devserver {

std::optional<Options> Options::parse(const std::vector<std::string>& arguments, std::string& error) {
    Options options;
    options.configFile = KEEPSAKE_DEVSERVER_CONFIG;
    options.fixturesDirectory = KEEPSAKE_DEVSERVER_FIXTURES;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        if (name != "--port" && name != "--config" && name != "--fixtures") {
            error = "unknown option " + name;
            return std::nullopt;
        }
        if (i + 1 == arguments.size()) {
            error = name + " needs a value";
            return std::nullopt;
        }
        // The next argument is the value whatever it looks like, even "--port"; the step also
        // keeps the loop from reading it as a name.
        const std::string& value = arguments[++i];
        if (name == "--port") {
            // from_chars stops at the first character that is no digit, so "80a" fails the end
            // test. "-1" parses and is caught by the range test, and a number too big for an int
            // gives an error code.
            const auto [end, failure] = std::from_chars(value.data(), value.data() + value.size(), options.port);
            if (failure != std::errc() || end != value.data() + value.size() || options.port < 0 ||
                options.port > 65535) {
                error = "--port needs a number from 0 to 65535";
                return std::nullopt;
            }
        } else if (name == "--config") {
            options.configFile = value;
        } else {
            options.fixturesDirectory = value;
        }
    }
    return options;
}

}  // namespace devserver
