// Fills a processing-centre database with deterministic demo data of a size preset.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hub::dbgen {

// The last moment of the generated data; every date of the data lies at or before it.
inline constexpr const char* kDataEnd = "2026-11-30 23:59:59";

struct TPreset {
    std::string Name;
    int Emitents;        // the own emitent and the alien ones
    int Clients;
    int CardsPerClient;  // average
    int Pos;             // points of service
    int Days;            // days of activity up to kDataEnd
    int64_t Transactions;
};

// The presets test, demo and large; throws std::runtime_error naming an unknown preset.
TPreset PresetByName(const std::string& name);
std::vector<std::string> PresetNames();

struct TGenStats {
    int64_t Clients = 0, Cards = 0, Transactions = 0, AccountMoves = 0;
};

// Writes the data of the preset into db, whose schema and reference data exist already. The same
// preset and seed write the same rows in the same order.
TGenStats GenerateData(sqlite3* db, const TPreset& preset, uint64_t seed);

} // namespace hub::dbgen
