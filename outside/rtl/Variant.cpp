/*
 * Implements the variant value: a type code plus the storage slot that code selects, with
 * integers, booleans and currency in i_, floating kinds and dates in d_, texts in s_ and arrays in
 * a shared vector. The Typed factories narrow a value to the width its code names, and the As
 * conversions dispatch on the code, turning Empty into zero or an empty text and rejecting Null
 * and arrays with EVariantError. SameAs compares type and value strictly, while operator==
 * compares across types by value. Copies of an array share one vector until the non-const Elements
 * duplicates it.
 */
#include "outside/rtl/Variant.h"

#include <cmath>

#include "outside/rtl/DateUtils.h"
#include "outside/rtl/SysUtils.h"

namespace hub {

Variant::Variant(bool v) : type_(TVarType::varBoolean), i_(v ? 1 : 0) {}
Variant::Variant(int v) : type_(TVarType::varInteger), i_(v) {}
Variant::Variant(int64_t v) : type_(TVarType::varInt64), i_(v) {}
Variant::Variant(double v) : type_(TVarType::varDouble), d_(v) {}
Variant::Variant(const char* v) : type_(TVarType::varUString), s_(v ? v : "") {}
Variant::Variant(std::string v) : type_(TVarType::varUString), s_(std::move(v)) {}
Variant::Variant(std::vector<Variant> elements)
    : type_(TVarType::varArray), arr_(std::make_shared<std::vector<Variant>>(std::move(elements))) {}

// The default constructor leaves varEmpty, so Null has to set its code itself.
Variant Variant::Null() {
    Variant v;
    v.type_ = TVarType::varNull;
    return v;
}

// Each integer kind is cast to its own width, so an out-of-range value wraps: varByte with 300
// keeps 44 and varShortInt with 200 keeps -56. Currency is scaled by 10000, so 3 is stored as
// 30000.
Variant Variant::Typed(TVarType type, int64_t v) {
    Variant r;
    r.type_ = type;
    switch (type) {
    case TVarType::varSmallint:
        r.i_ = static_cast<int16_t>(v);
        break;
    case TVarType::varInteger:
        r.i_ = static_cast<int32_t>(v);
        break;
    case TVarType::varShortInt:
        r.i_ = static_cast<int8_t>(v);
        break;
    case TVarType::varByte:
        r.i_ = static_cast<uint8_t>(v);
        break;
    case TVarType::varWord:
        r.i_ = static_cast<uint16_t>(v);
        break;
    case TVarType::varLongWord:
        r.i_ = static_cast<uint32_t>(v);
        break;
    case TVarType::varInt64:
        r.i_ = v;
        break;
    case TVarType::varBoolean:
        r.i_ = v != 0 ? 1 : 0;
        break;
    case TVarType::varCurrency:
        r.i_ = v * 10000;
        break;
    case TVarType::varSingle:
    case TVarType::varDouble:
    case TVarType::varDate:
        r.d_ = static_cast<double>(v);
        break;
    default:
        throw EVariantError("Variant.Typed: type " + VarTypeName(type) + " does not take an integer");
    }
    return r;
}

Variant Variant::Typed(TVarType type, double v) {
    Variant r;
    r.type_ = type;
    switch (type) {
    case TVarType::varSingle:
        r.d_ = static_cast<float>(v);
        break;
    case TVarType::varDouble:
    case TVarType::varDate:
        r.d_ = v;
        break;
    case TVarType::varCurrency:
        r.i_ = std::llround(v * 10000.0);
        break;
    default:
        return Typed(type, static_cast<int64_t>(std::llround(v)));
    }
    return r;
}

// Only the three string codes are accepted, and the text is stored as given, with no conversion
// between 8-bit and UTF-8.
Variant Variant::Typed(TVarType type, std::string v) {
    if (type != TVarType::varString && type != TVarType::varOleStr && type != TVarType::varUString)
        throw EVariantError("Variant.Typed: type " + VarTypeName(type) + " does not take a string");
    Variant r;
    r.type_ = type;
    r.s_ = std::move(v);
    return r;
}

Variant Variant::Date(double dateTime) { return Typed(TVarType::varDate, dateTime); }

Variant Variant::Array(std::vector<Variant> elements) { return Variant(std::move(elements)); }

// Boolean and currency are not ordinal, although both keep their value in i_.
bool Variant::IsOrdinal() const {
    switch (type_) {
    case TVarType::varSmallint:
    case TVarType::varInteger:
    case TVarType::varShortInt:
    case TVarType::varByte:
    case TVarType::varWord:
    case TVarType::varLongWord:
    case TVarType::varInt64:
        return true;
    default:
        return false;
    }
}

bool Variant::IsNumeric() const {
    return IsOrdinal() || type_ == TVarType::varSingle || type_ == TVarType::varDouble ||
           type_ == TVarType::varCurrency;
}

bool Variant::IsString() const {
    return type_ == TVarType::varString || type_ == TVarType::varOleStr || type_ == TVarType::varUString;
}

const std::vector<Variant>& Variant::Elements() const {
    if (!IsArray())
        throw EVariantError("Variant is not an array (type " + VarTypeName(type_) + ")");
    return *arr_;
}

// A non-const caller may change the vector, so storage shared with other copies is duplicated
// first; otherwise a change made through one variant would show in every copy holding the same
// array.
std::vector<Variant>& Variant::Elements() {
    if (!IsArray())
        throw EVariantError("Variant is not an array (type " + VarTypeName(type_) + ")");
    if (arr_.use_count() > 1) // copy on write: arrays are values
        arr_ = std::make_shared<std::vector<Variant>>(*arr_);
    return *arr_;
}

// Integer kinds reach the default branch and print in plain decimal; currency is unscaled first,
// so 25000 prints as "2.5" with the process-wide separator.
std::string Variant::AsString() const {
    switch (type_) {
    case TVarType::varEmpty:
    case TVarType::varNull:
        return "";
    case TVarType::varBoolean:
        return i_ ? "True" : "False";
    case TVarType::varSingle:
    case TVarType::varDouble:
        return FloatToStr(d_);
    case TVarType::varCurrency:
        return FloatToStr(static_cast<double>(i_) / 10000.0);
    case TVarType::varDate:
        return DateTimeToStr(d_);
    case TVarType::varString:
    case TVarType::varOleStr:
    case TVarType::varUString:
        return s_;
    case TVarType::varArray:
        throw EVariantError("Could not convert variant of type (Array) into type (String)");
    default:
        return std::to_string(i_);
    }
}

// Empty reads as 0 but Null throws; Boolean and the integer kinds reach the default and convert
// i_, so True gives 1.
double Variant::AsFloat() const {
    switch (type_) {
    case TVarType::varEmpty:
        return 0;
    case TVarType::varSingle:
    case TVarType::varDouble:
    case TVarType::varDate:
        return d_;
    case TVarType::varCurrency:
        return static_cast<double>(i_) / 10000.0;
    case TVarType::varString:
    case TVarType::varOleStr:
    case TVarType::varUString: {
        double v = 0;
        if (!TryStrToFloat(s_, v))
            throw EVariantError("Could not convert variant of type (String) \"" + s_ + "\" into type (Double)");
        return v;
    }
    case TVarType::varNull:
    case TVarType::varArray:
        throw EVariantError("Could not convert variant of type (" + VarTypeName(type_) + ") into type (Double)");
    default:
        return static_cast<double>(i_);
    }
}

// Floating kinds and currency round to nearest, halves away from zero, so currency 25000 (2.5)
// gives 3. Text is tried as an integer first and then as a number, so "12" gives 12 and "2.5"
// gives 3.
int64_t Variant::AsInt64() const {
    switch (type_) {
    case TVarType::varSingle:
    case TVarType::varDouble:
    case TVarType::varDate:
    case TVarType::varCurrency:
        return std::llround(AsFloat());
    case TVarType::varString:
    case TVarType::varOleStr:
    case TVarType::varUString: {
        long long v = 0;
        if (TryStrToInt(s_, v))
            return v;
        double d = 0;
        if (TryStrToFloat(s_, d))
            return std::llround(d);
        throw EVariantError("Could not convert variant of type (String) \"" + s_ + "\" into type (Integer)");
    }
    case TVarType::varEmpty:
        return 0;
    case TVarType::varNull:
    case TVarType::varArray:
        throw EVariantError("Could not convert variant of type (" + VarTypeName(type_) + ") into type (Integer)");
    default:
        return i_;
    }
}

// A value beyond the int range is narrowed by the cast, not rejected.
int Variant::AsInteger() const { return static_cast<int>(AsInt64()); }

// Texts accept "true" or "false" in any case, or an integer text where nonzero means true; any
// other text throws. Empty, and zero of any integer kind or currency, give false.
bool Variant::AsBoolean() const {
    if (IsString()) {
        if (SameText(s_, "true"))
            return true;
        if (SameText(s_, "false"))
            return false;
        long long v = 0;
        if (TryStrToInt(s_, v))
            return v != 0;
        throw EVariantError("Could not convert variant of type (String) \"" + s_ + "\" into type (Boolean)");
    }
    if (type_ == TVarType::varSingle || type_ == TVarType::varDouble || type_ == TVarType::varDate)
        return d_ != 0;
    if (type_ == TVarType::varNull || type_ == TVarType::varArray)
        throw EVariantError("Could not convert variant of type (" + VarTypeName(type_) + ") into type (Boolean)");
    return i_ != 0;
}

// Texts are parsed as a date and time; every other type goes through AsFloat, so Empty gives 0,
// numbers are taken as the date value itself and Null throws.
double Variant::AsDateTime() const {
    if (IsString()) {
        TDateTime v = 0;
        if (!TryStrToDateTime(s_, v))
            throw EVariantError("Could not convert variant of type (String) \"" + s_ + "\" into type (Date)");
        return v;
    }
    return AsFloat();
}

// Codes must match exactly, so Integer 1 and Int64 1 differ, and currency compares its scaled
// integer. For arrays arr_ is set, since only the array constructor produces varArray and every
// Typed overload rejects it.
bool Variant::SameAs(const Variant& other) const {
    if (type_ != other.type_)
        return false;
    switch (type_) {
    case TVarType::varEmpty:
    case TVarType::varNull:
        return true;
    case TVarType::varSingle:
    case TVarType::varDouble:
    case TVarType::varDate:
        return d_ == other.d_;
    case TVarType::varString:
    case TVarType::varOleStr:
    case TVarType::varUString:
        return s_ == other.s_;
    case TVarType::varArray: {
        const auto& a = *arr_;
        const auto& b = *other.arr_;
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!a[i].SameAs(b[i]))
                return false;
        return true;
    }
    default:
        return i_ == other.i_;
    }
}

// Empty and Null equal only a value with the same code, so Empty differs from Null.
bool operator==(const Variant& a, const Variant& b) {
    if (a.IsEmptyOrNull() || b.IsEmptyOrNull())
        return a.VarType() == b.VarType();
    if (a.IsArray() || b.IsArray()) {
        if (!a.IsArray() || !b.IsArray())
            return false;
        const auto& x = a.Elements();
        const auto& y = b.Elements();
        if (x.size() != y.size())
            return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (!(x[i] == y[i]))
                return false;
        return true;
    }
    // Any two string kinds compare by bytes. A string against a non-string compares the other
    // value's text, so Integer 5 equals "5", and with ',' as the separator Double 2.5 equals "2,5"
    // but not "2.5".
    if (a.IsString() && b.IsString())
        return a.RawString() == b.RawString();
    if (a.IsString() || b.IsString())
        return a.AsString() == b.AsString();
    // Ordinal pairs compare raw integers across widths; all other pairs, Boolean and currency
    // included, compare as doubles, so currency 25000 equals Double 2.5 and True equals Integer 1.
    if (a.IsOrdinal() && b.IsOrdinal())
        return a.RawInt() == b.RawInt();
    return a.AsFloat() == b.AsFloat();
}

// A code outside the enumeration, reachable only by a cast, falls through to "Unknown".
std::string VarTypeName(TVarType type) {
    switch (type) {
    case TVarType::varEmpty:
        return "Empty";
    case TVarType::varNull:
        return "Null";
    case TVarType::varSmallint:
        return "Smallint";
    case TVarType::varInteger:
        return "Integer";
    case TVarType::varSingle:
        return "Single";
    case TVarType::varDouble:
        return "Double";
    case TVarType::varCurrency:
        return "Currency";
    case TVarType::varDate:
        return "Date";
    case TVarType::varOleStr:
        return "OleStr";
    case TVarType::varBoolean:
        return "Boolean";
    case TVarType::varShortInt:
        return "ShortInt";
    case TVarType::varByte:
        return "Byte";
    case TVarType::varWord:
        return "Word";
    case TVarType::varLongWord:
        return "LongWord";
    case TVarType::varInt64:
        return "Int64";
    case TVarType::varString:
        return "String";
    case TVarType::varUString:
        return "UnicodeString";
    case TVarType::varArray:
        return "Array";
    }
    return "Unknown";
}

} // namespace hub
