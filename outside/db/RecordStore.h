// Rows of typed values stored column by column: the storage behind every in-memory dataset and every
// result a database driver hands back (a million rows of a report must stay compact).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "outside/db/DataSet.h"
#include "outside/rtl/Variant.h"

namespace hub::db {

// A column's name, type and text size.
struct TFieldDesc {
    std::string Name;
    TFieldType Type = TFieldType::ftUnknown;
    int Size = 0;          // characters of a string column; 0 = unlimited
    bool Required = false;
};

// How a field type is held: integers (and Booleans), doubles (and date-times) or texts.
enum class TStorageKind { Int, Float, Text };
TStorageKind StorageKindOf(TFieldType type);
// "String", "Integer", ... for error texts.
std::string FieldTypeName(TFieldType type);

class TRecordStore {
public:
    using TRow = uint32_t;

    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    TRow RowCount() const { return rows_; }
    const TFieldDesc& Column(int c) const { return columns_[c].Desc; }
    // Column index by name ignoring case; -1 when absent.
    int FindColumn(std::string_view name) const;
    // Adds a column; rows already present get null in it.
    int AddColumn(TFieldDesc desc);

    void Clear();          // drops the rows, keeps the columns
    void Reset();          // drops rows and columns
    void Reserve(size_t rows);
    TRow AppendRow();      // a row of nulls
    void PopRow();         // drops the last row

    // Typed reads; reading a column of another storage kind throws, naming the column.
    bool IsNull(TRow r, int c) const { return columns_[c].Nulls[r] != 0; }
    int64_t Int(TRow r, int c) const
    {
        if (columns_[c].Kind != TStorageKind::Int)
            WrongKind(c, "integer");
        return columns_[c].Ints[r];
    }
    double Float(TRow r, int c) const
    {
        if (columns_[c].Kind != TStorageKind::Float)
            WrongKind(c, "float");
        return columns_[c].Floats[r];
    }
    std::string_view Text(TRow r, int c) const;

    void SetNull(TRow r, int c);
    void SetInt(TRow r, int c, int64_t v);
    void SetFloat(TRow r, int c, double v);
    void SetText(TRow r, int c, std::string_view v);

    // The value as a variant typed by the column (Null for null).
    Variant Value(TRow r, int c) const;
    // Changes a column's type, converting the values already held (a driver learns the type of an
    // expression column only from its values). Text that is not a number becomes null.
    void Retype(int c, TFieldType type);

private:
    struct TColumn {
        TFieldDesc Desc;
        TStorageKind Kind = TStorageKind::Text;
        std::vector<int64_t> Ints;
        std::vector<double> Floats;
        std::vector<uint64_t> Refs; // offset << 32 | length into Chars
        std::string Chars;
        std::vector<uint8_t> Nulls;
    };
    void Resize(TColumn& col, size_t rows);
    [[noreturn]] void WrongKind(int c, const char* kind) const;

    std::vector<TColumn> columns_;
    TRow rows_ = 0;
};

} // namespace hub::db
