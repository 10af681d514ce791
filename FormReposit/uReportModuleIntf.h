// The report module interface: how the report window and the runner drive a report module, with
// intrusive reference counting (releasing the last reference frees the module).
#pragma once

#include <string>
#include <utility>

#include "outside/rtl/DateUtils.h"

namespace hub {

namespace db {
class TDataSet;
}
class TDBItemList;

// Identity of the interface, as the console's component model names it.
inline constexpr const char* kReportModuleIID = "{BD8174C0-7656-43B3-87CE-1838D0548FE2}";

// The methods keep the console's slot order.
class IReportModule {
public:
    // 0. The interface of the given identity, or null (only this interface is offered).
    virtual IReportModule* QueryInterface(const std::string& iid) = 0;
    // 1. Increments the interface count; returns it.
    virtual int AddRef() = 0;
    // 2. Decrements it; at 0 the module is freed and 0 is returned.
    virtual int Release() = 0;
    // 3. Stores the caller's owner link (a method of the caller, as two values).
    virtual void SetOwnerLink(void* code, void* data) = 0;
    // 4. The period; a start after the end is refused with an error.
    virtual void SetPeriod(TDateTime dt1, TDateTime dt2) = 0;
    // 5, 6. Reserved; answer 0.
    virtual int Reserved5() = 0;
    virtual int Reserved6() = 0;
    // 7. The dataset of the objects to count.
    virtual void SetListDataSet(db::TDataSet* dataSet) = 0;
    // 8. The master dataset whose ticked records select the objects.
    virtual void SetMasterDataSet(db::TDataSet* dataSet) = 0;
    // 9. Reserved.
    virtual void Reserved9() = 0;
    // 10. Reserved operation of the module (does nothing).
    virtual void ReservedOperation() = 0;
    // 11-13. Options.
    virtual void SetShowProgress(bool value) = 0;
    virtual void SetSilent(bool value) = 0;
    virtual void SetNoDeleteBeforeSave(bool value) = 0;
    // 14, 15. The report title.
    virtual std::string GetTitle() = 0;
    virtual void SetTitle(const std::string& title) = 0;
    // 16. True when there is no data to show.
    virtual bool IsEmpty() = 0;
    // 17. True after Prepare filled the header.
    virtual bool IsPrepared() = 0;
    // 18. The module's component name.
    virtual std::string GetModuleName() = 0;
    // 19.
    virtual db::TDataSet* GetListDataSet() = 0;
    // 20. Reads the user and emitent, writes the header, runs the report's procedure.
    virtual void Prepare() = 0;
    // 21. Builds the workbook for the screen.
    virtual void Show() = 0;
    // 22. Runs the report on screen (Show).
    virtual void RunOnScreen() = 0;
    // 23. Print settings; copies below 1 change nothing.
    virtual void SetPrintParams(int copies, int printerIndex) = 0;
    // 24. Builds and saves the workbook under the cleaned file name; false when nothing was written.
    virtual bool Save(const std::string& fileName) = 0;
    // 25. Save into the folder under the cleaned name.
    virtual bool SaveToFolder(const std::string& folder, const std::string& name) = 0;
    // 26. The file written by the last successful save.
    virtual std::string GetSavedFileName() = 0;
    // 27. The objects counted (null until built).
    virtual TDBItemList* GetItemList() = 0;

protected:
    // Freed only through Release.
    virtual ~IReportModule() = default;
};

// Holds one reference to a report module (AddRef on copy, Release on destruction).
class TReportModuleRef {
public:
    TReportModuleRef() = default;
    // Takes over a reference the caller already holds.
    static TReportModuleRef Adopt(IReportModule* module) {
        TReportModuleRef ref;
        ref.module_ = module;
        return ref;
    }
    TReportModuleRef(const TReportModuleRef& other) : module_(other.module_) {
        if (module_) module_->AddRef();
    }
    TReportModuleRef(TReportModuleRef&& other) noexcept : module_(std::exchange(other.module_, nullptr)) {}
    TReportModuleRef& operator=(TReportModuleRef other) {
        std::swap(module_, other.module_);
        return *this;
    }
    ~TReportModuleRef() { Reset(); }
    void Reset() {
        if (module_) std::exchange(module_, nullptr)->Release();
    }
    IReportModule* Get() const { return module_; }
    IReportModule* operator->() const { return module_; }
    IReportModule& operator*() const { return *module_; }
    explicit operator bool() const { return module_ != nullptr; }

private:
    IReportModule* module_ = nullptr;
};

} // namespace hub
