#pragma once

#include <string>

// The first two characters of the user's first preferred language ("zh-Hans-CN" gives "zh"),
// "en" when there is none; prints the outcome on the console.
std::string deviceLanguage();
