/*
 * Builds the card-debtor report. Prepare reads one procedure into the dataset, one row per card
 * purse, while summing balances per service into DS_2. At the first build, the before-build
 * handler reshapes the template's columns and group bands according to GroupByClient and
 * ShowManager. It then records in ColIdx where the service balances ended up, folds the services
 * and writes the totals into the dictionary. The cell handlers rely on ColIdx to convert, hide,
 * sign and fit the service lines.
 */
#include "reports/EXLCardDebtorRep.h"

#include "outside/rtl/SysUtils.h"
#include "outside/texts/uResourcePack.h"

namespace hub {

namespace {

constexpr int kDataRow = 13;
constexpr int kClientHeaderRow = 9;
// Template rows of the first and last service line in the summary. Rows 16 to 30 are the fifteen
// rows that the I16:I30 number format also covers.
constexpr int kLine1 = 16, kLine15 = 30; // the report's service lines

// Null, unset and empty-string values all count as empty, so a service line without a name is
// treated as unused.
bool IsEmptyValue(const Variant& v) { return v.IsEmptyOrNull() || (v.IsString() && v.AsString().empty()); }

} // namespace

TEXLCardDebtor::TEXLCardDebtor(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet)
    : TEXLBaseRedoRadeReportDM("EXLCardDebtor", schema, session, listDataSet) {
    ospGetCardInfo3.SetStoredProcName("xxxx.STAT_PACK.GET_CARD_INFO_3");

    using db::TFieldType;
    auto& f = DS.FieldDefs();
    f.Add("WHO", TFieldType::ftFloat);
    f.Add("NAME_WHO", TFieldType::ftString, 30);
    f.Add("ID_CLIENT", TFieldType::ftInteger);
    // As long as the database's client names: a cut name would lose the client's identity.
    f.Add("Client_Name", TFieldType::ftString, 255);
    f.Add("Graf_num", TFieldType::ftString);
    f.Add("Owner", TFieldType::ftString, 255);
    f.Add("ID_SERVICE", TFieldType::ftFloat);
    f.Add("NAME_SERVICE", TFieldType::ftString);
    f.Add("BALANCE", TFieldType::ftFloat);
    f.Add("MANAGER", TFieldType::ftString);

    EXLRptMain.Name = "EXLRptMain";
    EXLRptMain.SetTemplate(kRedoRadeTemplate);
    auto& b = EXLRptMain.Bands();
    b.Add("Title", "A1:K7", xlsx::xlrbtTitle);
    b.Add("MasterData", "A13:K13", xlsx::xlrbtMasterData);
    b.Add("Summary", "A14:K36", xlsx::xlrbtSummary);
    b.Add("GroupHeader1", "A8:K8", xlsx::xlrbtGroupHeader, 1, "WHO");
    b.Add("GroupHeader2", "A9:K9", xlsx::xlrbtGroupHeader, 2, "ID_CLIENT");
    b.Add("GroupHeader3", "A11:K11", xlsx::xlrbtGroupHeader, 3, "Graf_num");
    EXLRptMain.OnBeforeBuild = [this](xlsx::TEXLReport& sender) { EXLRptMainBeforeBuild(sender); };
    EXLRptMain.OnSetCellValue = [this](xlsx::TEXLReport&, Variant& value, xlsx::TWorksheet&, xlsx::TEXLReportBand&,
                                       int col, int, int templRow) {
        // Only cells in the balance column ColIdx within template rows 16 to 30 go through
        // SignedTextToNumber. ColIdx must already hold its value after the column deletions, which
        // the before-build handler sets.
        if (col == ColIdx && templRow >= kLine1 && templRow <= kLine15) SignedTextToNumber(value);
    };
    EXLRptMain.OnFormatCell = [this](xlsx::TEXLReport&, Variant& value, xlsx::TWorksheet& sheet,
                                     xlsx::TEXLReportBand&, int col, int row, int templRow) {
        EXLRptMainFormatCell(value, sheet, col, row, templRow);
    };
}

void TEXLCardDebtor::InitModule() {
    EXLReport = &EXLRptMain;
    // DS_2 is emptied before the inherited setup. Every SERVICE_n and BALANCE_n field starts
    // empty, so the template's references resolve even before any totals are written.
    DS_2.Clear();
    TEXLBaseRedoRadeReportDM::InitModule();
    EXLRptMain.SetTemplSheet("CardDebtor");
    AddFieldToDict("CaptionItog", "");
    for (int i = 1; i <= kServiceLines; ++i) {
        AddFieldToDict("SERVICE_" + std::to_string(i), "");
        AddFieldToDict("BALANCE_" + std::to_string(i), "");
    }
}

void TEXLCardDebtor::RegisterDictionary() {
    TEXLBaseRedoRadeReportDM::RegisterDictionary();
    AddStandardDictionary(DictGroups | 0x1008);
}

void TEXLCardDebtor::BeforeFillHeader() {
    TEXLBaseRedoRadeReportDM::BeforeFillHeader();
    std::string suffix = "." + TranslateAplText(rstrAccordingToCards) + ".";
    // The suffix is added only when Title does not already end with it. Prepare calls this after
    // the inherited step has filled the header, so without the check a repeated fill would stack
    // the suffix. For example, "Debts" becomes "Debts" followed by ".", the translated text and
    // ".".
    if (Title.size() < suffix.size() || Title.compare(Title.size() - suffix.size(), suffix.size(), suffix) != 0)
        SetTitle(Title + suffix);
}

void TEXLCardDebtor::Prepare() {
    // The emitent's number in the header is explained below the rows. The note on the signs of
    // values is left out: chosen by the emitent's mark, it may call these debts the opposite.
    SetFlags({3});
    TEXLBaseRedoRadeReportDM::Prepare();
    BeforeFillHeader();
    ResetDS();
    // Totals restart on every Prepare; without this a second run would add its balances to the
    // first run's.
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
        // A WHO value of 1 is labelled as firms; any other value is labelled as private persons.
        DS.AppendRecord({Variant(static_cast<double>(who)),
                         Variant(TranslateAplText(who == 1 ? rrstrFirms : rrstrPrivatePersons)),
                         Variant(field("ID_CLIENT").AsLargeInt()), Variant(field("NAME_CLIENT").AsString()),
                         Variant(field("GRAF_NUM").AsString()), Variant(field("OWNER").AsString()),
                         Variant(static_cast<double>(service)), Variant(serviceName), Variant(balance),
                         Variant(field("MANAGER").AsString())});
        // A fixed-price purse has the key of its service but a line of its own.
        TServiceTotal* total = DS_2.FindById(service);
        // When the id is found but its line carries another name, the total is looked up again by
        // name. If neither lookup matches, a new line starts. For example, purses of service 7
        // named A and B end up on two lines.
        if (total && total->Service != serviceName) total = DS_2.FindByName(serviceName);
        if (total)
            total->Balance += balance;
        else
            DS_2.Append(service, serviceName, balance);
        // Every row's service is passed on here; the format handler later compares cell text with
        // Service1Name.
        NoteService1(static_cast<double>(service), serviceName);
    }
    DS.First();
}

void TEXLCardDebtor::FoldServicesIntoOthers() { DS_2.FoldServicesIntoOthers(TranslateAplText(rrstrOthers)); }

void TEXLCardDebtor::EXLRptMainBeforeBuild(xlsx::TEXLReport& sender) {
    if (layoutDone_) return;
    layoutDone_ = true;
    // The formats are set before any column is deleted, so I13 and I16:I30 name the columns as the
    // template first has them.
    SetRangeNumberFormat("I13;I16:I30", nfkAmount);
    if (!ShowManager) DeleteColumn("J");
    if (!GroupByClient) {
        // The client header, then the card header that moved into its place.
        sender.Bands().Delete(2);
        sender.Bands().Delete(2);
        DeleteColumn("C");
        DeleteColumn("C");
        ColIdx = 7;
    } else {
        // The manager stands in the client's header line.
        sender.TemplateSheet().Range("J13").ClearContents();
        DeleteColumn("E");
        DeleteColumn("E");
        DeleteColumn("E");
        ColIdx = 6;
    }
    // The services are folded after the reshaping and before DS_2 is written to the dictionary, so
    // the dictionary receives the folded totals.
    FoldServicesIntoOthers();
    AddFieldToDict("CAPTIONITOG", TranslateAplText(rstrSumOfService) + ":");
    DS_2.ToDictionary(*this, false);
}

void TEXLCardDebtor::EXLRptMainFormatCell(Variant& value, xlsx::TWorksheet& sheet, int col, int row, int templRow) {
    bool line = templRow >= kLine1 && templRow <= kLine15;
    // The service names stand left of the balances, wherever the deletions left them.
    if (col == ColIdx - 1 && (templRow == kDataRow || line) && !Service1Name.empty() && value.IsString() &&
        value.AsString() == Service1Name)
        SetBuiltRangeNumberFormat(ColumnIndexToLetter(ColIdx) + std::to_string(row), "", nfkCost);
    // A service line with an empty name hides its whole row, so unused lines among the fifteen
    // leave no gap.
    if (line && col == ColIdx - 1 && IsEmptyValue(value)) sheet.SetRowHidden(row, true);
    // Every balance cell of a service line is passed to ShowSign with its sheet position.
    if (line && col == ColIdx) ShowSign(sheet, row, col);
    // A long client name wraps in its cell (merged in the client's header line); the row grows.
    if ((col == 2 && templRow == kClientHeaderRow) || templRow == kDataRow)
        FitRowToText(EXLRptMain, sheet, row, col, templRow, value);
}

} // namespace hub
