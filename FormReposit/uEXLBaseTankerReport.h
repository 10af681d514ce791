// TEXLBaseTankerReport: the processing centre's common captions as dictionary fields, chosen in
// groups by a bit mask, and the number settings (currency, decimal places) of the processing
// centre read from its parameter package.
#pragma once

#include <string>

#include "FormReposit/EXLBasePDComReport.h"
#include "FormReposit/uStdDictionary.h"

namespace hub {

class TEXLBaseTankerReport : public TEXLBasePDComReportDM {
public:
    // The groups of the standard dictionary the module holds.
    TDictGroups DictGroups = 0;
    // The main currency's short name; "руб" when the database cannot tell.
    std::string DefaultCurrency = "руб";

    // Makes the standard dictionary consist of exactly the groups of the mask.
    void AddStandardDictionary(TDictGroups mask);
    // Adds (or refreshes) the entries of the mask's groups, or deletes them; the groups join or
    // leave the current set.
    void WalkStdDictionary(TDictGroups mask, bool add);

    void RegisterDictionary() override;
    db::TField* MakeFormatSource(xlsx::TEXLDictionaryItem& item) override;

protected:
    using TEXLBasePDComReportDM::TEXLBasePDComReportDM;
    void InitModule() override;

private:
    void ReadSystemParameters();
};

} // namespace hub
