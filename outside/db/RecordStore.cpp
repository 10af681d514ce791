/*
 * Keeps an in-memory table column by column. Each column holds its cells in one typed vector
 * chosen from the field type: integers, doubles, or text references into a per-column character
 * arena. Beside that vector sits a byte vector of null flags. Columns come from AddColumn and rows
 * from AppendRow, which gives every column a null, zeroed cell; the Set methods then write cells
 * and Text or Value read them back. Writes convert between kinds, and Retype rebuilds one column
 * under a new field type, carrying its values across as Variants.
 */
#include "outside/db/RecordStore.h"

#include <cmath>
#include <cstring>

#include "outside/rtl/DateUtils.h"
#include "outside/rtl/SysUtils.h"

namespace hub::db {

TStorageKind StorageKindOf(TFieldType type)
{
    // Booleans live with integers and date-times with doubles; strings and any type not listed are
    // stored as text.
    switch (type) {
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftBoolean:
        return TStorageKind::Int;
    case TFieldType::ftFloat:
    case TFieldType::ftDateTime:
        return TStorageKind::Float;
    default:
        return TStorageKind::Text;
    }
}

std::string FieldTypeName(TFieldType type)
{
    switch (type) {
    case TFieldType::ftString: return "String";
    case TFieldType::ftInteger: return "Integer";
    case TFieldType::ftLargeint: return "Largeint";
    case TFieldType::ftFloat: return "Float";
    case TFieldType::ftDateTime: return "DateTime";
    case TFieldType::ftBoolean: return "Boolean";
    default: return "Unknown";
    }
}

int TRecordStore::FindColumn(std::string_view name) const
{
    // Matches names case-insensitively through SameText and returns the first match, or -1 when no
    // column has the name.
    for (size_t i = 0; i < columns_.size(); ++i)
        if (SameText(columns_[i].Desc.Name, name))
            return static_cast<int>(i);
    return -1;
}

void TRecordStore::Resize(TColumn& col, size_t rows)
{
    // Grown cells start null with a zero value; only the vector of the column's kind is sized, and
    // the Chars arena is left as it is.
    col.Nulls.resize(rows, 1);
    switch (col.Kind) {
    case TStorageKind::Int: col.Ints.resize(rows, 0); break;
    case TStorageKind::Float: col.Floats.resize(rows, 0.0); break;
    case TStorageKind::Text: col.Refs.resize(rows, 0); break;
    }
}

int TRecordStore::AddColumn(TFieldDesc desc)
{
    TColumn col;
    col.Kind = StorageKindOf(desc.Type);
    col.Desc = std::move(desc);
    Resize(col, rows_);
    columns_.push_back(std::move(col));
    return static_cast<int>(columns_.size()) - 1;
}

void TRecordStore::Clear()
{
    // Keeps the columns and their descriptions but drops every row and releases the memory; Reset
    // below drops the columns too.
    for (auto& col : columns_) {
        col.Ints.clear();
        col.Floats.clear();
        col.Refs.clear();
        col.Chars.clear();
        col.Nulls.clear();
        col.Ints.shrink_to_fit();
        col.Floats.shrink_to_fit();
        col.Refs.shrink_to_fit();
        col.Chars.shrink_to_fit();
        col.Nulls.shrink_to_fit();
    }
    rows_ = 0;
}

void TRecordStore::Reset()
{
    columns_.clear();
    rows_ = 0;
}

void TRecordStore::Reserve(size_t rows)
{
    for (auto& col : columns_) {
        col.Nulls.reserve(rows);
        switch (col.Kind) {
        case TStorageKind::Int: col.Ints.reserve(rows); break;
        case TStorageKind::Float: col.Floats.reserve(rows); break;
        case TStorageKind::Text: col.Refs.reserve(rows); break;
        }
    }
}

TRecordStore::TRow TRecordStore::AppendRow()
{
    // The count stops at UINT32_MAX rows, so each index returned stays below it.
    if (rows_ == UINT32_MAX)
        throw Exception("in-memory dataset: more than 4294967295 records");
    for (auto& col : columns_) {
        col.Nulls.push_back(1);
        switch (col.Kind) {
        case TStorageKind::Int: col.Ints.push_back(0); break;
        case TStorageKind::Float: col.Floats.push_back(0.0); break;
        case TStorageKind::Text: col.Refs.push_back(0); break;
        }
    }
    // Returns the new row's index, which is the count before the increment.
    return rows_++;
}

void TRecordStore::PopRow()
{
    // Popping from an empty store does nothing.
    if (rows_ == 0)
        return;
    --rows_;
    // Chars is emptied only when no rows remain; otherwise the dropped row's bytes stay in the
    // arena.
    for (auto& col : columns_) {
        Resize(col, rows_);
        // The text of the dropped row is at the end of the arena when it was written last.
        if (col.Kind == TStorageKind::Text && rows_ == 0)
            col.Chars.clear();
    }
}

void TRecordStore::WrongKind(int c, const char* kind) const
{
    throw Exception("TRecordStore: column \"" + columns_[c].Desc.Name + "\" of type " +
                    FieldTypeName(columns_[c].Desc.Type) + " is read as " + kind);
}

std::string_view TRecordStore::Text(TRow r, int c) const
{
    const TColumn& col = columns_[c];
    if (col.Kind != TStorageKind::Text)
        WrongKind(c, "text");
    // The high 32 bits are the offset into Chars and the low 32 the length: (10 << 32) | 3 yields
    // the three bytes from offset 10, and a null cell's reference of 0 yields an empty view.
    uint64_t ref = col.Refs[r];
    return std::string_view(col.Chars.data() + (ref >> 32), static_cast<size_t>(ref & 0xFFFFFFFFu));
}

void TRecordStore::SetNull(TRow r, int c)
{
    TColumn& col = columns_[c];
    // Zeroing the value as well keeps a null cell reading as 0, 0.0 or an empty text.
    col.Nulls[r] = 1;
    switch (col.Kind) {
    case TStorageKind::Int: col.Ints[r] = 0; break;
    case TStorageKind::Float: col.Floats[r] = 0; break;
    case TStorageKind::Text: col.Refs[r] = 0; break;
    }
}

void TRecordStore::SetInt(TRow r, int c, int64_t v)
{
    TColumn& col = columns_[c];
    col.Nulls[r] = 0;
    switch (col.Kind) {
    case TStorageKind::Int: col.Ints[r] = v; break;
    case TStorageKind::Float: col.Floats[r] = static_cast<double>(v); break;
    // A text column stores the number as its decimal text.
    case TStorageKind::Text: SetText(r, c, IntToStr(v)); break;
    }
}

void TRecordStore::SetFloat(TRow r, int c, double v)
{
    TColumn& col = columns_[c];
    col.Nulls[r] = 0;
    switch (col.Kind) {
    // llround rounds halves away from zero, so 2.5 is stored as 3 and -2.5 as -3.
    case TStorageKind::Int: col.Ints[r] = static_cast<int64_t>(std::llround(v)); break;
    case TStorageKind::Float: col.Floats[r] = v; break;
    case TStorageKind::Text: SetText(r, c, FloatToStrSep(v, '.')); break;
    }
}

void TRecordStore::SetText(TRow r, int c, std::string_view v)
{
    TColumn& col = columns_[c];
    if (col.Kind != TStorageKind::Text)
        throw Exception("TRecordStore.SetText: column \"" + col.Desc.Name + "\" does not hold text");
    col.Nulls[r] = 0;
    uint64_t ref = col.Refs[r];
    size_t oldLen = static_cast<size_t>(ref & 0xFFFFFFFFu);
    // For example, "hi" written over "hello" at offset 40 reuses bytes 40 and 41 and becomes (40
    // << 32) | 2; the three trailing bytes stay unused.
    if (v.size() <= oldLen && oldLen > 0) {
        // Overwriting in place keeps edits from growing the arena.
        size_t off = static_cast<size_t>(ref >> 32);
        std::memcpy(col.Chars.data() + off, v.data(), v.size());
        col.Refs[r] = (static_cast<uint64_t>(off) << 32) | v.size();
        return;
    }
    size_t off = col.Chars.size();
    // Both the offset and the length must fit in their 32-bit halves of the reference.
    if (off + v.size() > 0xFFFFFFFFull || v.size() > 0xFFFFFFFFull)
        throw Exception("in-memory dataset: the texts of column \"" + col.Desc.Name + "\" exceed 4 GB");
    col.Chars.Append(v.data(), v.size());
    col.Refs[r] = (static_cast<uint64_t>(off) << 32) | v.size();
}

Variant TRecordStore::Value(TRow r, int c) const
{
    const TColumn& col = columns_[c];
    if (col.Nulls[r])
        return Variant::Null();
    // Chooses by field type rather than storage kind, so a Boolean column's integer comes back as
    // a bool and a DateTime column's double as a date.
    switch (col.Desc.Type) {
    case TFieldType::ftBoolean: return Variant(col.Ints[r] != 0);
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint: return Variant(static_cast<int64_t>(col.Ints[r]));
    case TFieldType::ftFloat: return Variant(col.Floats[r]);
    case TFieldType::ftDateTime: return Variant::Date(col.Floats[r]);
    default: return Variant(std::string(Text(r, c)));
    }
}

void TRecordStore::Retype(int c, TFieldType type)
{
    TColumn& old = columns_[c];
    if (old.Desc.Type == type)
        return;
    // The values are copied out first because the old column's storage is replaced before they are
    // written back.
    std::vector<Variant> values;
    values.reserve(rows_);
    for (TRow r = 0; r < rows_; ++r)
        values.push_back(Value(r, c));
    TColumn col;
    col.Desc = old.Desc;
    col.Desc.Type = type;
    col.Kind = StorageKindOf(type);
    Resize(col, rows_);
    columns_[c] = std::move(col);
    for (TRow r = 0; r < rows_; ++r) {
        const Variant& v = values[r];
        // Null cells need no write, since Resize already left them null.
        if (v.IsNull())
            continue;
        switch (columns_[c].Kind) {
        case TStorageKind::Int:
        case TStorageKind::Float: {
            double d = 0;
            if (v.IsNumeric() || v.IsDate() || v.IsBoolean())
                d = v.AsFloat();
            else if (!TryStrToFloat(v.AsString(), d))
                continue;
            // An integer target rounds the double, so 3.6 becomes 4.
            if (columns_[c].Kind == TStorageKind::Int)
                SetInt(r, c, static_cast<int64_t>(std::llround(d)));
            else
                SetFloat(r, c, d);
            break;
        }
        case TStorageKind::Text:
            // Ordinal values go through IntToStr and other numbers through FloatToStrSep with a
            // '.' separator, the same forms that SetInt and SetFloat use.
            if (v.IsOrdinal())
                SetText(r, c, IntToStr(v.AsInt64()));
            else if (v.IsNumeric())
                SetText(r, c, FloatToStrSep(v.AsFloat(), '.'));
            else
                SetText(r, c, v.AsString());
            break;
        }
    }
}

} // namespace hub::db
