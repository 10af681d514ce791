/*
 * Maps the database layer's parameter types to names, field types and Variant values, describes
 * stored routines and chooses a driver for a connection. CoerceToDataType converts a caller's
 * value into the form a parameter type expects, sending every failure through WrongType, which
 * throws EDatabaseError naming the value and the type.
 */
#include "outside/db/Driver.h"

#include <cmath>

#include "outside/db/PgDriver.h"
#include "outside/db/SqliteDriver.h"
#include "outside/rtl/Texts.h"

namespace hub::db {

std::string DataTypeName(TDataType type)
{
    switch (type) {
    case TDataType::dtInteger: return "INTEGER";
    case TDataType::dtFloat: return "FLOAT";
    case TDataType::dtString: return "STRING";
    case TDataType::dtDateTime: return "DATETIME";
    case TDataType::dtCursor: return "CURSOR";
    default: return "UNKNOWN";
    }
}

bool ParseDataType(const std::string& text, TDataType& type)
{
    // Case and surrounding blanks are ignored; every name DataTypeName prints parses back except
    // UNKNOWN, which returns false and leaves type untouched.
    std::string t = UpperCase(Trim(text));
    if (t == "INTEGER")
        type = TDataType::dtInteger;
    else if (t == "FLOAT")
        type = TDataType::dtFloat;
    else if (t == "STRING")
        type = TDataType::dtString;
    else if (t == "DATETIME")
        type = TDataType::dtDateTime;
    else if (t == "CURSOR")
        type = TDataType::dtCursor;
    else
        return false;
    return true;
}

TFieldType FieldTypeOf(TDataType type)
{
    switch (type) {
    case TDataType::dtInteger: return TFieldType::ftLargeint;
    case TDataType::dtFloat: return TFieldType::ftFloat;
    case TDataType::dtDateTime: return TFieldType::ftDateTime;
    // Cursor and any other type fall back to a string field.
    default: return TFieldType::ftString;
    }
}

std::string TRoutineDesc::FullName() const
{
    // The package part appears only when set: schema S, package K and name P give S.K.P; without a
    // package, S.P.
    return Schema + "." + (Package.empty() ? "" : Package + ".") + Name;
}

const TRoutineParamDesc* TRoutineDesc::FindParam(const std::string& name) const
{
    for (const auto& p : Params)
        if (SameText(p.Name, name))
            return &p;
    return nullptr;
}

bool TRoutineDesc::HasCursor() const
{
    // A function returning a cursor, or any parameter of cursor type, counts.
    if (IsFunction && ResultType == TDataType::dtCursor)
        return true;
    for (const auto& p : Params)
        if (p.DataType == TDataType::dtCursor)
            return true;
    return false;
}

std::unique_ptr<TDriver> ConnectDriver(const TConnectParams& params)
{
    // A libpq URI names a database server, whatever driver the caller assumed for a file.
    if (SameText(params.Driver, "postgresql") || IsPostgresUri(params.Database))
        return OpenPgDriver(params);
    // An empty driver name selects SQLite; any other name besides these two throws EDatabaseError.
    if (SameText(params.Driver, "sqlite") || params.Driver.empty())
        return OpenSqliteDriver(params);
    throw EDatabaseError(CaseMessageTxt("Неизвестный драйвер базы данных \"" + params.Driver + "\"",
                                        "unknown database driver \"" + params.Driver + "\""));
}

namespace {

[[noreturn]] void WrongType(const Variant& value, TDataType type, const std::string& what)
{
    // An array is shown in the message as (array).
    std::string shown = value.IsArray() ? "(array)" : value.AsString();
    throw EDatabaseError(what + CaseMessageTxt(": значение \"" + shown + "\" не является значением типа ",
                                               ": value \"" + shown + "\" is not of type ") +
                         DataTypeName(type));
}

} // namespace

Variant CoerceToDataType(const Variant& value, TDataType type, const std::string& what)
{
    // Empty and null become Null for every type, before any type check.
    if (value.IsEmptyOrNull())
        return Variant::Null();
    if (value.IsArray())
        WrongType(value, type, what);
    switch (type) {
    case TDataType::dtInteger: {
        // Ordinals and booleans convert directly; a string tries the integer form first, so "12"
        // gives 12, "12.0" gives 12 through the float parse, and "12.5" is refused.
        if (value.IsOrdinal() || value.IsBoolean())
            return Variant(value.AsInt64());
        double d;
        if (value.IsNumeric())
            d = value.AsFloat();
        else if (value.IsString()) {
            long long i;
            if (TryStrToInt(Trim(value.RawString()), i))
                return Variant(static_cast<int64_t>(i));
            if (!TryStrToFloat(Trim(value.RawString()), d))
                WrongType(value, type, what);
        } else
            WrongType(value, type, what);
        // Fractions, infinities and NaN are refused; the 9.2e18 bound stays under the int64
        // maximum of about 9.22e18, so the cast cannot overflow.
        if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.2e18)
            WrongType(value, type, what);
        return Variant(static_cast<int64_t>(d));
    }
    case TDataType::dtFloat: {
        // Booleans become numbers through AsFloat; a string must parse as a number after trimming.
        if (value.IsNumeric() || value.IsBoolean())
            return Variant(value.AsFloat());
        double d;
        if (value.IsString() && TryStrToFloat(Trim(value.RawString()), d))
            return Variant(d);
        WrongType(value, type, what);
    }
    // Strings pass through raw; ordinals and booleans become integer text, dates ISO text, and any
    // other value a number with '.' as separator.
    case TDataType::dtString:
        if (value.IsString())
            return Variant(value.RawString());
        if (value.IsOrdinal() || value.IsBoolean())
            return Variant(IntToStr(value.AsInt64()));
        if (value.IsDate())
            return Variant(DateTimeToIso(value.AsDateTime()));
        return Variant(FloatToStrSep(value.AsFloat(), '.'));
    case TDataType::dtDateTime: {
        // Numbers are taken as date-time values as they stand; a string tries the ISO form before
        // the locale's form.
        if (value.IsDate() || value.IsNumeric())
            return Variant::Date(value.AsFloat());
        TDateTime d;
        if (value.IsString() && (TryIsoToDateTime(Trim(value.RawString()), d) ||
                                 TryStrToDateTime(Trim(value.RawString()), d)))
            return Variant::Date(d);
        WrongType(value, type, what);
    }
    // Cursor and unknown types accept no value at all.
    default:
        WrongType(value, type, what);
    }
}

} // namespace hub::db
