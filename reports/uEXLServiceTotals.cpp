/*
 * Keeps per-service totals in a vector ordered by service key and turns them into the fifteen
 * dictionary lines of a total block. Append places each line in key order. FoldServicesIntoOthers
 * cuts the list to fourteen lines plus an optional "others" line, and ToDictionary then writes
 * signed texts. The free functions carry those texts back into cells: SignedTextToNumber turns
 * them into numbers, ShowSign gives the cell a format that keeps the "+", and FitRowToText lets a
 * built row grow for wrapped text.
 */
#include "reports/uEXLServiceTotals.h"

#include "FormReposit/EXLBaseReport.h"
#include "outside/rtl/SysUtils.h"
#include "reports/udmEXLOnlineCardHistroy.h"

namespace hub {

// Linear search that returns the first match or nullptr. A later Append inserts into Rows and may
// leave the returned pointer dangling.
TServiceTotal* TServiceTotals::FindById(int64_t idService) {
    for (auto& r : Rows)
        if (r.IdService == idService) return &r;
    return nullptr;
}

TServiceTotal* TServiceTotals::FindByName(const std::string& service) {
    for (auto& r : Rows)
        if (r.Service == service) return &r;
    return nullptr;
}

TServiceTotal& TServiceTotals::Append(int64_t idService, const std::string& service, double balance, double account) {
    auto at = Rows.begin();
    while (at != Rows.end() && at->IdService <= idService) ++at;
    TServiceTotal row;
    row.IdService = idService;
    row.Service = service;
    row.Balance = balance;
    row.Account = account;
    return *Rows.insert(at, row);
}

void TServiceTotals::FoldServicesIntoOthers(const std::string& othersName) {
    double balance = 0, account = 0;
    bool mixed = false;
    // Starts at index 14, the fifteenth line. With fourteen lines or fewer nothing is summed and
    // both sums stay 0.
    for (size_t i = kServiceLines - 1; i < Rows.size(); ++i) {
        balance += Rows[i].Balance;
        account += Rows[i].Account;
        // Each folded line is compared with the first folded one; a single differing key makes the
        // line Mixed.
        mixed |= Rows[i].IdService != Rows[kServiceLines - 1].IdService;
    }
    if (Rows.size() >= static_cast<size_t>(kServiceLines)) Rows.resize(kServiceLines - 1);
    // A zero balance sum adds no "others" line, and that includes the case of no folded lines. The
    // sums are added even for a Mixed line, so this test uses the real total.
    if (balance == 0) return;
    TServiceTotal others;
    others.IdService = kOthersServiceId;
    others.Service = othersName;
    others.Mixed = mixed;
    others.Balance = mixed ? 0 : balance;
    others.Account = mixed ? 0 : account;
    Rows.push_back(others);
}

void TServiceTotals::ToDictionary(TEXLBaseReportDM& module, bool withAccount) const {
    for (int i = 1; i <= kServiceLines; ++i) {
        // Positions past the end of Rows give null and so empty texts.
        const TServiceTotal* t = i <= static_cast<int>(Rows.size()) ? &Rows[i - 1] : nullptr;
        std::string n = std::to_string(i);
        module.AddFieldToDict("SERVICE_" + n, t ? t->Service : "");
        module.AddFieldToDict("BALANCE_" + n, t && !t->Mixed ? SignedNumberText(t->Balance) : "");
        if (withAccount) module.AddFieldToDict("ACCOUNT_" + n, t && !t->Mixed ? SignedNumberText(t->Account) : "");
    }
}

std::string SignedNumberText(double value) {
    // Adding +0.0 turns -0.0 into +0.0. For 5 the result is "+" followed by FloatToStr's text; for
    // -2 it is FloatToStr's text alone.
    value += 0.0; // no "-0"
    return (value > 0 ? "+" : "") + FloatToStr(value);
}

bool ParseSignedNumber(const std::string& text, double& value) {
    std::string t = Trim(text);
    // Only one leading "+" is dropped: " +12.5 " gives 12.5, while a lone "+" or a blank text
    // gives false.
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    return !t.empty() && TryStrToFloat(t, value);
}

std::string SignedNumberFormat(const std::string& code) {
    // The three sections are positive;negative;zero, so "0.00" gives "+0.00;-0.00;0.00".
    std::string plain = code.empty() || code == "General" ? "0.########" : code;
    return "+" + plain + ";-" + plain + ";" + plain;
}

void SignedTextToNumber(Variant& value) {
    double number = 0;
    // Non-text values stay as they are, and a text that is no number also stays text.
    if (!value.IsString()) return;
    if (Trim(value.AsString()).empty())
        value = Variant(); // a line without a total leaves its cell empty
    else if (ParseSignedNumber(value.AsString(), number))
        value = Variant(number);
}

void ShowSign(xlsx::TWorksheet& sheet, int row, int col) {
    auto cell = sheet.Cells(row, col);
    if (!cell.Value().IsNumeric()) return;
    cell.SetNumberFormat(SignedNumberFormat(cell.NumberFormat()));
}

void FitRowToText(xlsx::TEXLReport& report, xlsx::TWorksheet& sheet, int row, int col, int templRow,
                  const Variant& value) {
    if (value.IsEmptyOrNull() || !value.IsString()) return;
    // A merged cell does not count when a row is fitted to its cells: the text is measured against
    // the whole merged area of the template (each column and its gap).
    xlsx::TWorksheet& tmpl = report.TemplateSheet();
    const xlsx::TColInfo* column = tmpl.FindColumn(col);
    if (column && (column->Hidden || column->Width == 0)) return; // not shown
    // Only cells that wrap in the template row are measured.
    if (!tmpl.Range(xlsx::TCellRect{templRow, col, templRow, col}).WrapText()) return;
    xlsx::TCellRect area = tmpl.MergeArea(templRow, col);
    double width = 0;
    // Each column of the merged area adds its width plus 2/3 for its gap: two columns of 10 and 12
    // give 23.33.
    for (int c = area.Col1; c <= area.Col2; ++c) width += tmpl.ColumnWidth(c) + 2.0 / 3.0;
    xlsx::TFontInfo font = tmpl.Range(xlsx::TCellRect{templRow, col, templRow, col}).Font();
    double height = TEXLOnlineCardHistory::WrappedTextHeight(value.AsString(), width, font);
    // The row only grows, so the tallest text across the row's cells sets its height.
    if (height > sheet.RowHeight(row)) sheet.SetRowHeight(row, height);
}

} // namespace hub
