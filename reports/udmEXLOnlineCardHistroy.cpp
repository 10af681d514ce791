#include "reports/udmEXLOnlineCardHistroy.h"

#include <algorithm>
#include <cmath>

#include "outside/rtl/SysUtils.h"

namespace hub {

namespace {
// The client name of the group header: a merged cell whose row is fitted to its text.
constexpr int kClientNameColumn = 3;
constexpr int kGroupHeaderRow = 8;

// Characters of a UTF-8 text.
size_t CharCount(const std::string& text) {
    size_t n = 0;
    for (unsigned char ch : text) n += (ch & 0xC0) != 0x80;
    return n;
}
} // namespace

TEXLOnlineCardHistory::TEXLOnlineCardHistory(const std::string& schema, db::TOraSession* session,
                                             db::TDataSet* listDataSet)
    : TEXLBaseRedoRadeReportDM("EXLOnlineCardHistory", schema, session, listDataSet) {
    ospGetOnlCardHistory.SetStoredProcName("xxxx.stat_pack.get_onl_card_history");

    auto& f = DS.FieldDefs();
    f.Add("ID_CLIENT", db::TFieldType::ftFloat, 0, true);
    f.Add("CLIENT_NAME", db::TFieldType::ftString, 255);
    f.Add("ID_TYPE", db::TFieldType::ftFloat, 0, true);
    f.Add("CARD_NUM", db::TFieldType::ftString, 20);
    f.Add("DATA_CHANGES", db::TFieldType::ftDateTime);
    f.Add("OPERATION_NAME", db::TFieldType::ftString, 141);
    f.Add("DETAIL", db::TFieldType::ftString, 100);
    f.Add("EMPLOYEE_NAME", db::TFieldType::ftString, 40);

    EXLRptMain.Name = "EXLRptMain";
    EXLRptMain.SetTemplate(kRedoRadeTemplate);
    auto& b = EXLRptMain.Bands();
    b.Add("Title", "A1:I6", xlsx::xlrbtTitle);
    b.Add("GroupHeader1", "A8:I8", xlsx::xlrbtGroupHeader, 1, "CLIENT_NAME", "GroupFooter1");
    b.Add("MasterData", "A10:I10", xlsx::xlrbtMasterData);
    b.Add("GroupFooter1", "A11:I11", xlsx::xlrbtGroupFooter, 1);
    b.Add("Summary", "A12:I15", xlsx::xlrbtSummary);
    EXLRptMain.OnFormatCell = [this](xlsx::TEXLReport&, Variant& value, xlsx::TWorksheet& sheet,
                                     xlsx::TEXLReportBand&, int col, int row, int templRow) {
        EXLRptMainFormatCell(value, sheet, col, row, templRow);
    };
}

void TEXLOnlineCardHistory::InitModule() {
    EXLReport = &EXLRptMain;
    TEXLBaseRedoRadeReportDM::InitModule();
    EXLRptMain.SetTemplSheet("OnlCardHist");
}

void TEXLOnlineCardHistory::RegisterDictionary() {
    TEXLBaseRedoRadeReportDM::RegisterDictionary();
    AddStandardDictionary(DictGroups | 0x1C0E);
}

void TEXLOnlineCardHistory::Prepare() {
    TEXLBaseRedoRadeReportDM::Prepare();
    ResetDS();
    db::TOraStoredProc* proc = GetspProc();
    proc->Close();
    // The whole history, whatever the report period: from the zero date to 1 January 2400.
    proc->ParamByName("p_date_start").SetAsDateTime(0);
    proc->ParamByName("p_date_end").SetAsDateTime(EncodeDate(2400, 1, 1));
    proc->Open();
    for (proc->First(); !proc->Eof(); proc->Next()) {
        DS.AppendRecord({Variant(static_cast<double>(proc->FieldByName("ID_CLIENT").AsInteger())),
                         Variant(proc->FieldByName("CLIENT_NAME").AsString()),
                         Variant(static_cast<double>(proc->FieldByName("ID_TYPE").AsInteger())),
                         Variant(proc->FieldByName("CARD_NUM").AsString()),
                         Variant::Date(proc->FieldByName("DATA_CHANGES").AsDateTime()),
                         Variant(proc->FieldByName("OPERATION_NAME").AsString()),
                         Variant(proc->FieldByName("DETAIL").AsString()),
                         Variant(proc->FieldByName("EMPLOYEE_NAME").AsString())});
    }
    DS.First();
}

double TEXLOnlineCardHistory::WrappedTextHeight(const std::string& text, double width, const xlsx::TFontInfo& font) {
    // The same character metric as the column auto-fit: a character of an 11-point font is one
    // unit of column width, a bold one a tenth more.
    double charWidth = (font.Size / 11.0) * (font.Bold ? 1.1 : 1.0);
    size_t perLine = std::max<size_t>(1, static_cast<size_t>(std::floor(std::max(width - 1.5, 1.0) / charWidth)));
    int lines = 0;
    for (const std::string& paragraph : SplitString(text, '\n')) {
        ++lines;
        size_t used = 0;
        for (const std::string& word : SplitString(paragraph, ' ')) {
            size_t n = CharCount(word);
            if (used > 0 && used + 1 + n > perLine) {
                ++lines;
                used = 0;
            }
            used += (used > 0 ? 1 : 0) + n;
            // A word longer than a line breaks where the line ends.
            while (used > perLine) {
                ++lines;
                used -= perLine;
            }
        }
    }
    lines = std::max(lines, 1);
    return std::ceil(lines * font.Size * 1.3 + 2.0);
}

void TEXLOnlineCardHistory::EXLRptMainFormatCell(Variant& value, xlsx::TWorksheet& sheet, int col, int row,
                                                 int templRow) {
    if (col != kClientNameColumn || templRow != kGroupHeaderRow) return;
    // A merged cell does not count when a row is fitted to its cells, so the text is measured
    // against the width of the whole merged area of the template (each column and its gap).
    xlsx::TWorksheet& tmpl = EXLRptMain.TemplateSheet();
    xlsx::TCellRect area = tmpl.MergeArea(templRow, col);
    double width = 0;
    for (int c = area.Col1; c <= area.Col2; ++c) width += tmpl.ColumnWidth(c) + 2.0 / 3.0;
    xlsx::TFontInfo font = tmpl.Range(xlsx::TCellRect{templRow, col, templRow, col}).Font();
    std::string text = value.IsEmptyOrNull() ? std::string() : value.AsString();
    sheet.SetRowHeight(row, WrappedTextHeight(text, width, font));
}

} // namespace hub
