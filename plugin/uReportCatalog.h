// The report catalogue: the fixed table of the 31 statistical reports, the table handed to the
// console in Windows-1251, and the catalogue entries of the window's list and of a run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "outside/console/ConsoleIntf.h"

namespace hub {

inline constexpr int kReportCount = 31;

// One report of the catalogue (UTF-8 texts).
struct TReportInfo {
    const char* Id;          // GUID, 36 upper-case characters
    const char* Caption;     // short name shown in the list
    const char* Description; // text shown under the list
    const char* ModuleClass; // the report module's class
    const char* Sheet;       // its template sheet
    int Number;              // position in the table = parameter page
    bool PeriodHidden;       // the window hides the period group
    bool DateOnly;           // the period selectors show the date only
    bool Marked;             // drawn on light green in the list
};

// The 31 reports in catalogue order.
const TReportInfo& ReportInfo(int number);
// The table handed to the console: 31 records of Windows-1251 texts, then a record of three nulls.
const console::TReportRecord* ReportTable();
// Marker flags, one 32-bit flag a report (1 = marked).
const int32_t* ReportMarkers();
bool IsPeriodHidden(int number);
bool IsDateOnly(int number);
// The colour of a marked, unselected item: red 187, green 255, blue 187.
inline constexpr uint32_t kMarkedItemColor = 0xBBFFBB;

// A catalogue entry of the window's list.
struct TReportObject {
    std::string Id;
    std::string Name;        // the caption as stored
    std::string Caption;     // the caption after translation
    std::string Text;        // the list item's text (the translated caption)
    std::string Description; // the description after translation
    int Index = -1;          // the report number
};

// Makes the list entry of a report: with translation asked for and a Cyrillic caption, caption and
// description go through the translation service; otherwise they are the catalogue's texts.
TReportObject MakeReportObject(int number, bool translate);

// An entry of the run list.
struct TRepCaptionItem {
    std::string RecordCaption; // the current record's name when a report runs per record
    int Position = -1;         // position in the window's list
    int ReportIndex = -1;      // the report number
    std::string Id;
    std::string Text;
    // "[position] text", as messages name the item.
    std::string DisplayName() const;
};

using TRepCaptionItemList = std::vector<std::unique_ptr<TRepCaptionItem>>;

} // namespace hub
