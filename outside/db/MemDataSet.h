// The in-memory dataset every report fills (DS) and every opened query or stored procedure holds:
// typed fields defined at run time, appended and edited records, walking, locating, a filter text,
// indexes by name or field list, calculated fields. Records are stored column by column and ordered
// through a list of record numbers, so that sorting or filtering a million rows moves no record.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "outside/db/Component.h"
#include "outside/db/DataSet.h"
#include "outside/db/FilterExpr.h"
#include "outside/db/RecordStore.h"

namespace hub::db {

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsCalcFields };

// Options of Locate (combined with |).
enum TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
// Options of an index definition (combined with |).
enum TIndexOption { ixCaseInsensitive = 1, ixDescending = 2 };
// Options of the filter (combined with |).
enum TFilterOption { foCaseInsensitive = 1 };

struct TFieldDef {
    std::string Name;
    TFieldType DataType = TFieldType::ftUnknown;
    int Size = 0;            // characters of a string field; 0 = unlimited
    bool Required = false;
    bool Calculated = false; // filled by OnCalcFields, not stored
};

class TFieldDefs {
public:
    TFieldDef& Add(const std::string& name, TFieldType type, int size = 0, bool required = false);
    // A calculated field: its value comes from the dataset's OnCalcFields event.
    TFieldDef& AddCalculated(const std::string& name, TFieldType type, int size = 0);
    void Clear() { items_.clear(); }
    int Count() const { return static_cast<int>(items_.size()); }
    const TFieldDef& Items(int i) const { return items_.at(i); }
    const TFieldDef* Find(const std::string& name) const; // ignoring case

private:
    std::vector<TFieldDef> items_;
};

struct TIndexDef {
    std::string Name;
    std::string Fields; // "A;B;C"
    int Options = 0;    // TIndexOption flags
};

class TIndexDefs {
public:
    TIndexDef& Add(const std::string& name, const std::string& fields, int options = 0);
    void Clear() { items_.clear(); }
    int Count() const { return static_cast<int>(items_.size()); }
    const TIndexDef& Items(int i) const { return items_.at(i); }
    const TIndexDef* Find(const std::string& name) const; // ignoring case

private:
    std::vector<TIndexDef> items_;
};

class TMemDataSet;

// A field of a TMemDataSet; reads and writes the current record.
class TMemField : public TField {
public:
    TMemField(TMemDataSet& dataSet, const TFieldDef& def, int column, int calcSlot);

    const std::string& FieldName() const override { return def_.Name; }
    TFieldType DataType() const override { return def_.DataType; }
    int Size() const override { return def_.Size; }
    bool Calculated() const override { return def_.Calculated; }
    bool Required() const { return def_.Required; }
    int Index() const { return index_; }

    bool IsNull() const override;
    std::string AsString() const override;
    double AsFloat() const override;
    int64_t AsLargeInt() const override;
    TDateTime AsDateTime() const override;
    bool AsBoolean() const override;
    Variant AsVariant() const override;

    void SetAsString(const std::string& v) override;
    void SetAsFloat(double v) override;
    void SetAsLargeInt(int64_t v) override;
    void SetAsDateTime(TDateTime v) override;
    void SetAsBoolean(bool v) override;
    void SetAsVariant(const Variant& v) override;
    void Clear() override;

    // Raised after the field's value was written.
    std::function<void(TMemField&)> OnChange;

private:
    friend class TMemDataSet;
    void CheckWritable() const;
    [[noreturn]] void ConversionError(const std::string& value, const char* target) const;
    void Changed();

    TMemDataSet& ds_;
    TFieldDef def_;
    int column_;   // store column; -1 for a calculated field
    int calcSlot_; // slot in the calculated values; -1 for a stored field
    int index_ = 0;
};

class TMemDataSet : public TComponent, public TDataSet {
public:
    explicit TMemDataSet(TComponent* owner = nullptr, const std::string& name = "");
    ~TMemDataSet() override;

    const std::string& Name() const override { return TComponent::Name(); }
    std::string ClassName() const override { return "TMemDataSet"; }

    // Structure: definitions take effect at CreateDataSet (or Open).
    TFieldDefs& FieldDefs() { return fieldDefs_; }
    TIndexDefs& IndexDefs() { return indexDefs_; }
    // Creates the fields from the definitions and opens the dataset empty.
    void CreateDataSet();
    void CreateTable() { CreateDataSet(); }
    // Drops every record, keeps the fields.
    void EmptyDataSet();
    void EmptyTable() { EmptyDataSet(); }
    // Opens with the fields of the definitions (keeps records already held).
    virtual void Open();
    virtual void Close();
    bool Active() const override { return state_ != TDataSetState::dsInactive; }
    void SetActive(bool active) { active ? Open() : Close(); }
    TDataSetState State() const { return state_; }

    int FieldCount() const override { return static_cast<int>(fields_.size()); }
    TMemField& Fields(int index) override;
    TMemField& FieldByName(const std::string& name) override;
    TMemField* FindField(const std::string& name) override;

    void First() override;
    void Next() override;
    void Prior();
    void Last();
    bool Eof() const override;
    bool Bof() const { return bof_; }
    bool IsEmpty() const override;
    int RecordCount() const override;
    int RecNo() const override;
    bool MoveTo(int recNo) override;

    // Editing: Append (= Insert: records are appended; an index decides their place), Edit, Post,
    // Cancel, Delete. Reading a field during Append/Edit gives the values being edited.
    void Append();
    void Insert() { Append(); }
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    // Appends one record with the values in field order (fewer values leave the rest null), posts it.
    void AppendRecord(const std::vector<Variant>& values);

    // Moves to the first visible record whose fields ("A;B") equal the values; false when none.
    bool Locate(const std::string& fieldNames, const std::vector<Variant>& values, int options = 0);
    bool Locate(const std::string& fieldName, const Variant& value, int options = 0)
    {
        return Locate(fieldName, std::vector<Variant>{value}, options);
    }

    // Filter text; it takes effect while Filtered is on and is checked when it is switched on.
    const std::string& Filter() const { return filter_; }
    void SetFilter(const std::string& text);
    bool Filtered() const { return filtered_; }
    void SetFiltered(bool on);
    int FilterOptions() const { return filterOptions_; }
    void SetFilterOptions(int options);

    // Order: an index definition by name, or a field list ("A;B") ascending and case-sensitive.
    // Setting one clears the other; both empty: the order records were appended in.
    const std::string& IndexName() const { return indexName_; }
    void SetIndexName(const std::string& name);
    const std::string& IndexFieldNames() const { return indexFieldNames_; }
    void SetIndexFieldNames(const std::string& fields);

    // Fills the calculated fields of the current record (state dsCalcFields).
    std::function<void(TMemDataSet&)> OnCalcFields;

    // The current record's identity, valid until the records are emptied.
    int64_t GetBookmark() const;
    bool GotoBookmark(int64_t bookmark);

    // Takes a table of rows (an opened cursor) as the records; the fields follow its columns.
    void LoadRows(std::shared_ptr<TRecordStore> rows);

private:
    friend class TMemField;
    struct TSortKey {
        int Field;
        int Column; // store column, or a column of the temporary calculated keys
        bool CaseInsensitive;
        bool Descending;
    };

    void CheckActive(const char* operation) const;
    void BuildFields();
    void FinishEditing();
    int64_t CurrentRow() const; // -1 when there is no current record
    void EnsureView() const;
    void RebuildView() const;
    void MarkChanged(bool appendOnly);
    std::vector<TSortKey> ResolveSortKeys(TRecordStore*& keyStore) const;
    int CompareRows(uint32_t a, uint32_t b, const std::vector<TSortKey>& keys, const TRecordStore& keyStore) const;
    void SortByKeyCells(const std::vector<TSortKey>& keys, const TRecordStore& calcKeys) const;
    bool Matches(const TFilterNode& node, uint32_t row) const;
    bool CompareField(const TFilterNode& node, uint32_t row) const;
    void EnsureCalc() const;
    Variant CalcValueAt(uint32_t row, int slot) const;
    std::vector<TMemField*> ParseFieldList(const std::string& names) const;
    void ParseActiveFilter();
    [[noreturn]] void Fail(const std::string& ru, const std::string& en) const;

    TFieldDefs fieldDefs_;
    TIndexDefs indexDefs_;
    std::vector<std::unique_ptr<TMemField>> fields_;
    std::shared_ptr<TRecordStore> store_;
    std::vector<uint8_t> deleted_;
    TDataSetState state_ = TDataSetState::dsInactive;

    // Visible records in order; rebuilt lazily after changes.
    mutable std::vector<uint32_t> view_;
    mutable bool viewValid_ = false;
    mutable uint32_t viewRows_ = 0;   // store rows the view has seen
    mutable bool appendOnly_ = true;  // only appends since the view was built
    mutable int64_t curRow_ = -1;     // current record (store row)
    mutable size_t pos_ = 0;          // its place in the view
    mutable bool posValid_ = true;
    bool eof_ = true, bof_ = true;

    int64_t editRow_ = -1;            // record being appended or edited
    std::vector<Variant> editBackup_; // its values before Edit

    std::string filter_;
    bool filtered_ = false;
    int filterOptions_ = 0;
    std::unique_ptr<TFilterNode> filterNode_;
    std::string indexName_, indexFieldNames_;

    mutable std::vector<Variant> calcValues_;
    mutable int64_t calcRow_ = -2;
    mutable bool calcDirty_ = true;
    mutable bool inCalc_ = false;
};

// Compares UTF-8 texts ignoring the case of Latin and Cyrillic letters (<0, 0, >0).
int CompareTextIgnoreCase(std::string_view a, std::string_view b);

} // namespace hub::db
