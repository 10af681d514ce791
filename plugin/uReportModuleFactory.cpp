/*
 * Keeps a registry of module creators keyed by class name and builds one module from a
 * TReportInputs record. The registry is a function-local static map that is filled with the
 * built-in classes once, on the first lookup, listing or creation. RegisterReportModule does not
 * trigger that fill, so a class registered before the first lookup is replaced by a built-in class
 * of the same name. CreateReportModuleFromInputs clears the record's Consumed set and runs the
 * class's creator, which reads inputs through Get. It then sets the generic inputs and lists the
 * input names that nobody read.
 */
#include "plugin/uReportModuleFactory.h"

#include <map>
#include <mutex>

#include "FormReposit/EXLBaseReport.h"
#include "Hub_SharedForms/EXLBasePDComReport_Hub.h"
#include "outside/rtl/SysUtils.h"

namespace hub {

namespace {

// A function-local static, so the map exists before the first registration whatever order the
// files are initialised in.
std::map<std::string, TReportModuleCreator>& Registry() {
    static std::map<std::string, TReportModuleCreator> registry;
    return registry;
}

// call_once runs the built-in registration exactly once, even with concurrent first callers. Later
// reads and registrations of the map itself take no lock.
void EnsureBuiltIns() {
    static std::once_flag once;
    std::call_once(once, [] { RegisterBuiltInReportModules(); });
}

} // namespace

// Names match through SameText, as in Get. Has does not mark the name consumed, so checking for an
// input does not count as reading it.
bool TReportInputs::Has(const std::string& name) const {
    for (const auto& [key, value] : Values)
        if (SameText(key, name)) return true;
    return false;
}

const Variant& TReportInputs::Get(const std::string& name) const {
    for (const auto& [key, value] : Values)
        if (SameText(key, name)) {
            // Records the stored key, not the name asked for, so the final unconsumed check
            // compares like with like: Get("autofiton") on the key "AutoFitOn" marks "AutoFitOn".
            Consumed.insert(key);
            return value;
        }
    throw EAssertionFailed("TReportInputs.Get: the input \"" + name + "\" of \"" + ModuleClass + "\" (report " +
                           std::to_string(ReportIndex) + ") is not set");
}

int TReportInputs::GetInt(const std::string& name) const {
    const Variant& value = Get(name);
    // A Boolean becomes 1 or 0, so a check box value can feed an integer field.
    return value.IsBoolean() ? (value.AsBoolean() ? 1 : 0) : value.AsInteger();
}

void RegisterReportModule(const std::string& moduleClass, TReportModuleCreator creator) {
    Registry()[moduleClass] = std::move(creator);
}

bool IsReportModuleRegistered(const std::string& moduleClass) {
    EnsureBuiltIns();
    return Registry().count(moduleClass) != 0;
}

std::vector<std::string> RegisteredReportModules() {
    EnsureBuiltIns();
    std::vector<std::string> names;
    for (const auto& [name, creator] : Registry()) names.push_back(name);
    return names;
}

TReportModuleRef CreateReportModuleFromInputs(const TReportModuleArgs& args, const TReportInputs& inputs,
                                              std::vector<std::string>* unconsumed) {
    EnsureBuiltIns();
    if (inputs.ModuleClass.empty()) return {};
    auto it = Registry().find(inputs.ModuleClass);
    if (it == Registry().end()) return {};
    // Cleared so that names read by an earlier creation from the same record cannot hide inputs
    // this creator skips.
    inputs.Consumed.clear();
    TReportModuleRef module = it->second(args, inputs);
    if (!module) return module;
    // The inputs every stored-procedure report has.
    if (auto* hubModule = dynamic_cast<TEXLBasePDComReport_HubDM*>(module.Get())) {
        // Checked with Has first, so these two inputs are optional. They are set after the creator
        // has run, so they override anything the creator set.
        if (inputs.Has("AutoFitOn")) hubModule->AutoFitOn = inputs.GetBool("AutoFitOn");
        if (inputs.Has("AutoFitColumn")) hubModule->AutoFitColumn = inputs.GetString("AutoFitColumn");
    }
    // Dictionary fields are not part of Values, so they never show up as unconsumed.
    if (auto* baseModule = dynamic_cast<TEXLBaseReportDM*>(module.Get()))
        for (const auto& [name, text] : inputs.DictionaryFields) baseModule->AddFieldToDict(name, text);
    if (unconsumed != nullptr) {
        unconsumed->clear();
        // Each Values key that no Get marked is reported. A duplicate key counts as read if either
        // copy was read, because Consumed holds keys.
        for (const auto& [name, value] : inputs.Values)
            if (inputs.Consumed.count(name) == 0) unconsumed->push_back(name);
    }
    return module;
}

} // namespace hub
