/*
 * Holds helpers shared by the report modules: file-name cleaning and splitting on '/', number and
 * date format codes for the workbook, and elapsed-time text from a steady-clock stopwatch. It also
 * builds the issuer caption and the note and legend lines of a report header. BuildSummaryDataInfo
 * picks those lines by bits of the flags and caps them at kSummaryDataInfoCount.
 */
#include "FormReposit/uEXLReportRules.h"

#include <chrono>

#include "outside/rtl/SysUtils.h"
#include "outside/texts/uResourcePack.h"

namespace hub {

// Replaces one character for one, so the length stays the same. '/' becomes '_' too, so only a
// name part should pass through here, as SanitizeFileName does.
std::string CleanFileNamePart(const std::string& name) {
    std::string out = name;
    for (char& c : out) {
        switch (c) {
        case '\r': case ' ': case '"': case '*': case '/': case ':': case '<': case '>': case '?':
        case '[': case '\\': case ']': case '|':
            c = '_';
            break;
        default:
            break;
        }
    }
    return out;
}

std::string ExtractFilePath(const std::string& path) {
    // Only '/' separates folders. The folder keeps its trailing slash: "dir/a.xlsx" gives "dir/".
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractFileName(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFileExt(const std::string& path) {
    std::string name = ExtractFileName(path);
    auto dot = name.rfind('.');
    // The extension includes its dot and only the last one counts: "a.b.xlsx" gives ".xlsx". A dot
    // in a folder name is never found, because only the name part is searched.
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string SanitizeFileName(const std::string& path) {
    return ExtractFilePath(path) + CleanFileNamePart(ExtractFileName(path));
}

std::string BuildNumberFormatCode(int digits, const std::string& thousands, const std::string& decimal) {
    // With no decimal places the code ends at the units: a trailing separator would be printed.
    std::string code = "#" + thousands + "##0";
    // For example, digits 2, thousands " " and decimal "," give "# ##0,00", while digits 0 or less
    // give "# ##0".
    if (digits > 0) code += decimal + std::string(digits, '0');
    return code;
}

std::string ModuleDateTimeFormat() {
    const auto& fs = FormatSettings();
    // Every "tt" of the time format becomes the workbook's "AM/PM" marker.
    return StringReplaceAll(fs.ShortDateFormat + " " + fs.LongTimeFormat, "tt", "AM/PM");
}

// Minutes are not folded into hours and seconds are not padded: 125034 ms gives "2:5:034".
std::string FormatElapsedTime(long long ms) {
    return std::to_string(ms / 60000) + ":" + std::to_string((ms % 60000) / 1000) + ":" +
           Format("%03lld", ms % 1000);
}

namespace {
long long TickMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

void TTickInfo::Start() {
    start_ = TickMs();
    running_ = true;
}

void TTickInfo::Stop() {
    stop_ = TickMs();
    running_ = false;
}

// While running, the time is measured up to now; after Stop it is measured up to the stop.
long long TTickInfo::Elapsed() const { return (running_ ? TickMs() : stop_) - start_; }

std::string EmitentCaption(int number, const std::string& name) {
    std::string text = TranslateAplText(rrstr_fmt_Emitent);
    // %.4d pads to four digits: number 42 and name "X" give "[0042]X". The value replaces the
    // first "%s" of the translated text, or is appended when the text has none.
    std::string value = Format("[%.4d]", number) + name;
    auto pos = text.find("%s");
    if (pos == std::string::npos) return text + value;
    return text.substr(0, pos) + value + text.substr(pos + 2);
}

std::vector<std::string> BuildSummaryDataInfo(TSummaryFlags flags, int emitentMark,
                                              const std::vector<std::string>& extraLines) {
    std::vector<std::string> lines;
    // Only the low 24 bits choose lines; with none of them set, even the note heading is left out.
    if ((flags & 0x00FFFFFF) == 0) return lines;
    auto has = [&](int n) { return (flags & SummaryFlag(n)) != 0; };
    auto line = [](const TResString& text, bool semicolon) {
        return TranslateAplText(text) + (semicolon ? ";" : "");
    };
    lines.push_back(TranslateAplText(rrstrNote));
    // A nonzero emitentMark chooses the first wording of the value signs.
    if (has(0)) lines.push_back(line(emitentMark != 0 ? rrstr_smb_SignsOfValues1 : rrstr_smb_SignsOfValues2, true));
    if (has(18)) lines.push_back(line(rrstrOnlineNotConfirmedInfo, false));
    if (has(1)) lines.push_back(line(rrstr_smb_DscntAsOperationPart, false));
    if (has(2)) lines.push_back(line(rrstr_smb_TotalDatasOfPOSInGroup, true));
    if (has(13)) lines.push_back(line(rrstr_smb_CardDatasOfReportDate, true));

    // 0x000FFFF8 covers bits 3 to 19. Bits 13, 16 and 18 have their own lines, so they never open
    // the legend.
    constexpr TSummaryFlags legendFlags = 0x000FFFF8 & ~SummaryFlag(13) & ~SummaryFlag(16) & ~SummaryFlag(18);
    if (flags & legendFlags) {
        // A note heading without notes under it gives way to the legend heading.
        if (lines.size() == 1) lines.pop_back();
        lines.push_back(TranslateAplText(rrstrSymbols) + ":");
        struct TLegend {
            int Flag;
            const TResString* Text;
        };
        static const TLegend legends[] = {
            {3, &rrstr_smb_Emitent},     {19, &rrstr_smb_ClientGroup},     {17, &rrstr_smb_ImportIDClientIDName},
            {4, &rrstr_smb_FilialOfEmitent}, {5, &rrstr_smb_POSGroup},     {6, &rrstr_smb_POS},
            {7, &rrstr_smb_long_Client}, {8, &rrstr_smb_Client},           {9, &rrstr_smb_Worker},
            {10, &rrstr_smb_EmitentGroup}, {11, &rrstr_smb_POSOfTerminal}, {15, &rrstr_smb_DiscountTarif},
            {14, &rrstr_smb_CardGroup},  {12, &rrstr_smb_POSOfEmitent},
        };
        // Lines follow the table's order, not the bit order, and each ends in ";" except flag 7's.
        for (const auto& l : legends)
            if (has(l.Flag)) lines.push_back(line(*l.Text, l.Flag != 7));
    }
    // The caller's extra lines appear only with bit 16, each with a ";" added.
    if (has(16))
        for (const auto& extra : extraLines) lines.push_back(extra + ";");
    // A header has room for twelve lines; further lines are dropped.
    if (lines.size() > kSummaryDataInfoCount) lines.resize(kSummaryDataInfoCount);
    return lines;
}

} // namespace hub
