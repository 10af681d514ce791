// A dataset over rows of variants held in memory, for the filler's tests and benchmarks of small size.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "outside/db/DataSet.h"
#include "outside/rtl/SysUtils.h"

namespace hub::test {

using hub::db::TFieldType;

// Rows of Variant held in memory, with one field object per column that reads the cell of the
// current row. The cursor pos_ starts at 0, so the first row is current without a call to First,
// and an empty dataset is at Eof from the start.
class TVectorDataSet : public hub::db::TDataSet {
public:
    // Name and type of one column; each field keeps its own copy of it.
    struct TColumn {
        std::string Name;
        TFieldType Type;
    };

    // Each field keeps a reference to *this, so the dataset must stay at its address while its
    // fields are in use.
    TVectorDataSet(std::string name, std::vector<TColumn> columns) : name_(std::move(name)) {
        for (size_t i = 0; i < columns.size(); ++i)
            fields_.push_back(std::make_unique<TVecField>(*this, static_cast<int>(i), columns[i]));
    }

    // Row lengths are not checked against the columns. A short row reads as null for its missing
    // cells, but writing to one of them throws.
    void Append(std::vector<Variant> row) { rows_.push_back(std::move(row)); }

    const std::string &Name() const override { return name_; }
    bool Active() const override { return true; }
    int FieldCount() const override { return static_cast<int>(fields_.size()); }
    // at() makes an index outside 0..FieldCount()-1 throw std::out_of_range rather than read past
    // the vector.
    hub::db::TField &Fields(int index) override { return *fields_.at(index); }
    hub::db::TField &FieldByName(const std::string &name) override {
        if (auto *f = FindField(name))
            return *f;
        // The message names both the dataset and the missing field.
        throw Exception(name_ + ": field \"" + name + "\" not found");
    }
    hub::db::TField *FindField(const std::string &name) override {
        // Fields are searched in column order with SameText, so with duplicate names the earlier
        // column wins.
        for (auto &f : fields_)
            if (SameText(f->FieldName(), name))
                return f.get();
        return nullptr;
    }
    void First() override { pos_ = 0; }
    void Next() override {
        // pos_ stops at rows_.size(), so calling Next again at Eof changes nothing.
        if (pos_ < static_cast<int>(rows_.size()))
            ++pos_;
    }
    bool Eof() const override { return pos_ >= static_cast<int>(rows_.size()); }
    bool IsEmpty() const override { return rows_.empty(); }
    int RecordCount() const override { return static_cast<int>(rows_.size()); }
    // Record numbers are 1-based: pos_ 0 gives RecNo 1, and Eof gives 0.
    int RecNo() const override { return Eof() ? 0 : pos_ + 1; }
    bool MoveTo(int recNo) override {
        // With 3 rows, MoveTo(3) sets pos_ to 2, while 0 or 4 returns false and leaves the cursor
        // where it was.
        if (recNo < 1 || recNo > RecordCount())
            return false;
        pos_ = recNo - 1;
        return true;
    }

private:
    // Reads go through Cur, which never throws. Writes go through Mut, which throws where no cell
    // exists.
    class TVecField : public hub::db::TField {
    public:
        TVecField(TVectorDataSet &ds, int index, TColumn col)
            : ds_(ds), index_(index), col_(std::move(col)) {}
        const std::string &FieldName() const override { return col_.Name; }
        TFieldType DataType() const override { return col_.Type; }
        // Text columns report a size of 100, and every other type reports 0.
        int Size() const override { return col_.Type == TFieldType::ftString ? 100 : 0; }
        // True at Eof, for a cell missing from a short row, and for an empty or null Variant. The
        // getters below then return "", 0, false or Null.
        bool IsNull() const override { return Cur().IsEmptyOrNull(); }
        std::string AsString() const override { return IsNull() ? "" : Cur().AsString(); }
        double AsFloat() const override { return IsNull() ? 0 : Cur().AsFloat(); }
        int64_t AsLargeInt() const override { return IsNull() ? 0 : Cur().AsInt64(); }
        TDateTime AsDateTime() const override { return IsNull() ? 0 : Cur().AsDateTime(); }
        bool AsBoolean() const override { return !IsNull() && Cur().AsBoolean(); }
        Variant AsVariant() const override { return IsNull() ? Variant::Null() : Cur(); }
        void SetAsString(const std::string &v) override { Mut() = Variant(v); }
        void SetAsFloat(double v) override { Mut() = Variant(v); }
        void SetAsLargeInt(int64_t v) override { Mut() = Variant(v); }
        void SetAsDateTime(TDateTime v) override { Mut() = Variant::Date(v); }
        void SetAsBoolean(bool v) override { Mut() = Variant(v); }
        void SetAsVariant(const Variant &v) override { Mut() = v; }
        void Clear() override { Mut() = Variant::Null(); }

    private:
        const Variant &Cur() const {
            // A single static null is shared by every field for Eof and for missing cells.
            static const Variant null = Variant::Null();
            if (ds_.Eof())
                return null;
            const auto &row = ds_.rows_[ds_.pos_];
            return index_ < static_cast<int>(row.size()) ? row[index_] : null;
        }
        // The two at() calls make a write at Eof or past the end of a short row throw
        // std::out_of_range, and the row is never grown.
        Variant &Mut() { return ds_.rows_.at(ds_.pos_).at(index_); }
        TVectorDataSet &ds_;
        int index_;
        TColumn col_;
    };

    std::string name_;
    std::vector<std::unique_ptr<TVecField>> fields_;
    std::vector<std::vector<Variant>> rows_;
    // 0-based index of the current row, equal to rows_.size() at Eof.
    int pos_ = 0;
};

} // namespace hub::test
