/*
 * Builds the debtor sheet from one stored-procedure cursor that Prepare reads twice. The first
 * pass sums each client kind and group's balances per service into DS_Group, capping each group at
 * kServiceLines lines, the last of which is "others". The second pass appends one DS row per
 * cursor row and collects the report's per-service totals in DS_2. The build callbacks then
 * reshape the template once and record, for each group footer, whether its "others" line mixes
 * services, so that sum can be blanked. They also format money-service cells and hide empty
 * service lines and optional columns. Prepare must run before each build, because the build reads
 * DS, DS_Group and DS_2 as Prepare left them.
 */
#include "reports/uEXLDebtorRep.h"

#include <algorithm>
#include <map>

#include "FormReposit/uStdDictionary.h"
#include "outside/rtl/SysUtils.h"
#include "outside/texts/uResourcePack.h"

namespace hub {

namespace {

// Template rows of the sheet.
constexpr int kDataRow = 14;
// The client header row (band A13:M13) and the data row (band A14:M14) are the only rows whose
// height FormatCell fits to long text.
constexpr int kClientHeaderRow = 13;
// Each block spans fifteen template rows, one per service line. In the group block the last row is
// the "others" line whose sum SetCellValue may blank.
constexpr int kGroupLine1 = 17, kGroupLine15 = 31;   // a group's service lines
constexpr int kReportLine1 = 35, kReportLine15 = 49; // the report's service lines
constexpr int kBalanceCol = 10;                      // J

// A cell counts as empty when it is unset, null or an empty text. FormatCell hides a service line
// whose name cell is empty.
bool IsEmptyValue(const Variant& v) { return v.IsEmptyOrNull() || (v.IsString() && v.AsString().empty()); }

// "date_amount" of the cursor: the date, and the amount in ten-thousandths (0 for none).
void SplitDateAmount(const std::string& text, std::string& date, Variant& amount) {
    // Example: "X_125000" gives date "X" and amount 12.5. A text without '_' is taken whole as the
    // date, with no amount. Only the exact trimmed remainder "0" means no amount, so "0.0" gives
    // the number 0.
    size_t at = text.find('_');
    date = text.substr(0, at);
    std::string rest = at == std::string::npos ? std::string() : Trim(text.substr(at + 1));
    amount = rest.empty() || rest == "0" ? Variant() : Variant(StrToFloat(rest) / 10000);
}

} // namespace

TEXLDebtor::TEXLDebtor(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet)
    : TEXLBaseRedoRadeReportDM("EXLDebtor", schema, session, listDataSet) {
    ospGetDebtor.SetStoredProcName("xxxx.STAT_PACK.GET_DEBTOR");

    using db::TFieldType;
    auto& f = DS.FieldDefs();
    f.Add("NAME_WHO", TFieldType::ftString, 150);
    f.Add("ID_GROUP", TFieldType::ftFloat);
    f.Add("GROUP_NAME", TFieldType::ftString, 255);
    f.Add("CLIENT_TYPE", TFieldType::ftFloat);
    f.Add("CLIENT_ID", TFieldType::ftFloat);
    f.Add("CLIENT_NAME", TFieldType::ftString, 255);
    f.Add("ID_SERVICE", TFieldType::ftFloat);
    f.Add("SERVICE_NAME", TFieldType::ftString, 255);
    f.Add("BALANCE", TFieldType::ftFloat);
    f.Add("MAX_DATE", TFieldType::ftString, 60);
    // The last amount put on the account, a number so that the sheet can add and format it.
    f.Add("MD_BLNC", TFieldType::ftFloat);
    f.Add("PHONE_NUM", TFieldType::ftString);
    f.Add("CONT_FACE", TFieldType::ftString, 255);
    f.Add("COM", TFieldType::ftString, 255);
    f.Add("FOR_ORDER", TFieldType::ftString);
    f.Add("DATE_OF_BLOCKING", TFieldType::ftString);
    f.Add("MANAGER", TFieldType::ftString, 255);
    // Prepare appends records by position. The 17 fields above must therefore come first, then the
    // SERVICE_i block, then the BALANCE_i block, matching the offsets 17 and 17 + kServiceLines
    // used when rows are filled.
    for (int i = 1; i <= kServiceLines; ++i) f.Add("SERVICE_" + std::to_string(i), TFieldType::ftString, 200);
    for (int i = 1; i <= kServiceLines; ++i) f.Add("BALANCE_" + std::to_string(i), TFieldType::ftFloat);
    // Orders rows by client kind, then group, then FOR_ORDER, ignoring case. Prepare selects this
    // index or the plain insertion order.
    DS.IndexDefs().Add("SortByClientName", "CLIENT_TYPE;ID_GROUP;FOR_ORDER", db::ixCaseInsensitive);

    EXLRptMain.Name = "EXLRptMain";
    EXLRptMain.SetTemplate(kRedoRadeTemplate);
    auto& b = EXLRptMain.Bands();
    b.Add("Title", "A1:M8", xlsx::xlrbtTitle);
    b.Add("MasterData", "A14:M14", xlsx::xlrbtMasterData);
    b.Add("Summary", "A34:M61", xlsx::xlrbtSummary);
    b.Add("GroupFooter2", "A15:M32", xlsx::xlrbtGroupFooter, 2);
    b.Add("GroupHeader1", "A9:M9", xlsx::xlrbtGroupHeader, 1, "CLIENT_TYPE");
    b.Add("GroupHeader2", "A11:M11", xlsx::xlrbtGroupHeader, 2, "ID_GROUP", "GroupFooter2");
    b.Add("GroupHeader3", "A13:M13", xlsx::xlrbtGroupHeader, 3, "CLIENT_ID");
    EXLRptMain.OnBeforeBuild = [this](xlsx::TEXLReport& sender) { EXLRptMainBeforeBuild(sender); };
    EXLRptMain.OnSetCellValue = [this](xlsx::TEXLReport&, Variant& value, xlsx::TWorksheet&, xlsx::TEXLReportBand&,
                                       int col, int, int templRow) { EXLRptMainSetCellValue(value, col, templRow); };
    EXLRptMain.OnFormatCell = [this](xlsx::TEXLReport&, Variant& value, xlsx::TWorksheet& sheet,
                                     xlsx::TEXLReportBand&, int col, int row, int templRow) {
        EXLRptMainFormatCell(value, sheet, col, row, templRow);
    };
    EXLRptMain.OnAfterBuild = [this](xlsx::TEXLReport& sender, int, int) { EXLRptMainAfterBuild(sender); };
}

void TEXLDebtor::InitModule() {
    // The report pointer is set before the inherited step runs. DS_2 is emptied so a reused module
    // starts without old totals.
    EXLReport = &EXLRptMain;
    DS_2.Clear();
    TEXLBaseRedoRadeReportDM::InitModule();
    EXLRptMain.SetTemplSheet("Debtor");
    // These placeholders are registered empty here; the first build fills the caption and range
    // and writes DS_2 to the dictionary.
    AddFieldToDict("CAPTIONITOG", "");
    AddFieldToDict("Range", "");
    for (int i = 1; i <= kServiceLines; ++i) {
        std::string n = std::to_string(i);
        AddFieldToDict("SERVICE_" + n, "");
        AddFieldToDict("BALANCE_" + n, "");
        AddFieldToDict("GROUPSERVICE_" + n, "");
        AddFieldToDict("GROUPBALANCE_" + n, "");
    }
}

void TEXLDebtor::RegisterDictionary() {
    TEXLBaseRedoRadeReportDM::RegisterDictionary();
    AddStandardDictionary(DictGroups | 0x5D0E);
}

void TEXLDebtor::Prepare() {
    TEXLBaseRedoRadeReportDM::Prepare();
    BeforeFillHeader();
    // The procedure always receives BeginRange <= EndRange. For example, -100 and -500 arrive as
    // begin -500 and end -100.
    if (BeginRange > EndRange) std::swap(BeginRange, EndRange);
    DS.SetIndexName(SortByClientName ? "SortByClientName" : "");
    // All earlier results are dropped before reading, because DS_Group and DS_2 only ever
    // accumulate.
    ResetDS();
    DS_Group.clear();
    DS_2.Clear();
    db::TOraStoredProc* proc = GetspProc();
    proc->Close();
    proc->ParamByName("P_BEGIN_RANGE").SetAsFloat(BeginRange);
    proc->ParamByName("P_END_RANGE").SetAsFloat(EndRange);
    proc->ParamByName("P_FP_BALANCES").SetAsInteger(FpBalances ? 1 : 0);
    proc->ParamByName("P_ONLY_INWORK").SetAsInteger(NoShowNotWorkingClients ? 1 : 0);
    proc->ParamByName("P_SEPARATE_NOTWORKS").SetAsInteger(SeparateNotWorkClients ? 1 : 0);
    proc->Open();
    proc->First();
    // With no cursor rows, DS, DS_Group and DS_2 stay empty and DS is not repositioned.
    if (proc->Eof()) return;

    auto field = [&](const char* name) -> db::TField& { return proc->FieldByName(name); };
    // First pass: each group's totals per service, fourteen lines and "others".
    for (; !proc->Eof(); proc->Next()) {
        double balance = field("BALANCE").AsFloat();
        // A zero balance adds nothing and never takes one of a group's kServiceLines places.
        if (balance == 0) continue;
        int type = static_cast<int>(field("CLIENT_TYPE").AsInteger());
        double group = field("ID_GROUP").AsFloat();
        int64_t service = field("ID_SERVICE").AsLargeInt();
        // A fixed-price account has the key of its service but a line of its own.
        std::string serviceName = field("SERVICE_NAME").AsString();
        // A row joins an existing line only when its kind, group, service key and service name all
        // match.
        auto same = std::find_if(DS_Group.begin(), DS_Group.end(), [&](const TGroupService& g) {
            return g.TYPE_CLIENT == type && g.ID_GROUP == group && g.ID_SERVICE == service && g.SERVICE == serviceName;
        });
        if (same != DS_Group.end()) {
            same->BALANCE += balance;
            continue;
        }
        int count = static_cast<int>(std::count_if(DS_Group.begin(), DS_Group.end(), [&](const TGroupService& g) {
            return g.TYPE_CLIENT == type && g.ID_GROUP == group;
        }));
        if (count < kServiceLines - 1) {
            DS_Group.push_back({type, group, service, serviceName, balance, count + 1});
            continue;
        }
        auto others = std::find_if(DS_Group.begin(), DS_Group.end(), [&](const TGroupService& g) {
            return g.TYPE_CLIENT == type && g.ID_GROUP == group && g.NUM == kServiceLines;
        });
        if (others != DS_Group.end()) {
            others->BALANCE += balance;
            // Example: the others line is started by service 7. Another row of service 7 leaves
            // Mixed false, a row of service 9 sets it, and it never clears. A repeated folded
            // service lands here again, because the others line carries kOthersServiceId rather
            // than the service's key.
            others->Mixed |= others->FirstFolded != service;
        } else {
            TGroupService g{type, group, kOthersServiceId, TranslateAplText(rrstrOthers), balance, kServiceLines};
            g.FirstFolded = service;
            DS_Group.push_back(g);
        }
    }

    // Second pass: one row per cursor row; the first row of a group carries the group's totals.
    for (proc->First(); !proc->Eof(); proc->Next()) {
        // This pass reads every cursor row, including the zero balances the first pass skipped.
        int type = static_cast<int>(field("CLIENT_TYPE").AsInteger());
        double group = field("ID_GROUP").AsFloat();
        double balance = field("BALANCE").AsFloat();
        std::string serviceName = field("SERVICE_NAME").AsString();
        std::string maxDate;
        Variant lastAmount;
        SplitDateAmount(field("MAX_DATE").AsString(), maxDate, lastAmount);
        std::vector<Variant> row = {
            Variant(TranslateAplText(type == 2 ? rrstrFirms : rrstrPrivatePersons)),
            Variant(group),
            Variant(field("GROUP_NAME").AsString()),
            Variant(field("CLIENT_TYPE").AsFloat()),
            Variant(field("CLIENT_ID").AsFloat()),
            Variant(field("CLIENT_NAME").AsString()),
            Variant(field("ID_SERVICE").AsFloat()),
            Variant(serviceName),
            Variant(balance),
            Variant(maxDate),
            lastAmount,
            Variant(field("PHONE_NUM").AsString()),
            Variant(field("CONT_FACE").AsString()),
            Variant(field("COM").AsString()),
            Variant(field("FOR_ORDER").AsString()),
            Variant(field("BLOCKED_DATE").AsString()),
            Variant(field("MANAGER").AsString()),
        };
        // Row layout: 17 fixed values, then kServiceLines service names, then kServiceLines
        // balances. Slots the group's lines do not fill stay empty.
        row.resize(row.size() + 2 * kServiceLines);
        for (auto& g : DS_Group) {
            if (g.TYPE_CLIENT != type || g.ID_GROUP != group) continue;
            // A line's NUM puts its name and its sum at the same offset in both blocks. A mixed
            // others sum stays empty.
            row[17 + g.NUM - 1] = Variant(g.SERVICE);
            row[17 + kServiceLines + g.NUM - 1] = g.Mixed ? Variant() : Variant(g.BALANCE);
            // The total is zeroed after its first copy, so later rows of the same group carry
            // zeros and the group's sums are not repeated.
            g.BALANCE = 0;
        }
        DS.AppendRecord(row);
        // Report totals are matched by service name only and skip zero balances.
        if (balance != 0) {
            if (TServiceTotal* total = DS_2.FindByName(serviceName))
                total->Balance += balance;
            else
                DS_2.Append(field("ID_SERVICE").AsLargeInt(), serviceName, balance);
        }
        // FormatCell compares cells with Service1Name to pick the cost format.
        NoteService1(field("ID_SERVICE").AsFloat(), serviceName);
    }
    // Both passes leave the cursor at its end; DS is rewound for the build.
    DS.First();
}

void TEXLDebtor::FoldServicesIntoOthers() { DS_2.FoldServicesIntoOthers(TranslateAplText(rrstrOthers)); }

void TEXLDebtor::HideColumns(xlsx::TWorksheet& sheet) {
    // Column L holds the blocking date, F the manager and E the comment.
    if (!ShowBlockedDate) sheet.SetColumnHidden(ColumnLetterToIndex("L"), true);
    if (!ShowManagerOfClients) sheet.SetColumnHidden(ColumnLetterToIndex("F"), true);
    // Column E stays visible only when card status is shown and the client level is dropped.
    if (!(ShowCardStatus && NoGroupByClients)) sheet.SetColumnHidden(ColumnLetterToIndex("E"), true);
}

void TEXLDebtor::EXLRptMainBeforeBuild(xlsx::TEXLReport& sender) {
    // Band, format and column changes and the folding of totals are applied at the first build
    // only.
    if (!layoutDone_) {
        layoutDone_ = true;
        // Money columns of the data row, the group service lines and the report service lines get
        // the amount format.
        SetRangeNumberFormat("J14;J17:J31;J35:J49;M14", nfkAmount);
        if (!ShowTotalByReport) sender.Bands()[6].SetRange("A51:N61");
        if (NoGroupByClients) {
            // Without the client level, band 3 is removed. With it, the data row's detail cells
            // are cleared because the client's header line shows them.
            sender.Bands().Delete(3);
        } else {
            // The client's details stand in the client's header line.
            sender.TemplateSheet().Range("D14:H14").ClearContents();
        }
        HideColumns(sender.TemplateSheet());
        // Both the template and an existing result sheet get the same hidden columns.
        if (auto* result = sender.ResultSheet()) HideColumns(*result);
        ColIdx = 9;
        LastCol = "I";
        // The amounts as the operator entered them, the smaller first. The standard captions
        // "Диапазон", "Дата с" and "До" joined would call the amounts a date.
        AddFieldToDict("Range", Format(TranslateAplText(rstrDebtRange).c_str(), FloatToStr(EndRange * -1 + 0.0).c_str(),
                                       FloatToStr(BeginRange * -1 + 0.0).c_str()));
        // The totals are folded before DS_2 is written to the dictionary, so the summary lines
        // show the folded list.
        FoldServicesIntoOthers();
        AddFieldToDict("CAPTIONITOG", TranslateAplText(rstrSumOfService) + ":");
        DS_2.ToDictionary(*this, false);
    }
    // The group footers come out in the order of DS; note which of them has an "others" line of
    // different services.
    std::map<std::pair<int, double>, bool> mixed;
    // A group is marked when any of its lines is Mixed; in practice only the others line can be.
    for (const auto& g : DS_Group)
        if (g.Mixed) mixed[{g.TYPE_CLIENT, g.ID_GROUP}] = true;
    footerOthersMixed_.clear();
    footerIndex_ = 0;
    bool first = true;
    std::pair<int, double> last{};
    // One flag is recorded at each change of key in DS order. Example: keys (2,5), (2,5), (1,3),
    // (2,5) give four flags, since a key that reappears after another key starts a new group
    // break.
    for (DS.First(); !DS.Eof(); DS.Next()) {
        std::pair<int, double> key{static_cast<int>(DS.FieldByName("CLIENT_TYPE").AsFloat()),
                                   DS.FieldByName("ID_GROUP").AsFloat()};
        if (first || key != last) footerOthersMixed_.push_back(mixed.count(key) > 0);
        first = false;
        last = key;
    }
    // The scan leaves DS at its end, so it is rewound for the build.
    DS.First();
}

void TEXLDebtor::EXLRptMainSetCellValue(Variant& value, int col, int templRow) {
    if (col != kBalanceCol) return;
    if (templRow == kGroupLine15) {
        // Each call on column J of the group's others line consumes one footer flag, in sheet
        // order. Past the recorded flags, the value is kept.
        bool mixed = footerIndex_ < footerOthersMixed_.size() && footerOthersMixed_[footerIndex_];
        ++footerIndex_;
        if (mixed) value = Variant();
    } else if (templRow >= kReportLine1 && templRow <= kReportLine15) {
        // The dictionary gives the report's totals as signed texts; the sheet keeps them as numbers.
        SignedTextToNumber(value);
    }
}

void TEXLDebtor::EXLRptMainFormatCell(Variant& value, xlsx::TWorksheet& sheet, int col, int row, int templRow) {
    std::string r = std::to_string(row);
    bool groupLine = templRow >= kGroupLine1 && templRow <= kGroupLine15;
    bool reportLine = templRow >= kReportLine1 && templRow <= kReportLine15;
    // A cell holding the name of the service noted as Service1Name marks its line as money.
    bool money = !Service1Name.empty() && value.IsString() && value.AsString() == Service1Name;
    // On the data row, a money service gets the cost format in both the balance column J and the
    // last-amount column M.
    if (col == ColIdx && templRow == kDataRow && money) {
        SetBuiltRangeNumberFormat("J" + r, "", nfkCost);
        SetBuiltRangeNumberFormat("M" + r, "", nfkCost);
    }
    if (col == ColIdx && money && (groupLine || reportLine)) SetBuiltRangeNumberFormat("J" + r, "", nfkCost);
    if ((groupLine || reportLine) && col == ColIdx && IsEmptyValue(value)) sheet.SetRowHidden(row, true);
    // Report balances are numbers by now (see SetCellValue); ShowSign handles how their sign is
    // shown.
    if (reportLine && col == kBalanceCol) ShowSign(sheet, row, col);
    // Long texts (a client's name, a comment) wrap in their cells; the row grows to show them.
    if ((col == 2 && templRow == kClientHeaderRow) || templRow == kDataRow)
        FitRowToText(EXLRptMain, sheet, row, col, templRow, value);
}

void TEXLDebtor::EXLRptMainAfterBuild(xlsx::TEXLReport& sender) {
    // The result sheet is created by the build, so its columns are hidden again after each build.
    if (auto* result = sender.ResultSheet()) HideColumns(*result);
}

} // namespace hub
