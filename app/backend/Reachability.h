#pragma once

#include <string>
#include <string_view>
#include <vector>

// The request token of every lookup, and whether the default route is usable.
// Type-level operations only; main thread, like their callers.
class Reachability {
public:
    Reachability() = delete;

    // A fresh 224-character token: a position block of 100 letters carrying where the time
    // digits sit, then a time block of 124 letters carrying the time in milliseconds.
    static std::string makeRequestToken();
    // True exactly when the default route is reachable without first bringing a link up.
    static bool isConnectedToNetwork();

    // The steps of the token, with the built-in tables (auth::tokenTables()).
    // `count` letters drawn uniformly and independently from a-z and A-Z.
    static std::string makeRandomLetters(std::size_t count);
    // The decimal text of `position` with each digit hidden through the position table.
    static std::string encodePositionDigits(int position);
    // 100 random letters; the i-th position's first and last hidden digit at slot s and s + 1.
    static std::string makePositionBlock(const std::vector<int>& positions, const std::vector<int>& slots);
    // The characters of `timeText`, each hidden through the time table.
    static std::string encodeTimeDigits(std::string_view timeText);
    // 124 random letters; the i-th hidden time digit at the i-th position, for as many
    // digits as there are positions.
    static std::string makeTimeBlock(std::string_view timeText, const std::vector<int>& positions);
};
