#include "plugin/uRedoRade_Hub.h"

#include "outside/db/OraComponents.h"
#include "outside/rtl/DateUtils.h"
#include "outside/rtl/SysUtils.h"
#include "outside/rtl/Texts.h"

namespace hub {

namespace {
// The functions of the window that the console's rights string controls.
const char* const kControlledFunctions[] = {"RunReports", "SendReportsByEMail"};
} // namespace

TRedoRade_Hub::TRedoRade_Hub(const std::string& accessMode, console::IConsoleCallback* consoleCallback,
                             const std::string& serviceId, const std::string& iconName)
    : THub_DecorBaseForm(accessMode, consoleCallback, serviceId, iconName) {
    CompleteConstruction();
}

TRedoRade_Hub::~TRedoRade_Hub() = default;

std::vector<std::string> TRedoRade_Hub::AccessControlledFunctions() const {
    return {std::begin(kControlledFunctions), std::end(kControlledFunctions)};
}

void TRedoRade_Hub::FormCreate() { FillReportList(true); }

bool TRedoRade_Hub::TranslateCaptions() const { return InterfaceLanguage() != TInterfaceLanguage::Russian; }

bool TRedoRade_Hub::HasRightToReport(const std::string& reportId) {
    db::TOraPackage menuPack(nullptr, "MENUPACK");
    menuPack.SetSession(Session());
    menuPack.SetPackageName(SchemaName() + ".MENUPACK");
    Variant result = menuPack.ExecProc("GET_ACTIVE_RIGHTS_REP", {Variant(reportId)});
    return !result.IsEmptyOrNull() && result.AsInteger() == 1;
}

void TRedoRade_Hub::FillReportList(bool checkRights) {
    items_.clear();
    descriptions_.clear();
    for (int number = 0; number < kReportCount; ++number) {
        const TReportInfo& info = ReportInfo(number);
        if (checkRights && !HasRightToReport(info.Id))
            continue;
        TReportListItem item;
        item.Object = std::make_unique<TReportObject>(MakeReportObject(number, TranslateCaptions()));
        item.Text = item.Object->Text;
        descriptions_.push_back(item.Object->Description);
        items_.push_back(std::move(item));
    }
}

void TRedoRade_Hub::RepItemBoxClick(int position) {
    if (position < 0 || position >= static_cast<int>(items_.size()))
        return;
    const TReportListItem& item = items_[position];
    int number = item.Object ? item.Object->Index : position;
    activePage_ = number < kReportCount ? number : kReportCount - 1;
    pageGroupCaption_ = " " + (item.Object ? item.Object->Caption : item.Text) + " ";
    descriptionText_ = descriptions_[position];
    periodVisible_ = !IsPeriodHidden(number);
    periodDateOnly_ = IsDateOnly(number);
}

std::string TRedoRade_Hub::PeriodDisplayFormat() const {
    const TFormatSettings& fs = FormatSettings();
    return periodDateOnly_ ? fs.ShortDateFormat : fs.ShortDateFormat + " " + fs.LongTimeFormat;
}

TRepCaptionItemList TRedoRade_Hub::BuildRunList() const {
    TRepCaptionItemList list;
    for (size_t position = 0; position < items_.size(); ++position) {
        const TReportListItem& item = items_[position];
        if (!item.Checked)
            continue;
        auto entry = std::make_unique<TRepCaptionItem>();
        entry->Position = static_cast<int>(position);
        if (item.Object) {
            entry->ReportIndex = item.Object->Index;
            entry->Id = item.Object->Id;
            entry->Text = item.Object->Text;
        } else {
            entry->ReportIndex = static_cast<int>(position);
            entry->Text = item.Text;
        }
        list.push_back(std::move(entry));
    }
    return list;
}

} // namespace hub
