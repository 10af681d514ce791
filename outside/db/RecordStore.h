// Rows of typed values stored column by column: the storage behind every in-memory dataset and every
// result a database driver hands back (a million rows of a report must stay compact).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "outside/db/DataSet.h"
#include "outside/rtl/Variant.h"

namespace hub::db {

// A growable array of plain values that grows with realloc: a column of a million rows grows without
// copying its old contents each time (the allocator remaps large blocks) and without touching its
// old pages again.
template <class T> class TPodBuffer {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    TPodBuffer() = default;
    TPodBuffer(const TPodBuffer& o) { Append(o.p_, o.n_); }
    TPodBuffer(TPodBuffer&& o) noexcept : p_(o.p_), n_(o.n_), cap_(o.cap_) { o.p_ = nullptr, o.n_ = o.cap_ = 0; }
    TPodBuffer& operator=(TPodBuffer o) noexcept
    {
        std::swap(p_, o.p_), std::swap(n_, o.n_), std::swap(cap_, o.cap_);
        return *this;
    }
    ~TPodBuffer() { std::free(p_); }

    size_t size() const { return n_; }
    T* data() { return p_; }
    const T* data() const { return p_; }
    T& operator[](size_t i) { return p_[i]; }
    const T& operator[](size_t i) const { return p_[i]; }

    void reserve(size_t n)
    {
        if (n > cap_)
            Realloc(n);
    }
    void push_back(T v)
    {
        if (n_ == cap_)
            Realloc(cap_ ? cap_ * 2 : 64);
        p_[n_++] = v;
    }
    void resize(size_t n, T fill)
    {
        reserve(n);
        for (size_t i = n_; i < n; ++i)
            p_[i] = fill;
        n_ = n;
    }
    void Append(const T* v, size_t n)
    {
        if (n == 0)
            return;
        if (n_ + n > cap_)
            Realloc(std::max(n_ + n, cap_ * 2));
        std::memcpy(p_ + n_, v, n * sizeof(T));
        n_ += n;
    }
    void clear() { n_ = 0; }
    void shrink_to_fit()
    {
        if (n_ == 0) {
            std::free(p_);
            p_ = nullptr;
            cap_ = 0;
        } else if (n_ < cap_)
            Realloc(n_);
    }

private:
    void Realloc(size_t cap)
    {
        void* q = std::realloc(p_, cap * sizeof(T));
        if (!q)
            throw std::bad_alloc();
        p_ = static_cast<T*>(q);
        cap_ = cap;
    }
    T* p_ = nullptr;
    size_t n_ = 0, cap_ = 0;
};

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
        TPodBuffer<int64_t> Ints;
        TPodBuffer<double> Floats;
        TPodBuffer<uint64_t> Refs; // offset << 32 | length into Chars
        TPodBuffer<char> Chars;
        TPodBuffer<uint8_t> Nulls;
    };
    void Resize(TColumn& col, size_t rows);
    [[noreturn]] void WrongKind(int c, const char* kind) const;

    std::vector<TColumn> columns_;
    TRow rows_ = 0;
};

} // namespace hub::db
