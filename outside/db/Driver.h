// The narrow interface between the database access components and one database engine: statements
// with bound parameters, routines called by schema, package and name, package variables, the
// transaction and the session's user. Everything above it (session, stored procedure, package,
// query) is engine-neutral.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "outside/db/RecordStore.h"
#include "outside/rtl/DateUtils.h"
#include "outside/rtl/SysUtils.h"
#include "outside/rtl/Variant.h"

namespace hub::db {

// A failure reported by the database (or by the driver about a database object); the text names
// the object.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

// Types of routine parameters and results.
enum class TDataType { dtUnknown, dtInteger, dtFloat, dtString, dtDateTime, dtCursor };
enum class TParamDirection { pdInput, pdOutput, pdInputOutput, pdResult };

std::string DataTypeName(TDataType type);        // "INTEGER", "FLOAT", "STRING", "DATETIME", "CURSOR"
bool ParseDataType(const std::string& text, TDataType& type);
TFieldType FieldTypeOf(TDataType type);          // the field type of a cursor column of that type

struct TRoutineParamDesc {
    std::string Name; // upper case
    TDataType DataType = TDataType::dtUnknown;
    TParamDirection Direction = TParamDirection::pdInput;
};

struct TRoutineDesc {
    std::string Schema, Package, Name; // Package is empty for a standalone routine
    bool IsFunction = false;
    TDataType ResultType = TDataType::dtUnknown; // functions only
    std::vector<TRoutineParamDesc> Params;       // in call order; a function's result not included
    // "HUB.STAT_PACK.GET_DEBTOR" or "HUB.GET_USER".
    std::string FullName() const;
    const TRoutineParamDesc* FindParam(const std::string& name) const; // ignoring case
    bool HasCursor() const; // a CURSOR out parameter or a CURSOR result
};

// Named values bound to a statement's ":NAME" parameters (names matched ignoring case).
using TParamValues = std::vector<std::pair<std::string, Variant>>;

// What a routine call gives back: the values of its OUT and INOUT parameters and of its result
// ("RESULT"), and its cursors, each keyed by the upper-case parameter name.
struct TCallResult {
    std::map<std::string, Variant> Values;
    std::map<std::string, std::shared_ptr<TRecordStore>> Cursors;
};

class TDriver {
public:
    virtual ~TDriver() = default;

    virtual std::string DriverName() const = 0;
    // The login name the session runs under (upper case).
    virtual std::string UserName() const = 0;
    // The schema the database was opened under.
    virtual std::string DefaultSchema() const = 0;
    virtual bool SchemaExists(const std::string& schema) = 0;

    // Runs one statement with its parameters bound by name; returns its rows when it is a query
    // (an empty table with the columns otherwise). rowsAffected, when given, receives the count of
    // rows a data-changing statement touched.
    virtual std::unique_ptr<TRecordStore> Execute(const std::string& sql, const TParamValues& params,
                                                  int64_t* rowsAffected = nullptr) = 0;

    // A routine's description; throws EDatabaseError naming the full name when the schema, the
    // package or the routine does not exist.
    virtual const TRoutineDesc& DescribeRoutine(const std::string& schema, const std::string& package,
                                                const std::string& name) = 0;
    // Calls a routine with its IN and INOUT values by parameter name; an unnamed parameter is null.
    // A value of the wrong type, or a name the routine does not have, throws EDatabaseError.
    virtual TCallResult CallRoutine(const TRoutineDesc& routine, const TParamValues& inputs) = 0;
    // A package variable's value.
    virtual Variant PackageVariable(const std::string& schema, const std::string& package,
                                    const std::string& name) = 0;

    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual bool InTransaction() const = 0;

    // Fixes the value of SYSDATE() (tests); nullopt returns to the clock.
    virtual void SetSysDate(std::optional<TDateTime> value) = 0;
};

// Opening parameters of a session.
struct TConnectParams {
    std::string Driver = "sqlite"; // "sqlite" or "postgresql" (a libpq URI in Database is enough)
    std::string Database;          // SQLite: the database file; PostgreSQL: postgresql://user@host/db
    std::string Schema = "HUB";    // the working schema the file is attached under
    std::string User;              // login name
};

// The driver named by the parameters, connected; throws EDatabaseError naming the file, schema or
// user that is wrong.
std::unique_ptr<TDriver> ConnectDriver(const TConnectParams& params);

// Converts a value to a routine parameter's type; throws EDatabaseError naming the parameter of the
// routine and the value when it does not fit.
Variant CoerceToDataType(const Variant& value, TDataType type, const std::string& what);

} // namespace hub::db
