// The export benchmark's fixture: seeded history rows of one dossier among a few others.
#pragma once

#include "FixtureDb.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vrtq::bench
{

// The dossier exported, and its number as the export command binds it.
inline constexpr std::int32_t kDossier = 12;
inline constexpr const char* kDossierText = "12";

inline constexpr std::size_t kDossierRows = 20000;
// Every kOtherEvery-th row belongs to another dossier, so the query has rows to skip.
inline constexpr std::size_t kOtherEvery = 126;
inline constexpr std::size_t kTotalRows = kDossierRows + kDossierRows / (kOtherEvery - 1);

// Row `index` of the fixture. `imageScale` multiplies every non-NULL image's size by a
// factor of 4 to 8 drawn per row; every other value is the same in both variants.
fixtures::HistoryRow MakeRow(std::size_t index, bool imageScale);

// Makes the fixture database at `path`: the dossiers and kTotalRows rows of MakeRow.
void BuildFixture(const std::string& path, bool imageScale);

} // namespace vrtq::bench
