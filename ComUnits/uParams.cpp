/*
 * Implements named, typed parameters with read and write hooks, and the collection that owns them.
 * TMyParam keeps a variant value beside a raw pointer and a shared object; which of them counts
 * depends on dataType_, which the first variant value fixes while it is still ptUnknown. Writes go
 * through SetValue, which refuses read-only parameters and then runs OnAfterSetParam, guarded
 * against re-entry. Reads through Value and the As… methods first run OnBeforeGetParam, so a hook
 * can refresh the value just before it is read.
 */
#include "ComUnits/uParams.h"

#include "outside/rtl/SysUtils.h"
#include "outside/texts/uResourcePack.h"

namespace hub {

// varLongWord maps to ptFloat, not ptInteger. Currency and 64-bit integers fix no type, so the
// next value SetValue receives can still fix it.
TMyParamType ParamTypeOfValue(const Variant& value) {
    switch (value.VarType()) {
    case TVarType::varBoolean:
        return TMyParamType::ptBoolean;
    case TVarType::varSmallint:
    case TVarType::varInteger:
    case TVarType::varShortInt:
    case TVarType::varByte:
    case TVarType::varWord:
        return TMyParamType::ptInteger;
    case TVarType::varSingle:
    case TVarType::varDouble:
    case TVarType::varLongWord:
        return TMyParamType::ptFloat;
    case TVarType::varDate:
        return TMyParamType::ptDateTime;
    case TVarType::varOleStr:
    case TVarType::varString:
    case TVarType::varUString: // the run time's own string type
        return TMyParamType::ptString;
    default: // empty, null, currency, 64-bit integer, arrays
        return TMyParamType::ptUnknown;
    }
}

TMyParam::TMyParam(std::string name, TMyParams* collection) : name_(std::move(name)), collection_(collection) {}

void TMyParam::SetDataType(TMyParamType type) {
    // Setting the same type does nothing, so the pointer or object is kept.
    if (type == dataType_)
        return;
    if (dataType_ == TMyParamType::ptPointer)
        pointer_ = nullptr;
    if (dataType_ == TMyParamType::ptPersistent)
        object_.reset();
    dataType_ = type;
}

void TMyParam::ShowError(int code, const std::string& text) const {
    // E.g. code 0 reports Error 2000; the call always throws.
    throw EAssertionFailed(Format("uParams.TMyParam._ShowError (Error %d) by operation \"%s\" : parameter",
                                  2000 + code, name_.c_str()) +
                           "\n" + text);
}

void TMyParam::SetValue(const Variant& value) {
    // readOnlyAlways_ is tested first, so its message wins when both flags are set.
    if (readOnlyAlways_)
        ShowError(0, "Parameter always is ReadOnly(FReadOnlyAlways=True).");
    if (readOnly_)
        ShowError(0, "Parameter is ReadOnly (FReadOnly=True), for writing value execute SetReadOnLy(False).");
    // A value set after the type is fixed keeps that type even when it is of another kind, e.g. a
    // text in a ptBoolean parameter, which AsString handles.
    isNull_ = value.IsEmptyOrNull();
    if (dataType_ == TMyParamType::ptUnknown)
        dataType_ = ParamTypeOfValue(value);
    value_ = value;
    if (dataType_ == TMyParamType::ptPointer || dataType_ == TMyParamType::ptPersistent)
        return;
    // inChange_ keeps a hook that calls SetValue on the same parameter from running the hook
    // again; it is reset on an exception, so a failing hook does not silence later writes.
    if (OnAfterSetParam && !inChange_) {
        inChange_ = true;
        try {
            OnAfterSetParam(*this);
        } catch (...) {
            inChange_ = false;
            throw;
        }
        inChange_ = false;
    }
}

void TMyParam::SetValueAsPointer(void* pointer) {
    pointer_ = pointer;
    // Only the pointer and the null flag change; dataType_ stays as it is, and IsEmpty looks at
    // the pointer only while the type is ptPointer.
    isNull_ = pointer == nullptr;
}

void TMyParam::SetValueAsObject(std::shared_ptr<void> object) {
    object_ = std::move(object);
    isNull_ = object_ == nullptr;
}

void TMyParam::BeforeGet() {
    if (OnBeforeGetParam)
        OnBeforeGetParam(*this);
}

// The copy is taken after the hook, so changes made by OnBeforeGetParam are in the result.
Variant TMyParam::Value() {
    if (dataType_ != TMyParamType::ptPointer && dataType_ != TMyParamType::ptPersistent)
        BeforeGet();
    return value_;
}

bool TMyParam::IsEmpty() const {
    switch (dataType_) {
    case TMyParamType::ptPointer:
        return isNull_ || pointer_ == nullptr;
    case TMyParamType::ptPersistent:
        return isNull_ || object_ == nullptr;
    default:
        // A variant parameter is empty when it was set with empty or null, or when value_ is empty
        // or null.
        return isNull_ || value_.IsEmptyOrNull();
    }
}

std::string TMyParam::AsString() {
    // The hook runs before IsEmpty, so it can fill an empty parameter before it is read.
    BeforeGet();
    if (IsEmpty())
        return "";
    if (dataType_ == TMyParamType::ptBoolean) {
        bool v = false;
        // A ptBoolean parameter may hold a value that does not convert; its text is returned as it
        // is instead of an error.
        try {
            v = value_.AsBoolean();
        } catch (const EVariantError&) {
            return value_.AsString(); // a text assigned later is shown as it is
        }
        return TranslateAplText(v ? rstrTrue : rstrFalse);
    }
    // An array has no text form here and gives an empty text.
    if (value_.IsArray())
        return "";
    return value_.AsString();
}

int TMyParam::AsInteger() {
    BeforeGet();
    if (IsEmpty())
        return 0;
    try {
        return value_.AsInteger();
    } catch (const EVariantError&) {
        throw Exception(Format(TranslateAplText(rstr_fmtmsg_ParamNotInteger).c_str(), name_.c_str(),
                               value_.IsArray() ? "(array)" : value_.AsString().c_str()));
    }
}

bool TMyParam::AsBoolean() {
    BeforeGet();
    if (IsEmpty())
        return false;
    try {
        return value_.AsBoolean();
    } catch (const EVariantError&) {
        throw Exception(Format(TranslateAplText(rstr_fmtmsg_ParamNotBoolean).c_str(), name_.c_str(),
                               value_.IsArray() ? "(array)" : value_.AsString().c_str()));
    }
}

TMyParam& TMyParams::Add(const std::string& name) {
    // Names are not checked for duplicates: a second parameter of the same name is appended, and
    // FindParam returns the first.
    items_.push_back(std::make_unique<TMyParam>(name, this));
    return *items_.back();
}

TMyParam& TMyParams::Add(const std::string& name, const Variant& value) {
    TMyParam& param = Add(name);
    param.SetValue(value);
    return param;
}

TMyParam* TMyParams::FindParam(const std::string& name) const {
    for (const auto& item : items_)
        if (AnsiSameText(item->Name(), name))
            return item.get();
    return nullptr;
}

TMyParam& TMyParams::ParamByName(const std::string& name) const {
    TMyParam* param = FindParam(name);
    if (!param)
        throw Exception(Format(TranslateAplText(rstr_fmtmsg_ParamNotFound).c_str(), name.c_str()));
    return *param;
}

void TMyParams::Delete(int index) {
    // E.g. with Count 3, index 3 fails and the message reads "outside 0..2".
    Assert(index >= 0 && index < Count(), Format("TMyParams.Delete: index %d is outside 0..%d", index, Count() - 1));
    items_.erase(items_.begin() + index);
}

} // namespace hub
