#include "reports/uEXLTurnoverByCategory.h"

#include <unordered_map>

#include "outside/rtl/SysUtils.h"
#include "outside/rtl/Texts.h"
#include "outside/texts/uResourcePack.h"
#include "outside/xlsx/CellRef.h"

namespace hub {

namespace {
// Template rows of the block: the service name above it, the detail, the category and POS footers
// and the report total.
constexpr int kNameRow = 6;
constexpr int kFirstBlockColumn = 4; // D
constexpr int kLastBlockRow = 19;
// Service blocks a printed landscape page shows beside the point and category columns.
constexpr int kBlocksPerPage = 3;
constexpr const char* kFooterCells[] = {"15", "17", "19"};

std::string Ref(const std::string& field) { return "#DS." + field; }
std::string SumRef(const std::string& field) { return "#Sum(DS." + field + ")"; }
} // namespace

TEXLTurnoverByCategory::TEXLTurnoverByCategory(const std::string& schema, db::TOraSession* session,
                                               db::TDataSet* listDataSet)
    : TEXLBaseRedoRadeReportDM("EXLTurnoverByCategory", schema, session, listDataSet) {
    ospTurnOverByCategory.SetStoredProcName("xxxx.STAT_PACK.GET_TURNOVER_BY_CATEGORY");

    // DS declares no fields: Prepare gives it one block of fields per service of the cursor.
    EXLRptMain.Name = "EXLRptMain";
    EXLRptMain.SetTemplate(kRedoRadeTemplate);
    auto& b = EXLRptMain.Bands();
    b.Add("Title", "A1:I7", xlsx::xlrbtTitle);
    b.Add("GroupHeader1", "A9:I10", xlsx::xlrbtGroupHeader, 1, "POS_NAME", "GroupFooter1");
    b.Add("GroupHeader2", "A12:I12", xlsx::xlrbtGroupHeader, 2, "CTG_NAME", "GroupFooter2");
    b.Add("MasterData", "A13:I13", xlsx::xlrbtMasterData);
    b.Add("GroupFooter2", "A15:I15", xlsx::xlrbtGroupFooter, 2);
    b.Add("GroupFooter1", "A17:I17", xlsx::xlrbtGroupFooter, 1);
    b.Add("Summary", "A19:I30", xlsx::xlrbtSummary);
    EXLRptMain.OnBeforeBuild = [this](xlsx::TEXLReport& sender) { EXLRptMainBeforeBuild(sender); };
}

void TEXLTurnoverByCategory::InitModule() {
    EXLReport = &EXLRptMain;
    TEXLBaseRedoRadeReportDM::InitModule();
    EXLRptMain.SetTemplSheet("TurnoverByCategory");
}

void TEXLTurnoverByCategory::RegisterDictionary() {
    TEXLBaseRedoRadeReportDM::RegisterDictionary();
    AddStandardDictionary(DictGroups | 0x2E06);
}

void TEXLTurnoverByCategory::Prepare() {
    // The legend explains what the sheet shows (the inherited step writes it): the point names
    // begin with their issuer's number in square brackets. The note on the signs of values is left
    // out (it explains debts, and a turnover has none), and so is the point number in parentheses,
    // which the names do not carry.
    SetFlags({3});
    // The sales of whole days are read: the header's period says so too.
    SetPeriod(DateOf(DT1), EndOfTheDay(DateOf(DT2)));
    TEXLBaseRedoRadeReportDM::Prepare();
    db::TOraStoredProc& proc = *GetspProc();
    proc.Close();
    proc.ParamByName("P_DATE_OF_START").SetAsDateTime(DateOf(DT1));
    proc.ParamByName("P_DATE_OF_END").SetAsDateTime(EndOfTheDay(DateOf(DT2)));
    proc.Open();
    CreateServiceFields(proc);
    AddServiceRows(proc);
    DS.First();
}

void TEXLTurnoverByCategory::CreateServiceFields(db::TOraStoredProc& proc) {
    serviceIds_.clear();
    std::unordered_map<int64_t, bool> seen;
    db::TField& srvId = proc.FieldByName("SRV_ID");
    for (proc.First(); !proc.Eof(); proc.Next())
        if (seen.emplace(srvId.AsLargeInt(), true).second) serviceIds_.push_back(srvId.AsLargeInt());
    const int n = static_cast<int>(serviceIds_.size());
    // Refused here, before a dataset of thousands of fields is made, with what the operator can do.
    if (LastColumn(n) > xlsx::kMaxColumns)
        throw Exception(Format(TranslateAplText(rstr_fmtmsg_TooManyServiceColumns).c_str(), Title.c_str(), n,
                               LastColumn(n), xlsx::kMaxColumns));

    DS.Close();
    auto& f = DS.FieldDefs();
    f.Clear();
    f.Add("POS_ID", db::TFieldType::ftInteger);
    f.Add("POS_NAME", db::TFieldType::ftString, 100);
    f.Add("CTG_ID", db::TFieldType::ftString, 100);
    f.Add("CTG_NAME", db::TFieldType::ftString, 100);
    f.Add("SUMCOST", db::TFieldType::ftFloat);
    for (int64_t id : serviceIds_) {
        std::string suffix = std::to_string(id);
        f.Add("SRV_NAME" + suffix, db::TFieldType::ftString, 100);
        for (const char* name : {"PRICEWDISC", "MASS", "AMOUNT", "SUMWDISC"})
            f.Add(name + suffix, db::TFieldType::ftFloat);
    }
    DS.CreateDataSet();
    proc.First();
}

void TEXLTurnoverByCategory::AddServiceRows(db::TOraStoredProc& proc) {
    std::unordered_map<int64_t, int> serviceIndex;
    for (size_t k = 0; k < serviceIds_.size(); ++k) serviceIndex[serviceIds_[k]] = static_cast<int>(k);
    std::vector<std::string> namesInDictionary(serviceIds_.size());
    // One DS row per point and category; the cursor's rows for it come in any order.
    std::unordered_map<std::string, int64_t> rowOf;

    db::TField& posId = proc.FieldByName("POS_ID");
    db::TField& posName = proc.FieldByName("POS_NAME");
    db::TField& ctgId = proc.FieldByName("CTG_ID");
    db::TField& ctgName = proc.FieldByName("CTG_NAME");
    db::TField& srvId = proc.FieldByName("SRV_ID");
    db::TField& srvName = proc.FieldByName("SRV_NAME");
    db::TField& price = proc.FieldByName("PRICEWDISC");
    db::TField& mass = proc.FieldByName("MASS");
    db::TField& amount = proc.FieldByName("AMOUNT");
    db::TField& sum = proc.FieldByName("SUMWDISC");
    db::TMemField& sumCost = DS.FieldByName("SUMCOST");

    for (; !proc.Eof(); proc.Next()) {
        const int64_t id = srvId.AsLargeInt();
        const int k = serviceIndex.at(id);
        const std::string name = srvName.AsString();
        if (namesInDictionary[k] != name || namesInDictionary[k].empty()) {
            AddFieldToDict("SRV_NAME" + std::to_string(id), name);
            namesInDictionary[k] = name;
        }
        db::TMemField& fName = DS.Fields(kFixedFields + kServiceFields * k);
        db::TMemField& fPrice = DS.Fields(kFixedFields + kServiceFields * k + 1);
        db::TMemField& fMass = DS.Fields(kFixedFields + kServiceFields * k + 2);
        db::TMemField& fAmount = DS.Fields(kFixedFields + kServiceFields * k + 3);
        db::TMemField& fSum = DS.Fields(kFixedFields + kServiceFields * k + 4);

        const std::string key = std::to_string(posId.AsLargeInt()) + '\x1f' + ctgId.AsString();
        auto row = rowOf.find(key);
        if (row == rowOf.end()) {
            DS.Append();
            DS.FieldByName("POS_ID").SetAsLargeInt(posId.AsLargeInt());
            DS.FieldByName("POS_NAME").SetAsString(posName.AsString());
            DS.FieldByName("CTG_ID").SetAsString(ctgId.AsString());
            DS.FieldByName("CTG_NAME").SetAsString(ctgName.AsString());
            sumCost.SetAsFloat(sum.AsFloat());
        } else {
            DS.GotoBookmark(row->second);
            DS.Edit();
            sumCost.SetAsFloat(sumCost.AsFloat() + sum.AsFloat());
        }
        if (fName.IsNull()) {
            fName.SetAsString(name);
            fPrice.SetAsFloat(price.AsFloat());
            fMass.SetAsFloat(mass.AsFloat());
            fAmount.SetAsFloat(amount.AsFloat());
            fSum.SetAsFloat(sum.AsFloat());
        } else {
            // The service again in this row: at the same price the figures add up; at another price
            // they add up too (the row's total already holds both), and the price becomes the
            // average price of what was sold.
            fMass.SetAsFloat(fMass.AsFloat() + mass.AsFloat());
            fAmount.SetAsFloat(fAmount.AsFloat() + amount.AsFloat());
            fSum.SetAsFloat(fSum.AsFloat() + sum.AsFloat());
            if (fPrice.AsFloat() != price.AsFloat())
                fPrice.SetAsFloat(fAmount.AsFloat() != 0 ? fSum.AsFloat() / fAmount.AsFloat() : price.AsFloat());
        }
        DS.Post();
        if (row == rowOf.end()) rowOf.emplace(key, DS.GetBookmark());
        NoteService1(static_cast<double>(id), name);
    }
}

void TEXLTurnoverByCategory::EXLRptMainBeforeBuild(xlsx::TEXLReport& sender) {
    // The formats of the first block's cells travel with the block into every copy.
    SetRangeNumberFormat("E13;E15;E17;E19", nfkAmount);
    SetRangeNumberFormat("F13;F15;F17;F19", nfkAmount);
    SetRangeNumberFormat("G13:H13;G15:H15;G17:H17;G19:H19", nfkCost);
    SetRangeNumberFormat("D13", nfkCurrency);
    AddFieldToDict("dt1", DateTimeText(DateOf(DT1)));
    AddFieldToDict("dt2", DateTimeText(EndOfTheDay(DateOf(DT2))));

    xlsx::TWorksheet& templ = sender.TemplateSheet();
    const int n = (DS.FieldCount() - kFixedFields) / kServiceFields;
    // From the last service to the first: each pass fills the block in D:G, then pushes it right and
    // leaves a copy in D:G for the next pass to overwrite.
    for (int k = n; k >= 1; --k) {
        const int first = kServiceFields * k;
        const std::string sumField = DS.Fields(first + 4).FieldName();
        const std::string amountField = DS.Fields(first + 3).FieldName();
        const std::string massField = DS.Fields(first + 2).FieldName();
        templ.Range("G13").SetValue(Variant(Ref(sumField)));
        templ.Range("F13").SetValue(Variant(Ref(amountField)));
        templ.Range("E13").SetValue(Variant(Ref(massField)));
        for (const char* row : kFooterCells) {
            templ.Range(std::string("G") + row).SetValue(Variant(SumRef(sumField)));
            // A service's own quantities add up; no total adds the quantities of two services.
            templ.Range(std::string("F") + row).SetValue(Variant(SumRef(amountField)));
            templ.Range(std::string("E") + row).SetValue(Variant(SumRef(massField)));
        }
        // The quantity of the money service is money.
        SetRangeNumberFormat("F13", "F19", AnsiSameText(amountField, "AMOUNT1") ? nfkCost : nfkAmount);
        templ.Range("D13").SetValue(Variant(Ref(DS.Fields(first + 1).FieldName())));
        templ.Range("D" + std::to_string(kNameRow)).SetValue(Variant("#" + DS.Fields(first).FieldName()));
        if (k > 1) {
            InsertColumns("D", kColumnsPerService);
            // Each new column as wide as its counterpart in the block just pushed right, so that
            // every block looks like the one drawn in the template.
            for (int j = 0; j < kColumnsPerService; ++j) {
                double width = templ.ColumnWidth(kFirstBlockColumn + kColumnsPerService + j);
                templ.SetColumnWidth(kFirstBlockColumn + j, width);
                if (auto* result = sender.ResultSheet()) result->SetColumnWidth(kFirstBlockColumn + j, width);
            }
            templ.Range("H" + std::to_string(kNameRow) + ":K" + std::to_string(kLastBlockRow))
                .Copy(templ.Range("D" + std::to_string(kNameRow)));
        }
    }
    // The bands end at the last column the blocks reach (E without any service).
    const std::string last = xlsx::ColumnLetters(LastColumn(n));
    struct TBandRange {
        const char* Band;
        const char* First;
        const char* EndRow;
    } ranges[] = {{"Title", "A1:", "7"},          {"GroupHeader1", "A9:", "10"}, {"GroupHeader2", "A12:", "12"},
                  {"MasterData", "A13:", "13"},   {"GroupFooter2", "A15:", "15"}, {"GroupFooter1", "A17:", "17"},
                  {"Summary", "A19:", "30"}};
    for (const auto& r : ranges) FindBand(r.Band)->SetRange(r.First + last + r.EndRow);
    EXLRptMain.Bands().Sort();
    // A landscape page holds the point and category columns and about three service blocks at a
    // readable size; more services print over more pages across, each repeating those columns.
    if (n > kBlocksPerPage) {
        if (auto* result = sender.ResultSheet()) result->SetFitToPages((n + kBlocksPerPage - 1) / kBlocksPerPage, 0);
        sender.SetPrintTitleColumns(1, kFirstBlockColumn - 1);
    }
}

} // namespace hub
