// TEXLBasePDComReportDM: the report module as the window and the runner see it, through the report
// module interface. It adds the emitent and the operator's name to every header, and the counting
// machinery that runs the work query once per selected object with progress and cancellation.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ComUnits/uItemID.h"
#include "FormReposit/uEXLOraBaseForm.h"
#include "FormReposit/uReportModuleIntf.h"

namespace hub {

// The class of a module's work query: the general query class or the stored procedure class.
enum class TWorkQueryClass { wqcQuery, wqcStoredProc };

// How CountDataItem runs the work query.
enum TOpenModeFlag : unsigned { omOpen = 1, omExecute = 2 };

class TEXLBasePDComReportDM : public TEXLOraBaseReportDM, public IReportModule {
public:
    using TItemHook = std::function<void(TDBItem* item, db::TCustomOraQuery* query)>;

    // --- fields ---
    db::TDataSet* ListDataSet = nullptr;
    db::TDataSet* MasterDataSet = nullptr;
    TDBItemList* ItemList = nullptr;
    std::unique_ptr<TDBItemListEx> OwnItemList;
    // One line per field of the emitent record: name=value.
    std::vector<std::string> EmitentInfo;
    bool UseMasterList = false;
    // Count only the current object.
    bool OnlyCurrent = false;
    // Index of the current item of the item list (-1: none) for OnlyCurrent.
    int CurrentItem = -1;
    std::function<void()> CountDataMethod;
    int32_t CountedItems = 0;
    std::vector<db::TCustomOraQuery*> QueryList;
    db::TCustomOraQuery* FDefaultQuery = nullptr;
    TItemHook SetParamsHook;
    TItemHook AfterOpenHook;
    unsigned OpenMode = 0;
    std::string EmitentName;
    int32_t EmitentNumber = 0;
    int32_t EmitentMark = 0;
    std::string UserName;

    // --- virtual operations added, in slot order ---
    // 20. Runs the work query for one object; returns it.
    virtual db::TCustomOraQuery* CountDataItem(TDBItem* item);
    // 21.
    virtual db::TCustomOraQuery* GetWorkQuery();
    // 22.
    virtual TWorkQueryClass GetWorkQueryClass();
    // 23, 24.
    virtual void BeforeCountData();
    virtual void AfterCountData();
    // 25. An item from the list dataset's current ID and NAME.
    virtual std::unique_ptr<TDBItem> CreateItem(db::TDataSet* master, db::TDataSet* listDataSet);
    // 26. Timing of CountData shown at its end.
    virtual bool GetShowTiming();
    // 27.
    virtual void SetUseMasterList(bool value);
    // 28. Reserved.
    void ReservedOperation() override {}
    // 29. The emitent procedure, made on first use.
    virtual db::TOraStoredProc* GetInfEmitentProc();
    // 30.
    bool Save(const std::string& fileName) override { return TEXLBaseReportDM::Save(fileName); }

    // Runs the selected CountData variant.
    void CountData();
    void CountDataSingle();
    void CountDataList();
    // Fills the list with the objects to count.
    void FillList(TDBItemList& list);

    // --- the report module interface ---
    IReportModule* QueryInterface(const std::string& iid) override;
    int AddRef() override;
    int Release() override;
    void SetOwnerLink(void* code, void* data) override;
    void SetPeriod(TDateTime dt1, TDateTime dt2) override { TEXLBaseReportDM::SetPeriod(dt1, dt2); }
    int Reserved5() override { return 0; }
    int Reserved6() override { return 0; }
    void SetListDataSet(db::TDataSet* dataSet) override { ListDataSet = dataSet; }
    void SetMasterDataSet(db::TDataSet* dataSet) override;
    void Reserved9() override {}
    void SetShowProgress(bool value) override { ShowProgress = value; }
    void SetSilent(bool value) override { Silent = value; }
    void SetNoDeleteBeforeSave(bool value) override { NoDeleteBeforeSave = value; }
    std::string GetTitle() override { return Title; }
    void SetTitle(const std::string& title) override { TEXLBaseReportDM::SetTitle(title); }
    bool IsEmpty() override { return TEXLBaseReportDM::IsEmpty(); }
    bool IsPrepared() override { return Prepared; }
    std::string GetModuleName() override { return Name(); }
    db::TDataSet* GetListDataSet() override { return ListDataSet; }
    void Prepare() override;
    void Show() override { TEXLBaseReportDM::Show(); }
    void RunOnScreen() override { Show(); }
    void SetPrintParams(int copies, int printerIndex) override { TEXLBaseReportDM::SetPrintParams(copies, printerIndex); }
    bool SaveToFolder(const std::string& folder, const std::string& name) override;
    std::string GetSavedFileName() override { return SavedFileName; }
    TDBItemList* GetItemList() override { return ItemList; }

    int RefCount() const { return refCount_; }

protected:
    TEXLBasePDComReportDM(const std::string& name, db::TDataSet* listDataSet, const std::string& schema,
                          db::TOraSession* session);
    void DoCreate() override;
    void InitModule() override;
    void Loaded() override;
    // True when the component is of the class.
    static bool IsOfClass(db::TComponent* component, TWorkQueryClass cls);

private:
    void WalkList(TDBItemList& list);
    int refCount_ = 0;
    void* ownerCode_ = nullptr;
    void* ownerData_ = nullptr;
    std::unique_ptr<db::TOraStoredProc> userProc_;
    std::unique_ptr<db::TOraStoredProc> emitentProc_;
};

// Creates a report module of class T, runs its construction steps and hands out the first
// reference; the module is freed when the last reference is released.
template <class T, class... TArgs>
TReportModuleRef CreateReportModule(TArgs&&... args) {
    T* module = new T(std::forward<TArgs>(args)...);
    try {
        module->AfterConstruction();
    } catch (...) {
        module->BeforeDestruction();
        delete module;
        throw;
    }
    module->AddRef();
    return TReportModuleRef::Adopt(module);
}

// The module behind a reference as its class (null when it is another one).
template <class T>
T* ReportModuleAs(const TReportModuleRef& ref) {
    return dynamic_cast<T*>(ref.Get());
}

} // namespace hub
