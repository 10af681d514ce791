// The database components the plug-in works with: the console's session, stored procedures named
// by schema, package and procedure, packages with their functions and variables, and queries with
// &macros and :params. They reach the database only through the session's driver.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "outside/db/Driver.h"
#include "outside/db/MemDataSet.h"

namespace hub::db {

// The console's session. The console host creates a connected one (OpenSession) and lends it to the
// plug-in; a module's own session component stays unconnected and refuses to connect.
class TOraSession : public TComponent {
public:
    explicit TOraSession(TComponent* owner = nullptr, const std::string& name = "");
    // A connected session over a driver.
    TOraSession(std::unique_ptr<TDriver> driver, TComponent* owner = nullptr, const std::string& name = "");
    ~TOraSession() override;
    std::string ClassName() const override { return "TOraSession"; }

    virtual bool Connected() const { return driver_ != nullptr; }
    // Raises OnBeforeConnect, then fails: a session component never opens a connection of its own.
    virtual void Connect();
    // The login name of the session (upper case); empty when not connected.
    virtual std::string Username() const;
    // The schema the database was opened under; empty when not connected.
    virtual std::string Schema() const;
    // The driver; connects first (which fails for an unconnected session component).
    virtual TDriver& Driver();
    virtual void Commit();
    virtual void Rollback();
    virtual bool InTransaction() const;

    // The connection options the plug-in sets on its own session components.
    bool NeverConnect = false;
    std::function<void(TOraSession&)> OnBeforeConnect;

private:
    std::unique_ptr<TDriver> driver_;
};

// Opens the database of the parameters and logs in (the console host's side); throws EDatabaseError
// naming the file, schema or user that is wrong.
std::unique_ptr<TOraSession> OpenSession(const TConnectParams& params);

// A parameter of a query or stored procedure.
class TOraParam {
public:
    TOraParam() = default;
    TOraParam(const std::string& name, TDataType type, TParamDirection direction)
        : name_(name), dataType_(type), paramType_(direction)
    {
    }

    const std::string& Name() const { return name_; }
    TDataType DataType() const { return dataType_; }
    void SetDataType(TDataType type) { dataType_ = type; }
    TParamDirection ParamType() const { return paramType_; }
    void SetParamType(TParamDirection direction) { paramType_ = direction; }

    const Variant& Value() const { return value_; }
    void SetValue(const Variant& v) { value_ = v; }
    bool IsNull() const { return value_.IsEmptyOrNull(); }
    void Clear() { value_ = Variant::Null(); }

    std::string AsString() const { return IsNull() ? "" : value_.AsString(); }
    double AsFloat() const { return IsNull() ? 0 : value_.AsFloat(); }
    int64_t AsLargeInt() const { return IsNull() ? 0 : value_.AsInt64(); }
    int AsInteger() const { return static_cast<int>(AsLargeInt()); }
    TDateTime AsDateTime() const { return IsNull() ? 0 : value_.AsDateTime(); }

    // Setting a value also gives an untyped parameter its type.
    void SetAsString(const std::string& v);
    void SetAsFloat(double v);
    void SetAsInteger(int64_t v);
    void SetAsDateTime(TDateTime v);
    void SetAsBoolean(bool v) { SetAsInteger(v ? 1 : 0); } // the database takes Booleans as 0 and 1
    void SetAsVariant(const Variant& v) { value_ = v; }

private:
    std::string name_;
    TDataType dataType_ = TDataType::dtUnknown;
    TParamDirection paramType_ = TParamDirection::pdInput;
    Variant value_ = Variant::Null();
};

class TOraParams {
public:
    TOraParam& Add(const std::string& name, TDataType type = TDataType::dtUnknown,
                   TParamDirection direction = TParamDirection::pdInput);
    int Count() const { return static_cast<int>(items_.size()); }
    TOraParam& Items(int i) { return items_.at(i); }
    const TOraParam& Items(int i) const { return items_.at(i); }
    TOraParam* FindParam(const std::string& name); // ignoring case
    void Clear() { items_.clear(); }
    // Copies names, types, directions and values.
    void Assign(const TOraParams& other) { items_ = other.items_; }

private:
    std::vector<TOraParam> items_;
};

// A macro of a query text: "&NAME" is replaced by its value.
struct TOraMacro {
    std::string Name;
    std::string Value;
    bool Active = true; // an inactive macro is replaced by nothing
};

// What queries and stored procedures share: the session, parameters, preparation; the rows they
// return are the records of the dataset.
class TCustomOraQuery : public TMemDataSet {
public:
    explicit TCustomOraQuery(TComponent* owner = nullptr, const std::string& name = "");
    std::string ClassName() const override { return "TCustomOraQuery"; }

    TOraSession* Session() const { return session_; }
    void SetSession(TOraSession* session);

    TOraParams& Params() { return params_; }
    // Parameter by name ignoring case; throws naming the component and the parameter when absent.
    virtual TOraParam& ParamByName(const std::string& name);
    TOraParam* FindParam(const std::string& name) { return params_.FindParam(name); }

    virtual void Prepare() = 0;
    virtual void UnPrepare() { prepared_ = false; }
    bool Prepared() const { return prepared_; }
    // Runs the statement without opening it.
    virtual void Execute() = 0;
    int64_t RowsAffected() const { return rowsAffected_; }

protected:
    TDriver& DriverOf(const std::string& what);
    [[noreturn]] void FailParam(const std::string& name, const std::string& context);

    TOraSession* session_ = nullptr;
    TOraParams params_;
    bool prepared_ = false;
    int64_t rowsAffected_ = 0;
};

// A query: SQL text with &macros and :params.
class TOraQuery : public TCustomOraQuery {
public:
    explicit TOraQuery(TComponent* owner = nullptr, const std::string& name = "");
    std::string ClassName() const override { return "TOraQuery"; }

    const std::string& SQL() const { return sql_; }
    // Sets the text; macros and parameters are taken from it (values of names kept are kept).
    void SetSQL(const std::string& text);
    void AddSQL(const std::string& line); // appends a line

    int MacroCount() const { return static_cast<int>(macros_.size()); }
    TOraMacro& Macros(int i) { return macros_.at(i); }
    TOraMacro* FindMacro(const std::string& name); // ignoring case
    TOraMacro& MacroByName(const std::string& name);
    // The text with the macros replaced: what the database receives.
    std::string FinalSQL() const;

    void Prepare() override { prepared_ = true; }
    void Open() override;
    void Execute() override;
    void ExecSQL() { Execute(); }

private:
    std::string sql_;
    std::vector<TOraMacro> macros_;
};

// A stored procedure or function: StoredProcName "SCHEMA.PACKAGE.NAME" (or "SCHEMA.NAME").
class TOraStoredProc : public TCustomOraQuery {
public:
    explicit TOraStoredProc(TComponent* owner = nullptr, const std::string& name = "");
    std::string ClassName() const override { return "TOraStoredProc"; }

    const std::string& StoredProcName() const { return procName_; }
    // A new name drops the parameters and the call text; PrepareSQL makes them again.
    void SetStoredProcName(const std::string& name);
    // Reads the routine's parameters from the database and makes the call text; values of parameters
    // already set are kept. Errors name the full routine name.
    void PrepareSQL();
    // The call text: "begin", the call with ":NAME" for each parameter, "end;" on three lines.
    const std::string& SQL() const { return callText_; }

    void Prepare() override;
    TOraParam& ParamByName(const std::string& name) override;
    // Runs the routine; OUT parameters and the result are read from Params afterwards.
    void ExecProc();
    void Execute() override { ExecProc(); }
    // Runs the routine and makes the rows of its cursor the records.
    void Open() override;
    // True when the routine returns a cursor (then it is opened rather than executed).
    bool HasCursorParam();
    // The routine's full name as the database knows it, once prepared.
    std::string FullName() const { return desc_ ? desc_->FullName() : procName_; }

private:
    TCallResult Call();
    void Resolve(std::string& schema, std::string& package, std::string& name);

    std::string procName_;
    std::string callText_;
    const TRoutineDesc* desc_ = nullptr;
};

// A package: functions and procedures by name, variables by name.
class TOraPackage : public TComponent {
public:
    explicit TOraPackage(TComponent* owner = nullptr, const std::string& name = "");
    std::string ClassName() const override { return "TOraPackage"; }

    TOraSession* Session() const { return session_; }
    void SetSession(TOraSession* session) { session_ = session; }
    // "SCHEMA.PACKAGE" (a name without a schema means the session's schema).
    const std::string& PackageName() const { return packageName_; }
    void SetPackageName(const std::string& name) { packageName_ = name; }

    // Runs a function or procedure with its IN parameters in order; returns the function's result
    // (null for a procedure). OUT values are in LastValues afterwards.
    Variant ExecProc(const std::string& name, const std::vector<Variant>& args = {});
    // The same with the parameters named.
    Variant ExecProcEx(const std::string& name, const std::vector<std::string>& paramNames,
                       const std::vector<Variant>& values);
    // A package variable.
    Variant GetVariable(const std::string& name);
    const std::map<std::string, Variant>& LastValues() const { return lastValues_; }

private:
    void Split(std::string& schema, std::string& package);
    TDriver& DriverOf();

    TOraSession* session_ = nullptr;
    std::string packageName_;
    std::map<std::string, Variant> lastValues_;
};

} // namespace hub::db
