/*
 * Builds the negative-balance report. Prepare reads the stored procedure row by row into DS and,
 * in the same pass, sums the balances per service into DS_2. At the first build the template's
 * columns and bands are reshaped for the manager and client-grouping inputs, and DS_2 is folded
 * and written to the dictionary as the summary's service lines. While cells are written, balances
 * on those lines turn from signed text into numbers, and the format hook picks the cost format,
 * hides empty service lines and grows rows for long client names. The build uses the DS_2 that
 * Prepare filled.
 */
#include "reports/EXLClientDebtorRep.h"

#include "outside/rtl/SysUtils.h"
#include "outside/texts/uResourcePack.h"

namespace hub {

namespace {

// Template rows of the client header line and of the data line; the hooks compare templRow, not
// the output row, with these.
constexpr int kClientHeaderRow = 11;
constexpr int kDataRow = 12;
// Fifteen template rows, 15 through 29, inclusive in every check below.
constexpr int kLine1 = 15, kLine15 = 29; // the report's service lines
// Whichever of C and D is deleted, the service names end in D and the balances in E.
constexpr int kServiceCol = 4, kBalanceCol = 5;

// Null, empty or an empty string all count as no value, so a service line holding any of them is
// hidden.
bool IsEmptyValue(const Variant& v) { return v.IsEmptyOrNull() || (v.IsString() && v.AsString().empty()); }

} // namespace

TEXLClientDebtor::TEXLClientDebtor(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet)
    : TEXLBaseRedoRadeReportDM("EXLClientDebtor", schema, session, listDataSet) {
    ospGetBalanceNegative.SetStoredProcName("xxxx.STAT_PACK.GET_BALANCE_NEGATIVE");

    using db::TFieldType;
    // The order of these fields is the order of the values in Prepare's AppendRecord; the two must
    // change together.
    auto& f = DS.FieldDefs();
    f.Add("WHO", TFieldType::ftFloat);
    f.Add("NAME_WHO", TFieldType::ftString, 30);
    f.Add("ID_CLIENT", TFieldType::ftInteger);
    // As long as the database's client names: a cut name would lose the client's identity.
    f.Add("Client_Name", TFieldType::ftString, 255);
    f.Add("ID_SERVICE", TFieldType::ftFloat);
    f.Add("NAME_SERVICE", TFieldType::ftString);
    f.Add("BALANCE", TFieldType::ftFloat);
    f.Add("MANAGER", TFieldType::ftString, 40);

    EXLRptMain.Name = "EXLRptMain";
    EXLRptMain.SetTemplate(kRedoRadeTemplate);
    auto& b = EXLRptMain.Bands();
    b.Add("Title", "A1:H7", xlsx::xlrbtTitle);
    b.Add("MasterData", "A12:H12", xlsx::xlrbtMasterData);
    b.Add("Summary", "A13:H36", xlsx::xlrbtSummary);
    b.Add("GroupHeader1", "A8:H8", xlsx::xlrbtGroupHeader, 1, "WHO");
    b.Add("GroupHeader2", "A11:H11", xlsx::xlrbtGroupHeader, 2, "ID_CLIENT");
    EXLRptMain.OnBeforeBuild = [this](xlsx::TEXLReport& sender) { EXLRptMainBeforeBuild(sender); };
    EXLRptMain.OnSetCellValue = [](xlsx::TEXLReport&, Variant& value, xlsx::TWorksheet&, xlsx::TEXLReportBand&,
                                   int col, int, int templRow) {
        // Only the balance column of the fifteen service lines is converted; every other cell
        // keeps its value as built.
        if (col == kBalanceCol && templRow >= kLine1 && templRow <= kLine15) SignedTextToNumber(value);
    };
    EXLRptMain.OnFormatCell = [this](xlsx::TEXLReport&, Variant& value, xlsx::TWorksheet& sheet,
                                     xlsx::TEXLReportBand&, int col, int row, int templRow) {
        EXLRptMainFormatCell(value, sheet, col, row, templRow);
    };
}

void TEXLClientDebtor::InitModule() {
    EXLReport = &EXLRptMain;
    DS_2.Clear();
    TEXLBaseRedoRadeReportDM::InitModule();
    EXLRptMain.SetTemplSheet("ClientDebtor");
    AddFieldToDict("CaptionItog", "");
    // Empty placeholders for the service lines, filled at the first build by DS_2.ToDictionary.
    for (int i = 1; i <= kServiceLines; ++i) {
        AddFieldToDict("SERVICE_" + std::to_string(i), "");
        AddFieldToDict("BALANCE_" + std::to_string(i), "");
    }
}

void TEXLClientDebtor::RegisterDictionary() {
    TEXLBaseRedoRadeReportDM::RegisterDictionary();
    AddStandardDictionary(DictGroups | 0x1008);
}

void TEXLClientDebtor::BeforeFillHeader() {
    TEXLBaseRedoRadeReportDM::BeforeFillHeader();
    std::string suffix = "." + TranslateAplText(rstrAccordingToClients) + ".";
    // Compares the title's tail with the suffix: a title "X" becomes "X.<text>.", and a second
    // call finds the tail already there and leaves it.
    if (Title.size() < suffix.size() || Title.compare(Title.size() - suffix.size(), suffix.size(), suffix) != 0)
        SetTitle(Title + suffix);
}

void TEXLClientDebtor::Prepare() {
    // The emitent's number in the header is explained below the rows. The note on the signs of
    // values is left out: chosen by the emitent's mark, it may call these debts the opposite.
    SetFlags({3});
    TEXLBaseRedoRadeReportDM::Prepare();
    BeforeFillHeader();
    ResetDS();
    // Emptied again so a second Prepare does not add its balances to those of the first.
    DS_2.Clear();
    db::TOraStoredProc* proc = GetspProc();
    proc->Close();
    proc->Open();
    auto field = [&](const char* name) -> db::TField& { return proc->FieldByName(name); };
    for (proc->First(); !proc->Eof(); proc->Next()) {
        int who = static_cast<int>(field("WHO").AsInteger());
        int64_t service = field("ID_SERVICE").AsInteger();
        std::string serviceName = field("NAME_SERVICE").AsString();
        double balance = field("BALANCE").AsFloat();
        DS.AppendRecord({Variant(static_cast<double>(who)),
                         Variant(TranslateAplText(who == 1 ? rrstrFirms : rrstrPrivatePersons)),
                         Variant(field("ID_CLIENT").AsLargeInt()), Variant(field("NAME_CLIENT").AsString()),
                         Variant(static_cast<double>(service)), Variant(serviceName), Variant(balance),
                         Variant(field("MANAGER").AsString())});
        // A fixed-price account has the key of its service but a line of its own.
        TServiceTotal* total = DS_2.FindById(service);
        // An id match is kept only when the names agree, otherwise the name decides: rows (7,
        // "Fuel", -10) then (7, "Fuel fixed", -5) give two lines, -10 and -5, and a later (7,
        // "Fuel", -3) makes the first -13.
        if (total && total->Service != serviceName) total = DS_2.FindByName(serviceName);
        if (total)
            total->Balance += balance;
        else
            DS_2.Append(service, serviceName, balance);
        NoteService1(static_cast<double>(service), serviceName);
    }
    // Rewinds DS so the build starts at its first record.
    DS.First();
}

void TEXLClientDebtor::FoldServicesIntoOthers() { DS_2.FoldServicesIntoOthers(TranslateAplText(rrstrOthers)); }

void TEXLClientDebtor::EXLRptMainBeforeBuild(xlsx::TEXLReport& sender) {
    if (layoutDone_) return;
    layoutDone_ = true;
    // Set on F before C or D is deleted, so the format moves with the cells into E, where
    // kBalanceCol expects the balances.
    SetRangeNumberFormat("F12;F15:F29", nfkAmount);
    // G goes first, while the letter still names the manager column; deleting C or D before it
    // would shift that column to F.
    if (!ShowManager) DeleteColumn("G");
    if (!GroupByClient) {
        sender.Bands().Delete(2);
        DeleteColumn("C");
    } else {
        // After D is deleted, F12 names the cell that stood in G12 before.
        DeleteColumn("D");
        // The manager stands in the client's header line.
        sender.TemplateSheet().Range("F12").ClearContents();
    }
    // Folding comes before ToDictionary, so the folded lines are the ones that fill SERVICE_i and
    // BALANCE_i.
    FoldServicesIntoOthers();
    AddFieldToDict("CAPTIONITOG", TranslateAplText(rstrSumOfService) + ":");
    DS_2.ToDictionary(*this, false);
}

void TEXLClientDebtor::EXLRptMainFormatCell(Variant& value, xlsx::TWorksheet& sheet, int col, int row,
                                            int templRow) {
    bool line = templRow >= kLine1 && templRow <= kLine15;
    // On the data row and the service lines, a service name equal to Service1Name gives the
    // balance in E of the same output row the cost format.
    if (col == kServiceCol && (templRow == kDataRow || line) && !Service1Name.empty() && value.IsString() &&
        value.AsString() == Service1Name)
        SetBuiltRangeNumberFormat(ColumnIndexToLetter(kBalanceCol) + std::to_string(row), "", nfkCost);
    // A service line with no name is hidden, so only the filled lines show.
    if (line && col == kServiceCol && IsEmptyValue(value)) sheet.SetRowHidden(row, true);
    if (line && col == kBalanceCol) ShowSign(sheet, row, col);
    // A long client name wraps in its cell (merged in the client's header line); the row grows.
    if ((col == 2 && templRow == kClientHeaderRow) || templRow == kDataRow)
        FitRowToText(EXLRptMain, sheet, row, col, templRow, value);
}

} // namespace hub
