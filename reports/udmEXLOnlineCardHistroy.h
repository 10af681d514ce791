// TEXLOnlineCardHistory: the change history of online cards, grouped by client, over the whole
// history whatever the report period (sheet "OnlCardHist").
#pragma once

#include "Hub_SharedForms/EXLBaseRedoRadeReport.h"

namespace hub {

class TEXLOnlineCardHistory : public TEXLBaseRedoRadeReportDM {
public:
    TEXLOnlineCardHistory(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet = nullptr);

    db::TOraStoredProc ospGetOnlCardHistory{this, "ospGetOnlCardHistory"};
    xlsx::TEXLReport EXLRptMain;

    void InitModule() override;
    void RegisterDictionary() override;
    void Prepare() override;
    db::TOraStoredProc* GetspProc() override { return &ospGetOnlCardHistory; }

    // Height in points that a text needs in a cell of the given width (characters of the default
    // font) and font once wrapped at blanks; at least one line.
    static double WrappedTextHeight(const std::string& text, double width, const xlsx::TFontInfo& font);

private:
    void EXLRptMainFormatCell(Variant& value, xlsx::TWorksheet& sheet, int col, int row, int templRow);
};

} // namespace hub
