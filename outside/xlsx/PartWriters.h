// The writers of the package parts, one per part kind, which the packager assembles in fixed order.
#pragma once

#include <string>
#include <vector>

#include "outside/xlsx/Workbook.h"
#include "outside/xlsx/Zip.h"

namespace hub::xlsx {

// Writes xl/worksheets/sheetN.xml into the stream; drawingRelId is "" when the sheet has no drawing.
void WriteWorksheetPart(TZipEntryStream &out, const TWorksheet &sheet, bool selected,
                        const std::string &drawingRelId);
// Writes xl/sharedStrings.xml.
void WriteSharedStringsPart(TZipEntryStream &out, const TStringPool &strings);

// Relationship parts and content types.
struct TPartEntry {
    std::string Path;        // "xl/worksheets/sheet1.xml"
    std::string ContentType; // "" for parts covered by a default extension
};
std::string WriteContentTypesPart(const std::vector<TPartEntry> &parts,
                                  const std::vector<std::pair<std::string, std::string>> &defaults);
std::string WriteRelationshipsPart(const std::vector<TRelationship> &rels);

} // namespace hub::xlsx
