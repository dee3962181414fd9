// The ".vrtq" export file: one record per history row, no header, no trailer.
// Record: DicOrigine, DateTexte (length-prefixed), Cat (int32 LE), Titre, Texte
// (length-prefixed, Texte filtered from RTF), ImageSize (uint32 LE), Image bytes.
#pragma once

#include "core/DataSet.h"
#include "core/OutputStream.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vrtq
{

// The file-name field's text with its extension set to ".vrtq".
std::string ExportFileNameFor(std::string_view fileNameText);

// 32-bit little-endian byte count, then the bytes.
void WriteLengthPrefixed(OutputStream& out, std::string_view text);
// Four bytes, low byte first.
void WriteUInt32(OutputStream& out, std::uint32_t value);

// Appends the record of the current row. Does not move the query.
void WriteExportRecord(const DataSet& query, OutputStream& out);

// Writes one record for every row from the current one to the last into a file
// named ExportFileNameFor(fileNameText). Throws FileCreateError, WriteError or the
// data set's errors; a failure leaves what was written before it.
void WriteExportFile(DataSet& query, std::string_view fileNameText);

// The same into any stream; the query ends at its end of data.
void WriteExportRecords(DataSet& query, OutputStream& out);

} // namespace vrtq
