// The rules of the report module chain that need neither a database nor a workbook: file name
// cleaning, number format codes, the elapsed-time text, the emitent caption, the note and legend
// lines of a report header, and the tick counter of timed runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "outside/rtl/DateUtils.h"

namespace hub {

// Turns carriage return, blank, double quote, asterisk, slash, colon, less-than, greater-than,
// question mark, square brackets, backslash and vertical bar into "_".
std::string CleanFileNamePart(const std::string& name);
// Cleans the file name part of a path and puts the folder part back in front.
std::string SanitizeFileName(const std::string& path);
// The folder part with its trailing "/" ("" for a bare name) and the file name part.
std::string ExtractFilePath(const std::string& path);
std::string ExtractFileName(const std::string& path);
// The extension with its dot ("" when there is none).
std::string ExtractFileExt(const std::string& path);

// The number format code of a figure with the given decimal places: "#,##0.00" for 2, "#,##0" for 0.
std::string BuildNumberFormatCode(int digits, const std::string& thousands = ",", const std::string& decimal = ".");

// The module's date-time format: the locale's date format and long time format, with "tt" shown as
// "AM/PM".
std::string ModuleDateTimeFormat();

// Milliseconds as minutes:seconds:milliseconds, the last part three digits ("1:1:234", "0:1:000").
std::string FormatElapsedTime(long long milliseconds);

// Starts, stops and measures a run in milliseconds.
class TTickInfo {
public:
    void Start();
    void Stop();
    // now - start while running, stop - start afterwards.
    long long Elapsed() const;
    bool Running() const { return running_; }

private:
    long long start_ = 0;
    long long stop_ = 0;
    bool running_ = false;
};

// The "Emitent" header value: the emitent caption with the number zero-padded to four digits in
// square brackets before the name ("[0007]X").
std::string EmitentCaption(int number, const std::string& name);

// The note and legend flags of a report header (bit n = flag n).
using TSummaryFlags = uint32_t;
inline constexpr TSummaryFlags SummaryFlag(int n) { return TSummaryFlags(1) << n; }
inline constexpr int kSummaryDataInfoCount = 12;

// The header lines "SummaryDataInfo1".."SummaryDataInfo12" for the flags: the note heading and
// notes, then the legend heading and legends, then the extra lines of flag 16; at most twelve.
std::vector<std::string> BuildSummaryDataInfo(TSummaryFlags flags, int emitentMark,
                                              const std::vector<std::string>& extraLines);

} // namespace hub
