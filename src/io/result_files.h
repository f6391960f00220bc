// The result files of a day: fills.csv, events.csv, energy.csv, summary.json and summary.txt, and the
// summary as a short text table for the console; a run of several days adds days.csv and a day column
// to the fills, events and energy. They format the records the day's observer collected
// (observers/day_results.h) and change nothing.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "observers/day_results.h"

namespace h2station {

// fills.csv: one row per fill of the modelled dispenser and per scheduled vehicle never connected.
void writeFillsCsv(std::FILE* out, const DayResults& results);

// events.csv: time_s,kind,detail,mass_kg for every supply and equipment event.
void writeEventsCsv(std::FILE* out, const DayResults& results);

// energy.csv: each hour's kWh by consumer (HP and MP compressor, precooling, LH2 pump, production) and
// their total, a row for every hour of the run.
void writeEnergyCsv(std::FILE* out, const DayResults& results);

// days.csv: one row per day of the run.
void writeDaysCsv(std::FILE* out, const DayResults& results);

// The detail column of an event, e.g. "HP compressor MP1->HP2".
std::string eventDetail(const EventRecord& event);

// The version of summary.json's layout: it grows when a key changes its meaning or goes.
inline constexpr int kSummarySchemaVersion = 3;

// What ran: the station file as it was named (empty for a station given by its values) and the
// KEY=VALUE settings over it, in their order. summary.json records it as "station", so that a run
// folder made anywhere says what it is a run of.
struct RunRecord {
  std::string stationFile;
  std::vector<std::string> settings;
  std::vector<std::string> notes;  // the station's notes, each naming its key, as the run printed them
};

// summary.json: its schema version and the day's verdict, then the summary's keys, as docs/results.md lists
// them, and the run's record.
std::string summaryJson(const DayResults& results, const RunRecord& run = {});

// The summary as a short table of text lines.
std::string formatSummaryTable(const DayResults& results);

// The first figure of the results that no physical day gives: a mass, an energy, a pressure or a cost
// that is not finite, or a mass or pressure below 0. The run refuses to write results that hold one.
// Returns its one-line description ("the dispensed mass is ...").
std::optional<std::string> unsoundFigure(const DayResults& results);

// Writes the five result files (fills.csv, events.csv, energy.csv, summary.json, summary.txt, and
// days.csv for a run of several days) into `directory`, which must exist; returns the path of a file
// that could not be written completely.
std::optional<std::string> writeResultFiles(const std::filesystem::path& directory, const DayResults& results,
                                            const RunRecord& run = {});

}  // namespace h2station
