// The readable source of the template workbook: one text file per sheet, read into a workbook that
// the template builder writes as RedoRadeHubRep.xlsx. The format is described in README.md.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "outside/xlsx/Workbook.h"

namespace hub::templates {

// A band as the source documents it (the report modules set their bands themselves).
struct TBandNote {
    std::string Sheet, Name, Range, Kind;
};

// Reads the sources (in the order given: one sheet each) into a workbook; errors name the file,
// the line and what is wrong.
std::unique_ptr<xlsx::TWorkbook> BuildTemplateWorkbook(const std::vector<std::string> &sourceFiles,
                                                       std::vector<TBandNote> *bands = nullptr);
// The same from texts, each with the name used in errors.
std::unique_ptr<xlsx::TWorkbook>
BuildTemplateWorkbookFromTexts(const std::vector<std::pair<std::string, std::string>> &sources,
                               std::vector<TBandNote> *bands = nullptr);

} // namespace hub::templates
