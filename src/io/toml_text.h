// What the TOML readers say about a value: its kind and text for a message, and its number.
#pragma once

#include <toml++/toml.h>

#include <optional>
#include <string>
#include <string_view>

namespace h2station {

// `text` in quotes, its control characters shown as escapes so that a message stays on one line.
std::string quotedInputText(std::string_view text);

// What a value is, for a message: "the text "abc"", "the number 2.5", "a section".
std::string describeValue(const toml::node& node);

// The number of an integer or floating-point value; none for any other value.
std::optional<double> numberOfValue(const toml::node& node);

}  // namespace h2station
