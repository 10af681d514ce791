#include "reports/uEXLGetLostTrn.h"

#include "outside/rtl/SysUtils.h"

namespace hub {

namespace {
// Column letters of the template sheet with the tax-number column in place.
constexpr const char* kInnColumn = "C";
constexpr const char* kServiceColumn = "I";
constexpr const char* kAmountColumn = "L";
constexpr const char* kAutoFitColumn = "K";
constexpr int kDataRow = 9;
} // namespace

TEXLGETLOSTTrn::TEXLGETLOSTTrn(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet)
    : TEXLBaseRedoRadeReportDM("EXLGETLOSTTrn", schema, session, listDataSet) {
    ospGET_LOST_TRN.SetStoredProcName("xxxx.STAT_PACK.GET_LOST_TRN");
    AutoFitOn = true;
    AutoFitColumn = kAutoFitColumn;

    auto& f = DS.FieldDefs();
    f.Add("CLIENT_ID", db::TFieldType::ftInteger);
    f.Add("CLIENT_NAME", db::TFieldType::ftString, 255);
    f.Add("DATEOF", db::TFieldType::ftString, 20);
    f.Add("DATE_REC", db::TFieldType::ftString, 20);
    f.Add("CARDGRAFNUM", db::TFieldType::ftString, 20);
    f.Add("CARD_OWNER", db::TFieldType::ftString, 255);
    // The texts of the point, the service and the operation are as wide as the procedure returns
    // them: a shorter field would cut long service names (and then a money service with a long
    // name would never match its cut name).
    f.Add("POS_FULL_NAME", db::TFieldType::ftString, 130);
    f.Add("POS_ADDRESS", db::TFieldType::ftString, 200);
    f.Add("ID_SERVICE", db::TFieldType::ftInteger);
    f.Add("SERVICE_NAME", db::TFieldType::ftString, 40);
    f.Add("OPERATION", db::TFieldType::ftString, 40);
    for (const char* name : {"AMOUNT", "BEFORE_PRICE", "BEFORE_SUMPRICE", "AFTER_PRICE", "AFTER_DISCOUNT", "AFTER_SUMPRICE"})
        f.Add(name, db::TFieldType::ftFloat);
    f.Add("INN", db::TFieldType::ftString, 30);

    EXLRep.Name = "EXLRep";
    EXLRep.SetTemplate(kRedoRadeTemplate);
    auto& b = EXLRep.Bands();
    b.Add("Title", "A1:R7", xlsx::xlrbtTitle);
    b.Add("MasterData", "A9:R9", xlsx::xlrbtMasterData);
    b.Add("Summary", "A10:R23", xlsx::xlrbtSummary);
    EXLRep.OnBeforeBuild = [this](xlsx::TEXLReport& sender) { EXLRepBeforeBuild(sender); };
    EXLRep.OnFormatCell = [this](xlsx::TEXLReport&, Variant& value, xlsx::TWorksheet&, xlsx::TEXLReportBand&, int col,
                                 int row, int templRow) { EXLRepFormatCell(value, col, row, templRow); };
}

void TEXLGETLOSTTrn::InitModule() {
    EXLReport = &EXLRep;
    TEXLBaseRedoRadeReportDM::InitModule();
    EXLRep.SetTemplSheet("GETLOSTTRN");
    AddFieldToDict("DT3", "");
    AddFieldToDict("DT4", "");
}

void TEXLGETLOSTTrn::RegisterDictionary() {
    TEXLBaseRedoRadeReportDM::RegisterDictionary();
    AddStandardDictionary(DictGroups | 0xA1C);
}

void TEXLGETLOSTTrn::Prepare() {
    // Signs of values, the client and the point of service of a terminal in the legend; the flags
    // go first because the inherited step writes the legend lines.
    SetFlags({0, 8, 11});
    TEXLBaseRedoRadeReportDM::Prepare();
    AddFieldToDict("DT3", DateTimeText(DateStart));
    AddFieldToDict("DT4", DateTimeText(DateEnd));
    // Without the tax-number column the columns right of it move one to the left; the column
    // auto-fitted after the build moves with them.
    AutoFitColumn = BuiltColumn(kAutoFitColumn);
    ResetDS();
    db::TOraStoredProc* proc = GetspProc();
    proc->Close();
    proc->ParamByName("P_SERV_DATE_START").SetAsDateTime(DT1);
    proc->ParamByName("P_SERV_DATE_END").SetAsDateTime(DT2);
    proc->ParamByName("P_DATE_START").SetAsDateTime(DateStart);
    proc->ParamByName("P_DATE_END").SetAsDateTime(DateEnd);
    proc->Open();
    for (proc->First(); !proc->Eof(); proc->Next()) {
        int clientId = proc->FieldByName("CLIENT_ID").AsInteger();
        int serviceId = proc->FieldByName("ID_SERVICE").AsInteger();
        std::string serviceName = proc->FieldByName("SERVICE_NAME").AsString();
        DS.AppendRecord({Variant(clientId),
                         Variant("[" + std::to_string(clientId) + "] " + proc->FieldByName("CLIENT_NAME").AsString()),
                         Variant(proc->FieldByName("DATEOF").AsString()),
                         Variant(proc->FieldByName("DATE_REC").AsString()),
                         Variant(proc->FieldByName("CARDGRAFNUM").AsString()),
                         Variant(proc->FieldByName("CARD_OWNER").AsString()),
                         Variant(proc->FieldByName("POS_FULL_NAME").AsString()),
                         Variant(proc->FieldByName("POS_ADDRESS").AsString()), Variant(serviceId), Variant(serviceName),
                         Variant(proc->FieldByName("OPERATION").AsString()),
                         Variant(proc->FieldByName("AMOUNT").AsFloat()),
                         Variant(proc->FieldByName("BEFORE_PRICE").AsFloat()),
                         Variant(proc->FieldByName("BEFORE_SUMPRICE").AsFloat()),
                         Variant(proc->FieldByName("AFTER_PRICE").AsFloat()),
                         Variant(proc->FieldByName("AFTER_DISCOUNT").AsFloat()),
                         Variant(proc->FieldByName("AFTER_SUMPRICE").AsFloat()),
                         Variant(proc->FieldByName("INN").AsString())});
        NoteService1(serviceId, serviceName);
    }
    DS.First();
}

std::string TEXLGETLOSTTrn::BuiltColumn(const std::string& letters) const {
    if (ShowINN || ColumnLetterToIndex(letters) < ColumnLetterToIndex(kInnColumn)) return letters;
    return ColumnIndexToLetter(ColumnLetterToIndex(letters) - 1);
}

void TEXLGETLOSTTrn::EXLRepBeforeBuild(xlsx::TEXLReport&) {
    // Quantity in amount digits, prices in currency digits, sums and the discount in cost digits
    // (the data row and the total rows below it).
    SetRangeNumberFormat("L9", "L11", nfkAmount);
    SetRangeNumberFormat("M9", nfkCurrency);
    SetRangeNumberFormat("N9", "Q11", nfkCost);
    SetRangeNumberFormat("O9", nfkCurrency);
    if (!ShowINN) DeleteColumn(kInnColumn);
}

void TEXLGETLOSTTrn::EXLRepFormatCell(Variant& value, int col, int row, int templRow) {
    // The template has lost the tax-number column by now when it is hidden, so the service and
    // quantity columns are looked for where they stand after that.
    if (templRow != kDataRow || col != ColumnLetterToIndex(BuiltColumn(kServiceColumn))) return;
    if (!Service1Name.empty() && value.IsString() && value.AsString() == Service1Name)
        SetBuiltRangeNumberFormat(BuiltColumn(kAmountColumn) + std::to_string(row), "", nfkCost);
}

} // namespace hub
