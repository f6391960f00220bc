// The result files of a day: fills.csv, events.csv, energy.csv, summary.json and summary.txt, and the summary
// as a short text table for the console. They format the records the day's observer collected (day/results.h)
// and change nothing.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "observers/day_results.h"

namespace h2station {

// fills.csv: one row per fill of the modelled dispenser and per scheduled vehicle never connected.
void writeFillsCsv(std::FILE* out, const DayResults& results);

// events.csv: time_s,kind,detail,mass_kg for every supply and equipment event.
void writeEventsCsv(std::FILE* out, const DayResults& results);

// energy.csv: each hour's kWh by consumer (HP and MP compressor, precooling, LH2 pump, production) and
// their total, 24 rows.
void writeEnergyCsv(std::FILE* out, const DayResults& results);

// The detail column of an event, e.g. "HP compressor MP1->HP2".
std::string eventDetail(const EventRecord& event);

// summary.json: the summary's keys, as the README lists them.
std::string summaryJson(const DayResults& results);

// The summary as a short table of text lines.
std::string formatSummaryTable(const DayResults& results);

// Writes the five result files (fills.csv, events.csv, energy.csv, summary.json, summary.txt) into
// `directory`, which must exist; returns the path of a file that could not be written completely.
std::optional<std::string> writeResultFiles(const std::filesystem::path& directory,
                                            const DayResults& results);

}  // namespace h2station
