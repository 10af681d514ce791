// The report module factory: the window hands it the inputs record of one ticked report (the module
// class and every input taken from the window's controls) and gets back a module with those inputs
// set, or none when no module of that class is built into the library.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FormReposit/uReportModuleIntf.h"
#include "outside/rtl/Variant.h"

namespace hub {

namespace db {
class TOraSession;
class TDataSet;
} // namespace db

// The inputs of one report module, in the order the module receives them.
struct TReportInputs {
    int ReportIndex = -1;
    // The module class; empty when the window's settings choose none.
    std::string ModuleClass;
    // Input name (the module's field) and value; Booleans travel as Variant(bool).
    std::vector<std::pair<std::string, Variant>> Values;
    // Header dictionary fields set on the module (name, text).
    std::vector<std::pair<std::string, std::string>> DictionaryFields;

    void Set(const std::string& name, const Variant& value) { Values.emplace_back(name, value); }
    bool Has(const std::string& name) const;
    // The value of an input; a missing one throws EAssertionFailed naming the class and the input.
    const Variant& Get(const std::string& name) const;
    bool GetBool(const std::string& name) const { return Get(name).AsBoolean(); }
    int GetInt(const std::string& name) const;
    double GetFloat(const std::string& name) const { return Get(name).AsFloat(); }
    std::string GetString(const std::string& name) const { return Get(name).AsString(); }
    // The names the module's creator read (every input must reach its module).
    mutable std::set<std::string> Consumed;
};

// What every module is created on.
struct TReportModuleArgs {
    std::string Schema;
    db::TOraSession* Session = nullptr;
    // The window's record source, handed to the module as its list dataset.
    db::TDataSet* RecordSource = nullptr;
};

// Creates a module of one class and sets its inputs from the record.
using TReportModuleCreator = std::function<TReportModuleRef(const TReportModuleArgs&, const TReportInputs&)>;

// Registers the creator of a module class (a later registration of the same class replaces it).
void RegisterReportModule(const std::string& moduleClass, TReportModuleCreator creator);
bool IsReportModuleRegistered(const std::string& moduleClass);
// The registered classes, sorted.
std::vector<std::string> RegisteredReportModules();
// Creates the module of the record's class; none when the class is empty or not registered. The
// generic inputs (AutoFitOn, AutoFitColumn, dictionary fields) are set here for every module.
// unconsumed receives the inputs the module's creator did not read.
TReportModuleRef CreateReportModuleFromInputs(const TReportModuleArgs& args, const TReportInputs& inputs,
                                              std::vector<std::string>* unconsumed = nullptr);

// Registers the modules built into the library (called once by the factory on first use).
void RegisterBuiltInReportModules();

} // namespace hub
