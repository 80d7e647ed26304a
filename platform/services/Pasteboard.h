#pragma once

#include <optional>
#include <string>

namespace services {

// The desktop clipboard's text. Main thread only; needs the GUI application.
class Pasteboard {
public:
    static Pasteboard& general();

    // The clipboard's text as UTF-8, or none when it holds no text.
    std::optional<std::string> string() const;
    // Replaces the clipboard's contents with the text.
    void setString(const std::string& text);
    // Whether the clipboard holds text (possibly empty).
    bool hasStrings() const;

private:
    Pasteboard() = default;
};

}  // namespace services
