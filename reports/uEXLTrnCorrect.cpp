/*
 * Builds the correction sheet. Prepare copies each row of get_trn_correct for the whole days of
 * DT1 to DT2 into DS. It turns the scheme and card numbers, which arrive as text, into numbers or
 * nulls, and passes each row's service to NoteService1. The sheet shows each correction's old and
 * new values under the two captions registered in RegisterDictionary. BeforeBuild sets the digits
 * per column, and FormatCell switches the quantities of rows whose service name equals
 * Service1Name to cost digits.
 */
#include "reports/uEXLTrnCorrect.h"

#include "outside/rtl/DateUtils.h"
#include "outside/rtl/SysUtils.h"
#include "outside/rtl/Texts.h"
#include "outside/texts/uResourcePack.h"

namespace hub {

TEXLTrnCorrect::TEXLTrnCorrect(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet)
    : TEXLBaseRedoRadeReportDM("EXLTrnCorrect", schema, session, listDataSet) {
    ospGetTrnCorrect.SetStoredProcName("xxxx.stat_pack.get_trn_correct");

    auto& f = DS.FieldDefs();
    // Prepare's AppendRecord fills these fields by position, so a new field must take the same
    // place in both lists.
    f.Add("DATEOF", db::TFieldType::ftDateTime);
    f.Add("NOMER_SCHEMY", db::TFieldType::ftFloat);
    f.Add("SCHEMA", db::TFieldType::ftString, 50);
    f.Add("CARDGRAFNUM", db::TFieldType::ftFloat);
    f.Add("OPERATION", db::TFieldType::ftString, 100);
    f.Add("SERVICE_NAME", db::TFieldType::ftString, 100);
    f.Add("POS_FULL_NAME", db::TFieldType::ftString, 100);
    for (const char* name : {"OLD_PRICE", "OLD_SUM", "OLD_AMOUNT", "NEW_PRICE", "NEW_SUM", "NEW_AMOUNT", "SERVICE_ID"})
        f.Add(name, db::TFieldType::ftFloat);

    EXLRptMain.Name = "EXLRptMain";
    EXLRptMain.SetTemplate(kRedoRadeTemplate);
    auto& b = EXLRptMain.Bands();
    b.Add("Title", "A1:N8", xlsx::xlrbtTitle);
    b.Add("MasterData", "A10:N10", xlsx::xlrbtMasterData);
    b.Add("Summary", "A12:N22", xlsx::xlrbtSummary);
    EXLRptMain.OnBeforeBuild = [this](xlsx::TEXLReport& sender) { EXLRptMainBeforeBuild(sender); };
    EXLRptMain.OnFormatCell = [this](xlsx::TEXLReport&, Variant& value, xlsx::TWorksheet&, xlsx::TEXLReportBand&,
                                     int col, int row, int templRow) { EXLRptMainFormatCell(value, col, row, templRow); };
}

void TEXLTrnCorrect::InitModule() {
    EXLReport = &EXLRptMain;
    TEXLBaseRedoRadeReportDM::InitModule();
    EXLRptMain.SetTemplSheet("TrnCorrect");
}

void TEXLTrnCorrect::RegisterDictionary() {
    TEXLBaseRedoRadeReportDM::RegisterDictionary();
    AddStandardDictionary(DictGroups | 0x1C0E);
    // Captions of the two halves of a correction.
    AddResFieldToDict("BeforeCorrection", TranslateAplText(rrstrBeforeCorrection));
    AddResFieldToDict("AfterCorrection", TranslateAplText(rrstrAfterCorrection));
}

namespace {
// A number sent as text; a text that is none gives null.
Variant NumberOfText(const std::string& text) {
    double value = 0;
    // Blanks around the number are ignored, so " 42 " gives 42. An empty or non-numeric text gives
    // null rather than 0.
    return TryStrToFloat(Trim(text), value) ? Variant(value) : Variant::Null();
}
} // namespace

void TEXLTrnCorrect::Prepare() {
    SetFlags({11});
    TEXLBaseRedoRadeReportDM::Prepare();
    ResetDS();
    db::TOraStoredProc* proc = GetspProc();
    proc->Close();
    // Whole days: a DT1 of 09:15 is sent as midnight of its day, and a DT2 as 23:59:59.999 of its
    // day.
    proc->ParamByName("P_DATE_OF_START").SetAsDateTime(DateOf(DT1));
    proc->ParamByName("P_DATE_OF_END").SetAsDateTime(EndOfTheDay(DT2));
    proc->Open();
    // With no rows DS stays empty after ResetDS, and there is nothing to rewind.
    if (proc->IsEmpty()) return;
    for (proc->First(); !proc->Eof(); proc->Next()) {
        double serviceId = proc->FieldByName("SERVICE_ID").AsFloat();
        std::string serviceName = proc->FieldByName("SERVICE_NAME").AsString();
        // DS field SCHEMA is filled from the cursor's NAME_SCHEMA, and CARDGRAFNUM from GR_NOMER.
        DS.AppendRecord({Variant::Date(proc->FieldByName("DATEOF").AsDateTime()),
                         NumberOfText(proc->FieldByName("NOMER_SCHEMY").AsString()),
                         Variant(proc->FieldByName("NAME_SCHEMA").AsString()),
                         NumberOfText(proc->FieldByName("GR_NOMER").AsString()),
                         Variant(proc->FieldByName("OPERATION").AsString()), Variant(serviceName),
                         Variant(proc->FieldByName("POS_FULL_NAME").AsString()),
                         Variant(proc->FieldByName("OLD_PRICE").AsFloat()), Variant(proc->FieldByName("OLD_SUM").AsFloat()),
                         Variant(proc->FieldByName("OLD_AMOUNT").AsFloat()),
                         Variant(proc->FieldByName("NEW_PRICE").AsFloat()), Variant(proc->FieldByName("NEW_SUM").AsFloat()),
                         Variant(proc->FieldByName("NEW_AMOUNT").AsFloat()), Variant(serviceId)});
        // The service id passes through an int cast, so any fractional part is dropped.
        NoteService1(static_cast<int>(serviceId), serviceName);
    }
    DS.First();
}

void TEXLTrnCorrect::EXLRptMainBeforeBuild(xlsx::TEXLReport&) {
    // Prices with currency digits, quantities with amount digits, sums with cost digits.
    SetRangeNumberFormat("H10;K10", nfkCurrency);
    SetRangeNumberFormat("I10;L10", nfkAmount);
    SetRangeNumberFormat("J10;M10", nfkCost);
}

void TEXLTrnCorrect::EXLRptMainFormatCell(Variant& value, int col, int row, int templRow) {
    // The quantities of the money service are money: cost digits on its own rows only.
    if (col == 6 && templRow == 10 && !Service1Name.empty() && value.IsString() && value.AsString() == Service1Name) {
        std::string r = std::to_string(row);
        // Both quantity columns of the built row, old and new, switch from the amount digits set
        // in BeforeBuild to cost digits.
        SetBuiltRangeNumberFormat("I" + r + ";L" + r, "", nfkCost);
    }
}

} // namespace hub
