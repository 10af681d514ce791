// TServiceTotals: totals per service over a whole report, with the services beyond the sheet's
// fourteenth line folded into one "others" line, as the debtor and balance reports show them under
// their rows; and the signed text and sign-showing number format of those totals.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "outside/rtl/Variant.h"
#include "outside/xlsx/EXLReport.h"
#include "outside/xlsx/Worksheet.h"

namespace hub {

class TEXLBaseReportDM;

// The service key of the "others" line; it orders after every real service.
inline constexpr int64_t kOthersServiceId = 999999999;
// Service lines of a total block of the sheet; the last one is "others" when there are more services.
inline constexpr int kServiceLines = 15;

struct TServiceTotal {
    int64_t IdService = 0;
    std::string Service;
    double Balance = 0;
    double Account = 0; // a second total (the balance report's last top-ups)
    // "others" made of different services: their quantities have no common unit and are not added.
    bool Mixed = false;
};

class TServiceTotals {
public:
    // Ordered by service key; lines of one key keep the order they came in.
    std::vector<TServiceTotal> Rows;

    void Clear() { Rows.clear(); }
    TServiceTotal* FindById(int64_t idService);
    TServiceTotal* FindByName(const std::string& service);
    // Adds a line in its place by service key.
    TServiceTotal& Append(int64_t idService, const std::string& service, double balance, double account = 0);
    // Keeps the first fourteen lines and replaces the rest by one "others" line carrying their sums,
    // added only when the balances do not sum to 0. Lines of different services are not added: such
    // an "others" line is Mixed and carries no sums.
    void FoldServicesIntoOthers(const std::string& othersName);
    // Puts line i (1-15) into the dictionary entries "SERVICE_i" and "BALANCE_i" (and "ACCOUNT_i"
    // with the second total) as signed texts; lines beyond the totals and sums an "others" line of
    // different services cannot have stay empty.
    void ToDictionary(TEXLBaseReportDM& module, bool withAccount) const;
};

// A total as the dictionary shows it: the number with a leading "+" when it is above 0.
std::string SignedNumberText(double value);
// Reads a text of SignedNumberText back; false when it is no number.
bool ParseSignedNumber(const std::string& text, double& value);
// A number format that shows the leading "+" of positive values: "+code;-code;code".
std::string SignedNumberFormat(const std::string& code);
// The cell events of a total line: the signed text of the dictionary becomes a number...
void SignedTextToNumber(Variant& value);
// ...and its cell shows the sign in its current number format.
void ShowSign(xlsx::TWorksheet& sheet, int row, int col);
// Lets the built row grow to show a text wrapped in its cell (merged or not) of the template row;
// texts of hidden columns and of cells that do not wrap count for nothing.
void FitRowToText(xlsx::TEXLReport& report, xlsx::TWorksheet& sheet, int row, int col, int templRow,
                  const Variant& value);

} // namespace hub
