// Pieces of the JSON files the results are written as.
#pragma once

#include <string>
#include <string_view>

namespace h2station {

// `text` as a JSON string, escaped, at the end of `json`.
void appendJsonString(std::string& json, std::string_view text);

// The shortest text that reads back as the same double, at the end of `json`; null for a value that is
// not finite.
void appendJsonNumber(std::string& json, double value);

}  // namespace h2station
