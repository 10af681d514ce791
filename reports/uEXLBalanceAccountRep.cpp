/*
 * Reports client balances per service. Prepare skips rows with a zero balance and nothing put on
 * the account, and splits the "date_amount" text into a date and an amount. The kept rows go into
 * DS, grouped by client type and client, while DS_2 sums the balance and the amount per service
 * name. On the first build the summary service lines are laid out once: formats, folding of extra
 * services into others, and the totals written into the SERVICE_n, BALANCE_n and ACCOUNT_n fields.
 * During the build, OnSetCellValue turns signed text in the two value columns of the summary lines
 * into numbers. FormatCell hides empty service lines, shows signs, uses cost format for
 * Service1Name and fits the client and data rows to their text.
 */
#include "reports/uEXLBalanceAccountRep.h"

#include "outside/rtl/SysUtils.h"
#include "outside/texts/uResourcePack.h"

namespace hub {

namespace {

// The template rows: the client header and the data row.
constexpr int kClientHeaderRow = 11;
constexpr int kDataRow = 12;
// Template rows 15 to 29 hold the fifteen summary service lines.
constexpr int kLine1 = 15, kLine15 = 29; // the report's service lines
constexpr int kServiceCol = 6;           // F; the balances in G, the last amounts in H

// A value counts as empty when it is unset, null or an empty string; a string of spaces does not.
bool IsEmptyValue(const Variant& v) { return v.IsEmptyOrNull() || (v.IsString() && v.AsString().empty()); }

} // namespace

TEXLBalanceAccount::TEXLBalanceAccount(const std::string& schema, db::TOraSession* session,
                                       db::TDataSet* listDataSet)
    : TEXLBaseRedoRadeReportDM("EXLBalanceAccount", schema, session, listDataSet) {
    ospGetBalanceAccount.SetStoredProcName("xxxx.STAT_PACK.GET_BALANCE_ACCOUNT");

    using db::TFieldType;
    auto& f = DS.FieldDefs();
    f.Add("WHO", TFieldType::ftFloat);
    f.Add("NAME_WHO", TFieldType::ftString, 30);
    f.Add("ID_CLIENT", TFieldType::ftInteger);
    // As long as the database's client names: a cut name would lose the client's identity.
    f.Add("Client_Name", TFieldType::ftString, 255);
    f.Add("ID_SERVICE", TFieldType::ftFloat);
    f.Add("NAME_SERVICE", TFieldType::ftString);
    f.Add("BALANCE", TFieldType::ftFloat);
    f.Add("DATE_ACCOUNT", TFieldType::ftString);
    // The last amount put on the account, a number so that the sheet can add and format it.
    f.Add("ACCOUNT", TFieldType::ftFloat);

    EXLRptMain.Name = "EXLRptMain";
    EXLRptMain.SetTemplate(kRedoRadeTemplate);
    auto& b = EXLRptMain.Bands();
    b.Add("Title", "A1:J7", xlsx::xlrbtTitle);
    b.Add("MasterData", "A12:J12", xlsx::xlrbtMasterData);
    b.Add("Summary", "A13:J40", xlsx::xlrbtSummary);
    // Neither group has a footer; the per-service totals are printed only in the summary lines.
    b.Add("GroupHeader1", "A8:J8", xlsx::xlrbtGroupHeader, 1, "WHO");
    b.Add("GroupHeader2", "A11:J11", xlsx::xlrbtGroupHeader, 2, "ID_CLIENT");
    EXLRptMain.OnBeforeBuild = [this](xlsx::TEXLReport&) { EXLRptMainBeforeBuild(EXLRptMain); };
    EXLRptMain.OnSetCellValue = [](xlsx::TEXLReport&, Variant& value, xlsx::TWorksheet&, xlsx::TEXLReportBand&,
                                   int col, int, int templRow) {
        // Only G and H of the summary lines are converted, before the value is written, so the
        // sheet gets numbers it can format and add.
        if ((col == kServiceCol + 1 || col == kServiceCol + 2) && templRow >= kLine1 && templRow <= kLine15)
            SignedTextToNumber(value);
    };
    EXLRptMain.OnFormatCell = [this](xlsx::TEXLReport&, Variant& value, xlsx::TWorksheet& sheet,
                                     xlsx::TEXLReportBand&, int col, int row, int templRow) {
        EXLRptMainFormatCell(value, sheet, col, row, templRow);
    };
}

void TEXLBalanceAccount::InitModule() {
    EXLReport = &EXLRptMain;
    // DS_2 is cleared here and again in each Prepare, so totals never carry over from an earlier
    // run.
    DS_2.Clear();
    TEXLBaseRedoRadeReportDM::InitModule();
    EXLRptMain.SetTemplSheet("BalanceAccount");
    AddFieldToDict("CaptionItog", "");
    for (int i = 1; i <= kServiceLines; ++i) {
        std::string n = std::to_string(i);
        AddFieldToDict("SERVICE_" + n, "");
        AddFieldToDict("BALANCE_" + n, "");
        AddFieldToDict("ACCOUNT_" + n, "");
    }
}

void TEXLBalanceAccount::RegisterDictionary() {
    TEXLBaseRedoRadeReportDM::RegisterDictionary();
    AddStandardDictionary(DictGroups | 0x7D1E);
}

void TEXLBalanceAccount::Prepare() {
    TEXLBaseRedoRadeReportDM::Prepare();
    BeforeFillHeader();
    ResetDS();
    DS_2.Clear();
    db::TOraStoredProc* proc = GetspProc();
    proc->Close();
    proc->Open();
    auto field = [&](const char* name) -> db::TField& { return proc->FieldByName(name); };
    for (proc->First(); !proc->Eof(); proc->Next()) {
        int64_t service = field("ID_SERVICE").AsLargeInt();
        std::string serviceName = field("SERVICE_NAME").AsString();
        double balance = field("BALANCE").AsFloat();
        std::string sumDate = field("SUM_DATE").AsString();
        // A row is dropped only when both hold: balance 0 and "_0". A zero balance with an amount
        // put on the account is kept.
        if (!(balance == 0 && sumDate == "_0")) {
            // "date_amount": the date of the last amount put on the account and the amount in
            // ten-thousandths; "_0" when nothing was put on it.
            size_t at = sumDate.find('_');
            // For "D_1250000" the date is "D" and the amount is 1250000 / 10000 = 125.
            std::string date = sumDate.substr(0, at);
            double account = 0;
            // With "_0" accountValue stays an empty Variant, so the ACCOUNT cell is blank rather
            // than 0, while 0 is added to the totals.
            Variant accountValue;
            if (sumDate != "_0") {
                std::string amount = at == std::string::npos ? std::string() : Trim(sumDate.substr(at + 1));
                account = StrToFloat(amount) / 10000;
                accountValue = Variant(account);
            }
            // Type 2 is firms; any other type is private persons.
            int type = static_cast<int>(field("CLIENT_TYPE").AsInteger());
            DS.AppendRecord({Variant(static_cast<double>(type)),
                             Variant(TranslateAplText(type == 2 ? rrstrFirms : rrstrPrivatePersons)),
                             Variant(field("CLIENT_ID").AsLargeInt()), Variant(field("CLIENT_NAME").AsString()),
                             Variant(static_cast<double>(service)), Variant(serviceName), Variant(balance),
                             Variant(date), accountValue});
            // Totals are keyed by service name, not id, so two services with the same name share
            // one summary line.
            if (TServiceTotal* total = DS_2.FindByName(serviceName)) {
                total->Balance += balance;
                total->Account += account;
            } else {
                DS_2.Append(service, serviceName, balance, account);
            }
        }
        // This runs for every row, dropped rows included.
        NoteService1(static_cast<double>(service), serviceName);
    }
    DS.First();
}

void TEXLBalanceAccount::FoldServicesIntoOthers() { DS_2.FoldServicesIntoOthers(TranslateAplText(rrstrOthers)); }

void TEXLBalanceAccount::EXLRptMainBeforeBuild(xlsx::TEXLReport&) {
    // The layout is guarded so it runs once on this object; folding changes DS_2 and must not be
    // applied twice.
    if (layoutDone_) return;
    layoutDone_ = true;
    SetRangeNumberFormat("G12;G15:G29;H12;H15:H29", nfkAmount);
    // Folding runs before ToDictionary, so the dictionary receives the folded lines, others
    // included.
    FoldServicesIntoOthers();
    AddFieldToDict("CAPTIONITOG", TranslateAplText(rstrSumOfService) + ":");
    DS_2.ToDictionary(*this, true);
}

void TEXLBalanceAccount::EXLRptMainFormatCell(Variant& value, xlsx::TWorksheet& sheet, int col, int row,
                                              int templRow) {
    bool line = templRow >= kLine1 && templRow <= kLine15;
    std::string r = std::to_string(row);
    if (col == kServiceCol && (templRow == kDataRow || line) && !Service1Name.empty() && value.IsString() &&
        value.AsString() == Service1Name)
        SetBuiltRangeNumberFormat("G" + r, "H" + r, nfkCost);
    // An empty service cell on a summary line hides the whole row, so unused SERVICE_n lines do
    // not show.
    if (line && col == kServiceCol && IsEmptyValue(value)) sheet.SetRowHidden(row, true);
    if (line && (col == kServiceCol + 1 || col == kServiceCol + 2)) ShowSign(sheet, row, col);
    // The row is fitted to the client name on the client header row, and to every cell of the data
    // row.
    if ((col == 2 && templRow == kClientHeaderRow) || templRow == kDataRow)
        FitRowToText(EXLRptMain, sheet, row, col, templRow, value);
}

} // namespace hub
