// Fast record selection: the tick marks ("+" in RCHECK) of a window's record lists are kept by the
// database per service and query, and TEMP_SELECT_PACK ticks all, none or the inverse of a query's
// rows at once from the query's SQL text.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "outside/db/OraComponents.h"

namespace hub {

// The plug-in's service identifier (the first entry of its service list).
inline constexpr const char* kRCheckServiceGuid = "DA178F2B-5155-474E-B06C-4F290928CD18";

// The form's list of scrolled components; the selection object only requires that it exists.
class TScrollComponentList {
public:
    std::vector<db::TComponent*> Items;
};

// Holds the selection procedures and the package; made on the console's session and schema.
class TRcheckObjectsDM : public db::TComponent {
public:
    TRcheckObjectsDM(db::TComponent* owner, db::TOraSession* session, const std::string& schema,
                     const std::string& serviceGuid = kRCheckServiceGuid);
    std::string ClassName() const override { return "TRcheckObjectsDM"; }

    db::TOraSession MainSession{this, "MainSession"}; // its own session component, never connected
    db::TOraStoredProc SP_RCHECK_ALL{this, "SP_RCHECK_ALL"};
    db::TOraStoredProc SP_GetRCheckingQueryList{this, "SP_GetRCheckingQueryList"};
    db::TOraPackage TEMP_SELECT_PACK{this, "TEMP_SELECT_PACK"};

    const std::string& ServiceGuid() const { return serviceGuid_; }
    // Set after creation and after every RCHECK_ALL: the query list must be read again.
    bool NeedRefresh = true;
    std::string cnstALL, cnstNOT, cnstINVERT;

    // The names of the queries whose ticks the database keeps for the service (read when needed).
    const std::vector<std::string>& QueryList();

private:
    std::string serviceGuid_;
    std::vector<std::string> queryList_;
};

class TRCheckingObject {
public:
    // Asserts a scroll list; registers every query of the owner that takes part.
    TRCheckingObject(db::TComponent* owner, db::TOraSession* session, TScrollComponentList* scrollList,
                     const std::string& schema, const std::string& serviceGuid = kRCheckServiceGuid);
    ~TRCheckingObject();

    const std::string& CheckFieldName() const { return checkFieldName_; }
    TRcheckObjectsDM& DM() { return *dm_; }
    // Lines "QUERY_NAME=1" (ticks kept by the database) or "=0", in registration order.
    const std::vector<std::pair<std::string, std::string>>& NameList() const { return names_; }

    // True when the database keeps ticks for the query name (refreshes the list when needed).
    bool RCheckExists(const std::string& name);
    // True when the name list holds "1" for the query (refreshed when the list needs it).
    bool IsRChecking(const std::string& name);
    // True when the query takes part and is not filtered by a filter text; it becomes the current
    // query (or none when false).
    bool CanRChecking(db::TOraQuery* query);
    // Ticks all (kind 0), none (1) or inverts (3) the rows of the current query in the database.
    void RunRCHECK(db::TOraQuery* query, int kind);

    // A query takes part when it has the macros GUID_SERVICE and NAME_QUERY and the fields RCHECK
    // and ROWID_QUERY (declared or opened).
    static bool TakesPart(db::TOraQuery& query);
    // The SQL text RunRCHECK sends: the final SQL with every :PARAM written as an SQL literal, the
    // ORDER BY part removed and runs of white space reduced to one blank.
    static std::string BuildRCheckSql(db::TOraQuery& query);
    // A value as an SQL literal: texts and date-times quoted with inner quotes doubled, numbers with
    // ".", null as NULL.
    static std::string SqlLiteral(const Variant& value);

private:
    void Register(db::TOraQuery* query);

    std::unique_ptr<TRcheckObjectsDM> dm_;
    std::string serviceGuid_;
    std::string checkFieldName_ = "RCHECK";
    std::vector<std::pair<std::string, std::string>> names_;
    TScrollComponentList* scrollList_;
    std::vector<db::TOraQuery*> queries_;
    db::TOraQuery* current_ = nullptr;
};

} // namespace hub
