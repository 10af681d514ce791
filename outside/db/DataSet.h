// The dataset contract shared by the database access components (the in-memory dataset DS of every
// report, a stored procedure's opened cursor) and the workbook template filler that reads them.
#pragma once

#include <cstdint>
#include <string>

#include "outside/rtl/DateUtils.h"
#include "outside/rtl/Variant.h"

namespace hub::db {

enum class TFieldType { ftUnknown, ftString, ftInteger, ftLargeint, ftFloat, ftDateTime, ftBoolean };

// One field of the current record.
class TField {
public:
    virtual ~TField() = default;
    virtual const std::string& FieldName() const = 0;
    virtual TFieldType DataType() const = 0;
    virtual int Size() const = 0; // characters of a string field, 0 otherwise
    // A calculated field is filled by the dataset's calculation event, not stored.
    virtual bool Calculated() const { return false; }

    virtual bool IsNull() const = 0;
    virtual std::string AsString() const = 0; // "" for null
    virtual double AsFloat() const = 0;       // 0 for null; text that is not a number throws
    virtual int64_t AsLargeInt() const = 0;
    int AsInteger() const { return static_cast<int>(AsLargeInt()); }
    virtual TDateTime AsDateTime() const = 0;
    virtual bool AsBoolean() const = 0;
    virtual Variant AsVariant() const = 0; // Null for null, typed by DataType otherwise

    // Writing works only while the dataset is in append or edit state.
    virtual void SetAsString(const std::string& v) = 0;
    virtual void SetAsFloat(double v) = 0;
    virtual void SetAsLargeInt(int64_t v) = 0;
    void SetAsInteger(int v) { SetAsLargeInt(v); }
    virtual void SetAsDateTime(TDateTime v) = 0;
    virtual void SetAsBoolean(bool v) = 0;
    virtual void SetAsVariant(const Variant& v) = 0;
    virtual void Clear() = 0; // sets null
};

// A walkable set of records with named fields.
class TDataSet {
public:
    virtual ~TDataSet() = default;

    // The component name ("DS", "ospGetDebtor"), by which template cells refer to the dataset.
    virtual const std::string& Name() const = 0;
    virtual bool Active() const = 0;

    virtual int FieldCount() const = 0;
    virtual TField& Fields(int index) = 0;
    // Field by name, ignoring case; throws Exception naming the dataset and the field when absent.
    virtual TField& FieldByName(const std::string& name) = 0;
    // Field by name, ignoring case; null when absent.
    virtual TField* FindField(const std::string& name) = 0;

    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;
    virtual bool IsEmpty() const = 0;
    // Records visible under the current filter.
    virtual int RecordCount() const = 0;
    // 1-based position of the current record among the visible ones; 0 when there is none.
    virtual int RecNo() const = 0;
    // Moves to the 1-based visible record; false when it does not exist.
    virtual bool MoveTo(int recNo) = 0;
};

} // namespace hub::db
