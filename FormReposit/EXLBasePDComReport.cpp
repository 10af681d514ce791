/*
 * Implements the counting and header side of a report module. DoCreate makes CountDataList the
 * counting method, and Loaded picks the work query. CountData then builds the item list through
 * FillList from the ticked records of the list or master dataset, and runs CountDataItem once per
 * item. In each run SetParamsHook sets the query's parameters and AfterOpenHook reads the result.
 * Prepare fetches the operator name and the emitent record and writes them into the report
 * dictionary before the base header is filled. The interface methods mostly forward to the base
 * report and keep a reference count; the module deletes itself when Release brings it to zero.
 */
#include "FormReposit/EXLBasePDComReport.h"

#include "outside/rtl/Dialogs.h"
#include "outside/rtl/SysUtils.h"
#include "outside/rtl/Texts.h"
#include "outside/texts/uResourcePack.h"

namespace hub {

TEXLBasePDComReportDM::TEXLBasePDComReportDM(const std::string& name, db::TDataSet* listDataSet,
                                             const std::string& schema, db::TOraSession* session)
    : TEXLOraBaseReportDM(name, schema, session), ListDataSet(listDataSet) {}

// CountData fails its assertion unless CountDataMethod is set. Here it becomes CountDataList, so a
// module counts over an item list unless a subclass picks CountDataSingle. OpenMode starts as open
// only.
void TEXLBasePDComReportDM::DoCreate() {
    TEXLOraBaseReportDM::DoCreate();
    EmitentInfo.clear();
    OwnItemList = std::make_unique<TDBItemListEx>();
    OpenMode = omOpen;
    CountDataMethod = [this] { CountDataList(); };
    CountedItems = 0;
}

// QueryList gets every owned component that is a TCustomOraQuery, in component order. The two
// dictionary entries start empty and are filled by Prepare.
void TEXLBasePDComReportDM::InitModule() {
    TEXLOraBaseReportDM::InitModule();
    AddFieldToDict("Emitent", "");
    AddFieldToDict("UserName", "");
    QueryList.clear();
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* query = dynamic_cast<db::TCustomOraQuery*>(Components(i))) QueryList.push_back(query);
}

// The loop keeps overwriting FDefaultQuery, so the last owned component that IsOfClass accepts
// wins. With none it stays null, and CountDataItem then only calls AfterOpenHook with a null
// query.
void TEXLBasePDComReportDM::Loaded() {
    TEXLOraBaseReportDM::Loaded();
    MasterDataSet = nullptr;
    FDefaultQuery = nullptr;
    for (int i = 0; i < ComponentCount(); ++i)
        if (IsOfClass(Components(i), GetWorkQueryClass()))
            FDefaultQuery = dynamic_cast<db::TCustomOraQuery*>(Components(i));
}

bool TEXLBasePDComReportDM::IsOfClass(db::TComponent* component, TWorkQueryClass cls) {
    if (cls == TWorkQueryClass::wqcStoredProc) return dynamic_cast<db::TOraStoredProc*>(component) != nullptr;
    return dynamic_cast<db::TCustomOraQuery*>(component) != nullptr;
}

// Without SetParamsHook or a work query nothing runs, yet CountedItems still grows and
// AfterOpenHook is still called. Parameters are set between UnPrepare and Prepare so the hook can
// change them.
db::TCustomOraQuery* TEXLBasePDComReportDM::CountDataItem(TDBItem* item) {
    ++CountedItems;
    db::TCustomOraQuery* query = GetWorkQuery();
    if (SetParamsHook && query) {
        query->UnPrepare();
        SetParamsHook(item, query);
        query->Prepare();
        bool open = (OpenMode & omOpen) != 0, execute = (OpenMode & omExecute) != 0;
        // With both flags (OpenMode 3), a stored procedure without a cursor parameter is executed
        // and anything else is opened; a plain query is therefore opened.
        if (open && execute) {
            auto* proc = dynamic_cast<db::TOraStoredProc*>(query);
            if (proc && !proc->HasCursorParam())
                proc->ExecProc();
            else
                query->Open();
        } else if (open) {
            query->Open();
        } else if (execute) {
            query->Execute();
        }
    }
    if (AfterOpenHook) AfterOpenHook(item, query);
    return query;
}

db::TCustomOraQuery* TEXLBasePDComReportDM::GetWorkQuery() { return FDefaultQuery; }
TWorkQueryClass TEXLBasePDComReportDM::GetWorkQueryClass() { return TWorkQueryClass::wqcQuery; }
void TEXLBasePDComReportDM::BeforeCountData() {}
void TEXLBasePDComReportDM::AfterCountData() {}

std::unique_ptr<TDBItem> TEXLBasePDComReportDM::CreateItem(db::TDataSet*, db::TDataSet* listDataSet) {
    return std::make_unique<TDBItem>(listDataSet->FieldByName("ID").AsFloat(),
                                     listDataSet->FieldByName("NAME").AsString());
}

bool TEXLBasePDComReportDM::GetShowTiming() { return false; }

void TEXLBasePDComReportDM::SetUseMasterList(bool value) { UseMasterList = value; }

db::TOraStoredProc* TEXLBasePDComReportDM::GetInfEmitentProc() {
    if (!emitentProc_) emitentProc_ = MakeStoredProc("xxxx.PARAM_PACK.INF_EMITENT", "InfEmitentProc");
    return emitentProc_.get();
}

void TEXLBasePDComReportDM::CountData() {
    Assert(static_cast<bool>(CountDataMethod), "TEXLBasePDComReportDM.CountData: CountDataMethod = nil");
    CountDataMethod();
}

namespace {
// Shows the class, the title and the time of a timed count.
void ShowTiming(const std::string& className, const std::string& title, const TTickInfo& tick, bool silent) {
    if (silent) return;
    ShowInformation("Class: " + className + "\r\nReport: \"" + title + "\"\r\nTime creation: \r\n" +
                    FormatElapsedTime(tick.Elapsed()));
}
} // namespace

// Counts once with no item (CountDataItem gets null), for a work query that needs no per-object
// parameters; the progress bar has no range.
void TEXLBasePDComReportDM::CountDataSingle() {
    BeforeCountData();
    TTickInfo tick;
    bool timing = GetShowTiming();
    if (timing) tick.Start();
    std::string text = TranslateAplText(rstr_act_DataCounting);
    ProgressStart(0, 0);
    CountDataItem(nullptr);
    ProgressCheckOrBreak(text);
    ProgressStop();
    AfterCountData();
    if (timing) {
        tick.Stop();
        ShowTiming(Name(), Title, tick, Silent);
    }
}

void TEXLBasePDComReportDM::CountDataList() {
    BeforeCountData();
    TTickInfo tick;
    bool timing = GetShowTiming();
    if (timing) tick.Start();
    std::string counting = TranslateAplText(rstr_act_DataCounting);
    // On the first call the own list is filled and ItemList then points at it, so a later call
    // counts the same items again without reading the datasets. An item list set from outside is
    // used as it is.
    if (ItemList == nullptr) {
        ProgressStart(0, 0);
        ProgressStep(TranslateAplText(rstr_act_DataLoading) + "...");
        FillList(*OwnItemList);
        ItemList = OwnItemList.get();
        ProgressStep(counting, ItemList->Count());
    } else {
        ProgressStart(0, ItemList->Count());
        ProgressStep(counting, ItemList->Count());
    }
    auto countOne = [&](int index) {
        Assert(index >= 0 && index < ItemList->Count(), "CountData: item = nil");
        TDBItem& item = ItemList->Items(index);
        std::string itemName = item.DisplayText();
        ProgressStep(itemName);
        CountDataItem(&item);
        ProgressCheckOrBreak(itemName);
    };
    // A CurrentItem outside 0..Count-1, such as the default -1, makes OnlyCurrent count every
    // item.
    if (OnlyCurrent && CurrentItem >= 0 && CurrentItem < ItemList->Count()) {
        countOne(CurrentItem);
    } else {
        for (int i = 0; i < ItemList->Count(); ++i) countOne(i);
    }
    ProgressStop();
    AfterCountData();
    if (timing) {
        tick.Stop();
        ShowTiming(Name(), Title, tick, Silent);
    }
}

// Walks at most RecordCount records from the first. Without a master dataset, a record is taken
// only when its RCHECK field exists and holds "+", so a list without RCHECK yields no items.
// Progress is checked every 20 records, e.g. after the 20th and 40th of 45.
void TEXLBasePDComReportDM::WalkList(TDBItemList& list) {
    std::string loading = TranslateAplText(rstr_act_DataLoading);
    int recordCount = ListDataSet->RecordCount();
    int walked = 0;
    ListDataSet->First();
    for (int n = 0; n < recordCount && !ListDataSet->Eof(); ++n) {
        bool take = MasterDataSet != nullptr;
        if (!take) {
            auto* check = ListDataSet->FindField("RCHECK");
            take = check && check->AsString() == "+";
        }
        if (take) list.Add(CreateItem(MasterDataSet, ListDataSet));
        if (++walked % 20 == 0) ProgressCheckOrBreak(loading);
        ListDataSet->Next();
    }
}

void TEXLBasePDComReportDM::FillList(TDBItemList& list) {
    Assert(ListDataSet != nullptr, "TEXLTankerReportDM.FillList:\r\nListDataSet = nil");
    int listPos = ListDataSet->RecNo();
    // Puts the list dataset back on its record number on every exit, including one by an
    // exception. A record number of 0 or less is not restored.
    struct TRestore {
        db::TDataSet* ds;
        int pos;
        ~TRestore() {
            if (pos > 0) ds->MoveTo(pos);
        }
    } restoreList{ListDataSet, listPos};

    // Four cases. Without a master list: the current record alone, or the ticked records. With a
    // master list: every list record once, or every list record for each ticked master record.
    if (!UseMasterList) {
        if (OnlyCurrent) {
            if (!ListDataSet->IsEmpty()) list.Add(CreateItem(MasterDataSet, ListDataSet));
            return;
        }
        WalkList(list);
        return;
    }
    if (OnlyCurrent) {
        // Every record of the list dataset.
        ListDataSet->First();
        while (!ListDataSet->Eof()) {
            list.Add(CreateItem(MasterDataSet, ListDataSet));
            ListDataSet->Next();
        }
        return;
    }
    // Each master record with RCHECK "+" adds every record the list dataset shows at that moment,
    // so two ticked masters with three list records each give six items. restoreMaster is
    // destroyed before restoreList, so the master is repositioned first.
    Assert(MasterDataSet != nullptr, "TEXLTankerReportDM.FillList:\r\nMasterDataSet = nil");
    TRestore restoreMaster{MasterDataSet, MasterDataSet->RecNo()};
    std::string loading = TranslateAplText(rstr_act_DataLoading);
    int walked = 0;
    MasterDataSet->First();
    while (!MasterDataSet->Eof()) {
        auto* check = MasterDataSet->FindField("RCHECK");
        if (check && check->AsString() == "+") {
            ListDataSet->First();
            while (!ListDataSet->Eof()) {
                list.Add(CreateItem(MasterDataSet, ListDataSet));
                ListDataSet->Next();
            }
        }
        if (++walked % 20 == 0) ProgressCheckOrBreak(loading);
        MasterDataSet->Next();
    }
}

// Both procedures are made on first use and kept. The emitent procedure is closed before it is
// opened, so each Prepare reads it again. An empty result sets name, number and mark to empty and
// zero and warns, but the header is still written.
void TEXLBasePDComReportDM::Prepare() {
    if (!userProc_) userProc_ = MakeStoredProc("xxxx.GET_USER", "UserProc");
    userProc_->ExecProc();
    UserName = userProc_->ParamByName("RESULT").AsString();

    db::TOraStoredProc* emitent = GetInfEmitentProc();
    emitent->Close();
    emitent->Open();
    EmitentInfo.clear();
    if (!emitent->IsEmpty()) {
        emitent->First();
        EmitentName = emitent->FieldByName("FIRM_NAME").AsString();
        EmitentNumber = emitent->FieldByName("EMITENT").AsInteger();
        EmitentMark = emitent->FieldByName("MARK").AsInteger();
        for (int i = 0; i < emitent->FieldCount(); ++i)
            EmitentInfo.push_back(emitent->Fields(i).FieldName() + "=" + emitent->Fields(i).AsString());
    } else {
        EmitentName.clear();
        EmitentNumber = 0;
        EmitentMark = 0;
        ShowWarningMsg(TranslateAplText(rstrNoRecords), "InfEmitentProc");
    }
    AddFieldToDict("Emitent", EmitentCaption(EmitentNumber, EmitentName));
    AddFieldToDict("UserName", UserName);
    TEXLOraBaseReportDM::Prepare();
}

// Trailing slashes are cut but a lone "/" is kept, so "/tmp/out//" becomes "/tmp/out/" followed by
// the cleaned report name.
bool TEXLBasePDComReportDM::SaveToFolder(const std::string& folder, const std::string& name) {
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    return Save(f + "/" + CleanFileNamePart(name));
}

// The IID is compared without regard to case; the module itself is the only interface it gives
// out.
IReportModule* TEXLBasePDComReportDM::QueryInterface(const std::string& iid) {
    return AnsiSameText(iid, kReportModuleIID) ? this : nullptr;
}

int TEXLBasePDComReportDM::AddRef() { return ++refCount_; }

// At zero the module runs BeforeDestruction and deletes itself, so the caller must not touch it
// after a zero result.
int TEXLBasePDComReportDM::Release() {
    if (--refCount_ == 0) {
        BeforeDestruction();
        delete this;
        return 0;
    }
    return refCount_;
}

void TEXLBasePDComReportDM::SetOwnerLink(void* code, void* data) {
    ownerCode_ = code;
    ownerData_ = data;
}

// A null dataset turns master list mode off and a non-null one turns it on, so FillList follows
// the last call here.
void TEXLBasePDComReportDM::SetMasterDataSet(db::TDataSet* dataSet) {
    MasterDataSet = dataSet;
    SetUseMasterList(dataSet != nullptr);
}

} // namespace hub
