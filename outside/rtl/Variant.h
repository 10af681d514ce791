// A small variant value: what the console's run time passes around as Variant (parameters, field
// values, item rows), with the type codes that decide typing, text forms and checksums.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hub {

// Variant type codes, numbered as the console's run time numbers them.
enum class TVarType : uint16_t {
    varEmpty = 0x0000,
    varNull = 0x0001,
    varSmallint = 0x0002, // int16
    varInteger = 0x0003,  // int32
    varSingle = 0x0004,
    varDouble = 0x0005,
    varCurrency = 0x0006, // fixed point, 4 decimals, stored as int64 * 10000
    varDate = 0x0007,     // TDateTime
    varOleStr = 0x0008,   // wide string (held here as UTF-8)
    varBoolean = 0x000B,
    varShortInt = 0x0010, // int8
    varByte = 0x0011,     // uint8
    varWord = 0x0012,     // uint16
    varLongWord = 0x0013, // uint32
    varInt64 = 0x0014,
    varString = 0x0100,  // 8-bit string (held as its bytes)
    varUString = 0x0102, // Unicode string (held as UTF-8)
    varArray = 0x2000,   // one-dimensional array of variants
};

class Variant {
public:
    Variant() = default;
    Variant(bool v);
    Variant(int v);
    Variant(int64_t v);
    Variant(double v);
    Variant(const char* v);
    Variant(std::string v);
    Variant(std::vector<Variant> elements);

    static Variant Null();
    static Variant Typed(TVarType type, int64_t v); // integer kinds, varCurrency (scaled), varBoolean
    static Variant Typed(TVarType type, double v);  // varSingle, varDouble, varDate, varCurrency
    static Variant Typed(TVarType type, std::string v); // varString, varOleStr, varUString
    static Variant Date(double dateTime);
    static Variant Array(std::vector<Variant> elements);

    TVarType VarType() const { return type_; }
    bool IsEmpty() const { return type_ == TVarType::varEmpty; }
    bool IsNull() const { return type_ == TVarType::varNull; }
    bool IsEmptyOrNull() const { return IsEmpty() || IsNull(); }
    bool IsArray() const { return type_ == TVarType::varArray; }
    bool IsNumeric() const;      // any integer kind, single, double, currency
    bool IsOrdinal() const;      // integer kinds only
    bool IsString() const;       // varString, varOleStr, varUString
    bool IsDate() const { return type_ == TVarType::varDate; }
    bool IsBoolean() const { return type_ == TVarType::varBoolean; }

    // Conversions; a value that cannot be converted throws EVariantError naming both types.
    std::string AsString() const; // numbers with the process-wide decimal separator
    double AsFloat() const;
    int64_t AsInt64() const;
    int AsInteger() const;
    bool AsBoolean() const;
    double AsDateTime() const;

    // Array access; the array's low bound is 0.
    const std::vector<Variant>& Elements() const;
    std::vector<Variant>& Elements();
    int HighBound() const { return IsArray() ? static_cast<int>(Elements().size()) - 1 : -1; }

    // Strict equality of type and value (arrays element by element), as used for duplicate tests.
    bool SameAs(const Variant& other) const;
    // Loose equality: numbers by value, texts by bytes, dates by value.
    friend bool operator==(const Variant& a, const Variant& b);

    // Raw storage, for checksums and writers.
    int64_t RawInt() const { return i_; }
    double RawFloat() const { return d_; }
    const std::string& RawString() const { return s_; }

private:
    TVarType type_ = TVarType::varEmpty;
    int64_t i_ = 0;
    double d_ = 0;
    std::string s_;
    std::shared_ptr<std::vector<Variant>> arr_;
};

// Human-readable name of a variant type ("Integer", "OleStr", ...), for error texts.
std::string VarTypeName(TVarType type);

} // namespace hub
