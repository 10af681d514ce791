// TEXLCardWithoutTrn: the company's notional profit from the purse balances of cards not served for
// a chosen time, grouped by card type, client kind and client, with a table of subtotals per service
// under every card-type and client-kind footer and under the report total (sheet "CardWithoutTrn").
// The engine fills groups and details from DS; the subtotal tables come from three datasets of their
// own and are written into the finished sheet after the build.
#pragma once

#include <vector>

#include "Hub_SharedForms/EXLBaseRedoRadeReport.h"

namespace hub {

class TEXLCardWithoutTrn : public TEXLBaseRedoRadeReportDM {
public:
    TEXLCardWithoutTrn(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet = nullptr);

    // Length of the time without service, in days, months or years ("D", "M", "Y").
    double PeriodLength = 6;
    std::string PeriodMeasurement = "M";
    // The date the report is drawn on.
    TDateTime DateOf = 0;
    // With UseDateBegin 1 only cards last served on or after DateBegin.
    int UseDateBegin = 1;
    TDateTime DateBegin = 0;

    xlsx::TEXLReport EXLRptMain;
    db::TOraStoredProc ospGetCardWhitoutTrn{this, "ospGetCardWhitoutTrn"};
    // Subtotals per card type, client kind and service; per card type and service; per service.
    db::TMemDataSet DS_2{this, "DS_2"};
    db::TMemDataSet DS_3{this, "DS_3"};
    db::TMemDataSet DS_Total{this, "DS_Total"};

    // A footer row that asks for a subtotal table: its band, the filter text cell A of the row
    // carries, and the range the table is written into (the row below).
    struct TFooterRecord {
        std::string BandName;
        std::string Filter;
        std::string Range;
    };
    const std::vector<TFooterRecord>& Footers() const { return footers_; }

    void InitModule() override;
    void RegisterDictionary() override;
    void Prepare() override;
    db::TOraStoredProc* GetspProc() override { return &ospGetCardWhitoutTrn; }

private:
    void EXLRptMainBeforeBuild();
    void EXLRptMainFormatCell(const Variant& value, xlsx::TWorksheet& sheet, xlsx::TEXLReportBand& band, int row);
    void EXLRptMainAfterBuild(xlsx::TEXLReport& sender);
    // Adds the balance and its money value to the subtotal row of the dataset found by the key
    // fields, or appends one.
    static void Accumulate(db::TMemDataSet& ds, const std::string& keyFields, const std::vector<Variant>& keys,
                           const std::vector<Variant>& newRow, double balance, double balanceSum);

    std::vector<TFooterRecord> footers_;
    std::vector<int> footerRows_; // output rows of the footer records, for the filter texts
};

} // namespace hub
