// The statistical report window: the report catalogue as a check list filtered by the operator's
// rights, the selected report's parameter page and the common period.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Hub_SharedForms/uHub_DecorBaseForm.h"
#include "plugin/uReportCatalog.h"

namespace hub {

// One item of the window's check list.
struct TReportListItem {
    std::string Text;
    bool Checked = false;
    std::unique_ptr<TReportObject> Object;
};

class TRedoRade_Hub : public THub_DecorBaseForm {
public:
    TRedoRade_Hub(const std::string& accessMode, console::IConsoleCallback* consoleCallback,
                  const std::string& serviceId, const std::string& iconName);
    ~TRedoRade_Hub() override;

    std::vector<std::string> AccessControlledFunctions() const override;

    // console::IServiceForm
    int ListCount() const override { return static_cast<int>(items_.size()); }
    const char* ListCaption(int position) const override { return items_.at(position).Text.c_str(); }
    int ListReportNumber(int position) const override {
        return items_.at(position).Object ? items_.at(position).Object->Index : position;
    }

    // The check list and the descriptions in list order.
    const std::vector<TReportListItem>& RepItemBox() const { return items_; }
    std::vector<TReportListItem>& RepItemBox() { return items_; }
    const std::vector<std::string>& Descriptions() const { return descriptions_; }

    // Fills the list from the catalogue; with rights checking each report is asked of the database
    // and left out unless the answer is 1.
    void FillReportList(bool checkRights);
    // Whether the operator may run a report (MENUPACK.GET_ACTIVE_RIGHTS_REP answers 1).
    bool HasRightToReport(const std::string& reportId);

    // Selecting a list item: the parameter page, its group caption, the description, the period.
    void RepItemBoxClick(int position);
    int ActivePage() const { return activePage_; }
    const std::string& PageGroupCaption() const { return pageGroupCaption_; }
    const std::string& DescriptionText() const { return descriptionText_; }
    bool PeriodVisible() const { return periodVisible_; }
    bool PeriodDateOnly() const { return periodDateOnly_; }
    // The display format of the period selectors: the short date format, or date and time.
    std::string PeriodDisplayFormat() const;

    // Builds the run list: one entry for every ticked item in list order.
    TRepCaptionItemList BuildRunList() const;

    // Whether the interface language asks for translation of the catalogue's texts.
    bool TranslateCaptions() const;

protected:
    void FormCreate() override;

private:
    std::vector<TReportListItem> items_;
    std::vector<std::string> descriptions_;
    int activePage_ = 0;
    std::string pageGroupCaption_;
    std::string descriptionText_;
    bool periodVisible_ = true;
    bool periodDateOnly_ = false;
};

} // namespace hub
