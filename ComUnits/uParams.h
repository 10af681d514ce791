// The named parameter collection: typed values with change and read hooks, as the console hands
// over its system parameters and as the report window keeps its own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "outside/rtl/Variant.h"

namespace hub {

enum class TMyParamType {
    ptUnknown,
    ptString,
    ptInteger,
    ptBoolean,
    ptFloat,
    ptDate,
    ptTime,
    ptDateTime,
    ptVariant,
    ptPointer,
    ptPersistent,
};

class TMyParams;

// One named parameter. Its type is fixed by the first value it receives (unless set explicitly);
// later values of other types are kept as they are. Writes can be refused by two read-only flags.
class TMyParam {
public:
    using TParamEvent = std::function<void(TMyParam& sender)>;

    explicit TMyParam(std::string name = "", TMyParams* collection = nullptr);
    TMyParam(const TMyParam&) = delete;
    TMyParam& operator=(const TMyParam&) = delete;

    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    TMyParams* Collection() const { return collection_; }

    TMyParamType DataType() const { return dataType_; }
    // Leaving ptPointer clears the pointer; leaving ptPersistent releases the owned object.
    void SetDataType(TMyParamType type);

    // Runs OnBeforeGetParam first (except for pointer and object parameters); a copy of the value.
    Variant Value();
    // Refused with EAssertionFailed while read-only; runs OnAfterSetParam afterwards (except for
    // pointer and object parameters, and not inside its own run).
    void SetValue(const Variant& value);

    // Pointer and object values live beside the variant value and are not set through SetValue.
    void* ValueAsPointer() const { return pointer_; }
    void SetValueAsPointer(void* pointer);
    const std::shared_ptr<void>& ValueAsObject() const { return object_; }
    // The parameter owns the object from now on (shares it when the caller keeps a reference).
    void SetValueAsObject(std::shared_ptr<void> object);

    // The value as text: empty when IsEmpty, the localized "yes"/"no" texts for ptBoolean.
    std::string AsString();
    // 0 when IsEmpty; a value that is no number throws Exception naming the parameter and the value.
    int AsInteger();
    // false when IsEmpty; a value that is no Boolean throws Exception naming the parameter and the value.
    bool AsBoolean();
    bool IsEmpty() const;

    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool ReadOnlyAlways() const { return readOnlyAlways_; }
    void SetReadOnlyAlways(bool readOnlyAlways) { readOnlyAlways_ = readOnlyAlways; }

    TParamEvent OnAfterSetParam;
    TParamEvent OnBeforeGetParam;

private:
    void BeforeGet();
    // Raises the parameter's error number 2000 + code with the text of the code.
    [[noreturn]] void ShowError(int code, const std::string& text) const;

    std::string name_;
    TMyParams* collection_;
    Variant value_;
    TMyParamType dataType_ = TMyParamType::ptUnknown;
    bool isNull_ = true;
    void* pointer_ = nullptr;
    std::shared_ptr<void> object_;
    bool readOnly_ = false;
    bool readOnlyAlways_ = false;
    bool inChange_ = false;
};

// The parameter type a first value fixes (ptUnknown for types that fix none).
TMyParamType ParamTypeOfValue(const Variant& value);

// A collection of parameters, owning them; names are matched without regard to letter case.
class TMyParams {
public:
    TMyParams() = default;
    TMyParams(const TMyParams&) = delete;
    TMyParams& operator=(const TMyParams&) = delete;

    // A new parameter at the end of the collection.
    TMyParam& Add(const std::string& name);
    // A new parameter holding the value (its type fixed by it).
    TMyParam& Add(const std::string& name, const Variant& value);
    // First parameter of the name, or null.
    TMyParam* FindParam(const std::string& name) const;
    // The parameter of the name; a missing one throws Exception naming it.
    TMyParam& ParamByName(const std::string& name) const;

    int Count() const { return static_cast<int>(items_.size()); }
    TMyParam& Items(int index) const { return *items_.at(static_cast<size_t>(index)); }
    void Delete(int index);
    void Clear() { items_.clear(); }

private:
    std::vector<std::unique_ptr<TMyParam>> items_;
};

} // namespace hub
