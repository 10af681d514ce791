/*
 * Keeps records in memory with a cursor, editing, filtering, sorting and lookup. TMemDataSet owns
 * a TRecordStore of stored columns, its TMemField objects and a view listing the rows that are not
 * deleted and pass the filter, in index order; each TMemField reads and writes one column of the
 * row CurrentRow picks, or one slot of calcValues_, converting types. Changes only clear
 * viewValid_ or posValid_, and EnsureView rebuilds the view and places the cursor when next
 * needed. Deleted rows stay in the store, flagged in deleted_, so row numbers serve as bookmarks.
 * Editing runs Append or Edit, field writes, then Post or Cancel; navigation posts first.
 */
#include "outside/db/MemDataSet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "outside/rtl/DateUtils.h"
#include "outside/rtl/SysUtils.h"
#include "outside/rtl/Texts.h"

namespace hub::db {

namespace {

// Decodes one UTF-8 code point at i and advances i; malformed bytes stand for themselves.
uint32_t NextCodePoint(std::string_view s, size_t& i)
{
    unsigned char c = static_cast<unsigned char>(s[i]);
    // A byte below 0x80, or a lead byte with nothing after it, is returned by itself and one byte
    // is consumed.
    if (c < 0x80 || i + 1 >= s.size()) {
        ++i;
        return c;
    }
    if ((c & 0xE0) == 0xC0) {
        // For the bytes D0 90: (0x10 << 6) | 0x10 = 0x410, the first capital that FoldCase lowers.
        uint32_t cp = ((c & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F);
        i += 2;
        return cp;
    }
    // The three- and four-byte forms need their whole length inside the text; a cut-off sequence
    // falls through and its lead byte stands for itself.
    if ((c & 0xF0) == 0xE0 && i + 2 < s.size()) {
        uint32_t cp = ((c & 0x0F) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3F) << 6) |
                      (static_cast<unsigned char>(s[i + 2]) & 0x3F);
        i += 3;
        return cp;
    }
    if ((c & 0xF8) == 0xF0 && i + 3 < s.size()) {
        uint32_t cp = ((c & 0x07) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3F) << 12) |
                      ((static_cast<unsigned char>(s[i + 2]) & 0x3F) << 6) | (static_cast<unsigned char>(s[i + 3]) & 0x3F);
        i += 4;
        return cp;
    }
    ++i;
    return c;
}

// Folds only ASCII A..Z and the basic Cyrillic capitals, so letters of other scripts compare by
// their code points; Ё (0x401), for instance, becomes 0x451.
uint32_t FoldCase(uint32_t cp)
{
    if (cp >= 'A' && cp <= 'Z')
        return cp + 32;
    if (cp >= 0x410 && cp <= 0x42F) // А..Я
        return cp + 0x20;
    if (cp >= 0x400 && cp <= 0x40F) // Ѐ..Џ, Ё among them
        return cp + 0x50;
    return cp;
}

// Cuts a UTF-8 text to at most size characters.
std::string_view CutToChars(std::string_view s, int size)
{
    // Zero or a negative size means no limit. Characters are code points, so a Cyrillic text cut
    // to 3 keeps 6 bytes, two per letter.
    if (size <= 0)
        return s;
    size_t i = 0;
    int chars = 0;
    while (i < s.size() && chars < size) {
        NextCodePoint(s, i);
        ++chars;
    }
    return s.substr(0, i);
}

// Accepts a few spellings ignoring case and surrounding blanks; an empty text counts as false, and
// any other text returns false so that the caller can report it.
bool TextToBool(const std::string& s, bool& value)
{
    std::string t = UpperCase(Trim(s));
    if (t == "TRUE" || t == "T" || t == "1" || t == "Y" || t == "YES") {
        value = true;
        return true;
    }
    if (t == "FALSE" || t == "F" || t == "0" || t == "N" || t == "NO" || t.empty()) {
        value = false;
        return true;
    }
    return false;
}

// Both ";" and "," separate names and blank items are dropped: "ID; ;NAME," gives ID and NAME.
std::vector<std::string> SplitFieldList(const std::string& names)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : names) {
        if (c == ';' || c == ',') {
            if (!Trim(cur).empty())
                out.push_back(Trim(cur));
            cur.clear();
        } else
            cur += c;
    }
    if (!Trim(cur).empty())
        out.push_back(Trim(cur));
    return out;
}

// Three-way result from operator< alone: -1, 0 or 1.
template <class T> int Cmp(T a, T b) { return a < b ? -1 : (b < a ? 1 : 0); }

bool ApplyOp(TFilterOp op, int c)
{
    switch (op) {
    case TFilterOp::Eq: return c == 0;
    case TFilterOp::Ne: return c != 0;
    case TFilterOp::Lt: return c < 0;
    case TFilterOp::Le: return c <= 0;
    case TFilterOp::Gt: return c > 0;
    case TFilterOp::Ge: return c >= 0;
    }
    return false;
}

} // namespace

// Orders by folded code points, not by locale rules; when either byte is non-ASCII both sides are
// decoded as UTF-8 before folding. A text that is a prefix of the other sorts first, so "ab" comes
// before "ABC".
int CompareTextIgnoreCase(std::string_view a, std::string_view b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
        if (ca < 0x80 && cb < 0x80) {
            // ASCII fast path.
            uint32_t fa = FoldCase(ca), fb = FoldCase(cb);
            if (fa != fb)
                return fa < fb ? -1 : 1;
            ++i;
            ++j;
            continue;
        }
        uint32_t fa = FoldCase(NextCodePoint(a, i)), fb = FoldCase(NextCodePoint(b, j));
        if (fa != fb)
            return fa < fb ? -1 : 1;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Definitions

TFieldDef& TFieldDefs::Add(const std::string& name, TFieldType type, int size, bool required)
{
    // No check against duplicate or empty names here; BuildFields rejects them when the fields are
    // made.
    TFieldDef def;
    def.Name = name;
    def.DataType = type;
    def.Size = size;
    def.Required = required;
    items_.push_back(def);
    return items_.back();
}

TFieldDef& TFieldDefs::AddCalculated(const std::string& name, TFieldType type, int size)
{
    TFieldDef& def = Add(name, type, size);
    def.Calculated = true;
    return def;
}

// The first definition whose name matches ignoring case, or null.
const TFieldDef* TFieldDefs::Find(const std::string& name) const
{
    for (const auto& d : items_)
        if (SameText(d.Name, name))
            return &d;
    return nullptr;
}

// The field list and options are only checked when the index is used, in ResolveSortKeys.
TIndexDef& TIndexDefs::Add(const std::string& name, const std::string& fields, int options)
{
    items_.push_back(TIndexDef{name, fields, options});
    return items_.back();
}

const TIndexDef* TIndexDefs::Find(const std::string& name) const
{
    for (const auto& d : items_)
        if (SameText(d.Name, name))
            return &d;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Fields

TMemField::TMemField(TMemDataSet& dataSet, const TFieldDef& def, int column, int calcSlot)
    : ds_(dataSet), def_(def), column_(column), calcSlot_(calcSlot)
{
}

// Always throws; callers rely on it not returning after a failed conversion.
void TMemField::ConversionError(const std::string& value, const char* target) const
{
    throw Exception(CaseMessageTxt("Набор данных \"" + ds_.Name() + "\", поле \"" + def_.Name + "\": значение \"" +
                                       value + "\" не преобразуется в " + target,
                                   "dataset \"" + ds_.Name() + "\", field \"" + def_.Name + "\": value \"" + value +
                                       "\" is not a valid " + target));
}

bool TMemField::IsNull() const
{
    // A calculated field first brings calcValues_ up to date for the current row.
    if (calcSlot_ >= 0) {
        ds_.EnsureCalc();
        return ds_.calcValues_[calcSlot_].IsEmptyOrNull();
    }
    int64_t row = ds_.CurrentRow();
    // With no current row (an empty view) every stored field reads as null and the store is not
    // read.
    return row < 0 || ds_.store_->IsNull(static_cast<uint32_t>(row), column_);
}

Variant TMemField::AsVariant() const
{
    if (calcSlot_ >= 0) {
        ds_.EnsureCalc();
        return ds_.calcValues_[calcSlot_];
    }
    int64_t row = ds_.CurrentRow();
    if (row < 0)
        return Variant::Null();
    return ds_.store_->Value(static_cast<uint32_t>(row), column_);
}

// Booleans read as "True" or "False" and date-times through DateTimeToStr, so the text of such a
// field is not its stored number; null gives an empty text.
std::string TMemField::AsString() const
{
    if (IsNull())
        return "";
    if (calcSlot_ >= 0) {
        const Variant& v = ds_.calcValues_[calcSlot_];
        if (def_.DataType == TFieldType::ftDateTime)
            return DateTimeToStr(v.AsDateTime());
        if (def_.DataType == TFieldType::ftBoolean)
            return v.AsBoolean() ? "True" : "False";
        return v.AsString();
    }
    // IsNull has returned false, which it does only for a row of zero or more.
    uint32_t row = static_cast<uint32_t>(ds_.CurrentRow());
    const TRecordStore& st = *ds_.store_;
    switch (StorageKindOf(def_.DataType)) {
    case TStorageKind::Int:
        if (def_.DataType == TFieldType::ftBoolean)
            return st.Int(row, column_) ? "True" : "False";
        return IntToStr(st.Int(row, column_));
    case TStorageKind::Float:
        if (def_.DataType == TFieldType::ftDateTime)
            return DateTimeToStr(st.Float(row, column_));
        return FloatToStr(st.Float(row, column_));
    default:
        return std::string(st.Text(row, column_));
    }
}

// Null reads as 0; a text value is trimmed and parsed, a blank stored text gives 0 and any other
// non-number throws ConversionError.
double TMemField::AsFloat() const
{
    if (IsNull())
        return 0;
    if (calcSlot_ >= 0) {
        const Variant& v = ds_.calcValues_[calcSlot_];
        if (v.IsString()) {
            double d;
            if (!TryStrToFloat(Trim(v.RawString()), d))
                ConversionError(v.RawString(), "number");
            return d;
        }
        return v.AsFloat();
    }
    uint32_t row = static_cast<uint32_t>(ds_.CurrentRow());
    const TRecordStore& st = *ds_.store_;
    switch (StorageKindOf(def_.DataType)) {
    case TStorageKind::Int: return static_cast<double>(st.Int(row, column_));
    case TStorageKind::Float: return st.Float(row, column_);
    default: {
        std::string t = Trim(st.Text(row, column_));
        double d;
        if (t.empty())
            return 0;
        if (!TryStrToFloat(t, d))
            ConversionError(t, "number");
        return d;
    }
    }
}

// Integer columns are read directly; texts try an integer first and then a float rounded half away
// from zero, so "2.5" gives 3; every other field rounds AsFloat the same way.
int64_t TMemField::AsLargeInt() const
{
    if (IsNull())
        return 0;
    if (StorageKindOf(def_.DataType) == TStorageKind::Int && calcSlot_ < 0)
        return ds_.store_->Int(static_cast<uint32_t>(ds_.CurrentRow()), column_);
    if (StorageKindOf(def_.DataType) == TStorageKind::Text) {
        std::string t = Trim(AsString());
        long long i;
        if (TryStrToInt(t, i))
            return i;
        double d;
        if (t.empty())
            return 0;
        if (!TryStrToFloat(t, d))
            ConversionError(t, "integer");
        return static_cast<int64_t>(std::llround(d));
    }
    return static_cast<int64_t>(std::llround(AsFloat()));
}

// Text is tried as ISO and then in the locale's form; any other field gives its number, which is
// the TDateTime. Null gives 0.
TDateTime TMemField::AsDateTime() const
{
    if (IsNull())
        return 0;
    if (StorageKindOf(def_.DataType) == TStorageKind::Text) {
        std::string t = Trim(AsString());
        TDateTime d;
        if (TryIsoToDateTime(t, d) || TryStrToDateTime(t, d))
            return d;
        ConversionError(t, "date");
    }
    return AsFloat();
}

// Text goes through TextToBool, so a blank text is false; a number is true when it is not zero, so
// 0.5 is true.
bool TMemField::AsBoolean() const
{
    if (IsNull())
        return false;
    if (StorageKindOf(def_.DataType) == TStorageKind::Text) {
        bool b;
        std::string t = AsString();
        if (!TextToBool(t, b))
            ConversionError(t, "Boolean");
        return b;
    }
    return AsFloat() != 0;
}

// A calculated field can be written only while OnCalcFields runs (state dsCalcFields), a stored
// one only in Insert or Edit.
void TMemField::CheckWritable() const
{
    bool ok = calcSlot_ >= 0 ? ds_.state_ == TDataSetState::dsCalcFields
                             : (ds_.state_ == TDataSetState::dsInsert || ds_.state_ == TDataSetState::dsEdit);
    if (!ok)
        throw Exception(CaseMessageTxt("Набор данных \"" + ds_.Name() + "\": поле \"" + def_.Name +
                                           "\" нельзя изменить вне режима редактирования",
                                       "dataset \"" + ds_.Name() + "\": field \"" + def_.Name +
                                           "\" cannot be modified outside of Append or Edit"));
}

// A stored write marks the calculated values stale so that the next read runs OnCalcFields again;
// a calculated write comes from within OnCalcFields and leaves the flag alone.
void TMemField::Changed()
{
    if (calcSlot_ < 0)
        ds_.calcDirty_ = true;
    if (OnChange)
        OnChange(*this);
}

// Texts are cut to Size characters; a blank value in a number or date field becomes null; an
// integer field rounds a fractional number, so "3.6" stores 4.
void TMemField::SetAsString(const std::string& v)
{
    CheckWritable();
    if (calcSlot_ >= 0) {
        Variant value(v);
        switch (StorageKindOf(def_.DataType)) {
        case TStorageKind::Text: value = Variant(std::string(CutToChars(v, def_.Size))); break;
        default: {
            if (Trim(v).empty()) {
                value = Variant::Null();
                break;
            }
            double d;
            if (def_.DataType == TFieldType::ftDateTime) {
                if (!TryIsoToDateTime(Trim(v), d) && !TryStrToDateTime(Trim(v), d))
                    ConversionError(v, "date");
                value = Variant::Date(d);
            } else if (!TryStrToFloat(Trim(v), d))
                ConversionError(v, "number");
            else
                value = StorageKindOf(def_.DataType) == TStorageKind::Int ? Variant(static_cast<int64_t>(std::llround(d)))
                                                                          : Variant(d);
        }
        }
        ds_.calcValues_[calcSlot_] = value;
        Changed();
        return;
    }
    uint32_t row = static_cast<uint32_t>(ds_.CurrentRow());
    TRecordStore& st = *ds_.store_;
    switch (StorageKindOf(def_.DataType)) {
    case TStorageKind::Text: st.SetText(row, column_, CutToChars(v, def_.Size)); break;
    case TStorageKind::Int: {
        std::string t = Trim(v);
        if (t.empty()) {
            st.SetNull(row, column_);
            break;
        }
        bool b;
        long long i;
        double d;
        // The integer syntax is tried first, then true/false words for Boolean fields only, then a
        // float rounded: "yes" works for a Boolean field and throws for an integer one.
        if (TryStrToInt(t, i))
            st.SetInt(row, column_, i);
        else if (def_.DataType == TFieldType::ftBoolean && TextToBool(t, b))
            st.SetInt(row, column_, b ? 1 : 0);
        else if (TryStrToFloat(t, d))
            st.SetInt(row, column_, static_cast<int64_t>(std::llround(d)));
        else
            ConversionError(v, "integer");
        break;
    }
    case TStorageKind::Float: {
        std::string t = Trim(v);
        double d;
        if (t.empty())
            st.SetNull(row, column_);
        else if (def_.DataType == TFieldType::ftDateTime) {
            if (!TryIsoToDateTime(t, d) && !TryStrToDateTime(t, d))
                ConversionError(v, "date");
            st.SetFloat(row, column_, d);
        } else if (TryStrToFloat(t, d))
            st.SetFloat(row, column_, d);
        else
            ConversionError(v, "number");
        break;
    }
    }
    Changed();
}

void TMemField::SetAsFloat(double v)
{
    CheckWritable();
    if (calcSlot_ >= 0) {
        switch (def_.DataType) {
        case TFieldType::ftString: ds_.calcValues_[calcSlot_] = Variant(FloatToStr(v)); break;
        case TFieldType::ftDateTime: ds_.calcValues_[calcSlot_] = Variant::Date(v); break;
        case TFieldType::ftBoolean: ds_.calcValues_[calcSlot_] = Variant(v != 0); break;
        case TFieldType::ftFloat: ds_.calcValues_[calcSlot_] = Variant(v); break;
        // A calculated field stores a Variant of its own type; integer kinds round, so 2.5 gives
        // 3.
        default: ds_.calcValues_[calcSlot_] = Variant(static_cast<int64_t>(std::llround(v)));
        }
        Changed();
        return;
    }
    uint32_t row = static_cast<uint32_t>(ds_.CurrentRow());
    // A text field stores the number's text, cut to Size characters.
    if (StorageKindOf(def_.DataType) == TStorageKind::Text)
        ds_.store_->SetText(row, column_, CutToChars(FloatToStr(v), def_.Size));
    else
        ds_.store_->SetFloat(row, column_, v);
    Changed();
}

void TMemField::SetAsLargeInt(int64_t v)
{
    CheckWritable();
    if (calcSlot_ >= 0) {
        switch (def_.DataType) {
        case TFieldType::ftString: ds_.calcValues_[calcSlot_] = Variant(IntToStr(v)); break;
        case TFieldType::ftDateTime: ds_.calcValues_[calcSlot_] = Variant::Date(static_cast<double>(v)); break;
        case TFieldType::ftBoolean: ds_.calcValues_[calcSlot_] = Variant(v != 0); break;
        case TFieldType::ftFloat: ds_.calcValues_[calcSlot_] = Variant(static_cast<double>(v)); break;
        default: ds_.calcValues_[calcSlot_] = Variant(v);
        }
        Changed();
        return;
    }
    uint32_t row = static_cast<uint32_t>(ds_.CurrentRow());
    if (StorageKindOf(def_.DataType) == TStorageKind::Text)
        ds_.store_->SetText(row, column_, CutToChars(IntToStr(v), def_.Size));
    else
        ds_.store_->SetInt(row, column_, v);
    Changed();
}

// A string field gets the DateTimeToStr text, which AsDateTime can read back; other fields get the
// date-time as a number.
void TMemField::SetAsDateTime(TDateTime v)
{
    if (def_.DataType == TFieldType::ftString) {
        SetAsString(DateTimeToStr(v));
        return;
    }
    SetAsFloat(v);
}

// A string field gets "True" or "False", the same words AsString gives; other fields get 1 or 0.
void TMemField::SetAsBoolean(bool v)
{
    if (def_.DataType == TFieldType::ftString) {
        SetAsString(v ? "True" : "False");
        return;
    }
    SetAsLargeInt(v ? 1 : 0);
}

// Empty and null clear the field and arrays are refused; strings, dates, Booleans and ordinal
// values go to their own setters in that order, and anything else is written as a float.
void TMemField::SetAsVariant(const Variant& v)
{
    if (v.IsEmptyOrNull()) {
        Clear();
        return;
    }
    if (v.IsArray())
        ConversionError("(array)", FieldTypeName(def_.DataType).c_str());
    if (v.IsString()) {
        SetAsString(v.RawString());
        return;
    }
    if (v.IsDate()) {
        SetAsDateTime(v.AsDateTime());
        return;
    }
    if (v.IsBoolean()) {
        SetAsBoolean(v.AsBoolean());
        return;
    }
    if (v.IsOrdinal()) {
        SetAsLargeInt(v.AsInt64());
        return;
    }
    SetAsFloat(v.AsFloat());
}

// Clearing is a write like any other: it needs Insert, Edit or OnCalcFields and, for a stored
// field, marks calculated values stale.
void TMemField::Clear()
{
    CheckWritable();
    if (calcSlot_ >= 0)
        ds_.calcValues_[calcSlot_] = Variant::Null();
    else
        ds_.store_->SetNull(static_cast<uint32_t>(ds_.CurrentRow()), column_);
    Changed();
}

// ---------------------------------------------------------------------------------------------
// Dataset

TMemDataSet::TMemDataSet(TComponent* owner, const std::string& name)
    : TComponent(owner, name), store_(std::make_shared<TRecordStore>())
{
}

TMemDataSet::~TMemDataSet() = default;

// Always throws, with the dataset's name put before the message.
void TMemDataSet::Fail(const std::string& ru, const std::string& en) const
{
    throw Exception(CaseMessageTxt("Набор данных \"" + Name() + "\": " + ru, "dataset \"" + Name() + "\": " + en));
}

void TMemDataSet::CheckActive(const char* operation) const
{
    if (state_ == TDataSetState::dsInactive)
        Fail(std::string(operation) + ": набор данных закрыт", std::string(operation) + ": the dataset is not open");
}

// Checks every definition (a name, unique ignoring case, a type) and builds one TMemField each,
// giving stored fields a column of a new store and calculated ones a slot in calcValues_. fields_
// is emptied first, but store_ is replaced only after every check has passed.
void TMemDataSet::BuildFields()
{
    fields_.clear();
    auto store = std::make_shared<TRecordStore>();
    int slots = 0;
    for (int i = 0; i < fieldDefs_.Count(); ++i) {
        const TFieldDef& def = fieldDefs_.Items(i);
        if (def.Name.empty())
            Fail("поле без имени", "a field has no name");
        for (int j = 0; j < i; ++j)
            if (SameText(fieldDefs_.Items(j).Name, def.Name))
                Fail("поле \"" + def.Name + "\" определено дважды", "field \"" + def.Name + "\" is defined twice");
        if (def.DataType == TFieldType::ftUnknown)
            Fail("у поля \"" + def.Name + "\" не задан тип", "field \"" + def.Name + "\" has no type");
        int column = -1, slot = -1;
        // Columns skip calculated fields: definitions ID, CALC, NAME give ID column 0, CALC slot
        // 0, NAME column 1.
        if (def.Calculated)
            slot = slots++;
        else
            column = store->AddColumn(TFieldDesc{def.Name, def.DataType, def.Size, def.Required});
        fields_.push_back(std::make_unique<TMemField>(*this, def, column, slot));
        // index_ is the place in fieldDefs_ and in fields_; filter nodes and sort keys address
        // fields_ by it.
        fields_.back()->index_ = i;
    }
    store_ = store;
    calcValues_.assign(slots, Variant::Null());
    deleted_.clear();
}

// Close drops any rows, so the dataset created is empty; the qualified call runs this class's
// Open.
void TMemDataSet::CreateDataSet()
{
    Close();
    BuildFields();
    TMemDataSet::Open();
}

// Fields are built only when none exist: after LoadRows they already match the loaded rows and
// must not be replaced by an empty store.
void TMemDataSet::Open()
{
    if (Active())
        return;
    if (fields_.empty() && fieldDefs_.Count() > 0)
        BuildFields();
    // deleted_ grows to the row count with zeros and keeps the flags it already has.
    deleted_.resize(store_->RowCount(), 0);
    state_ = TDataSetState::dsBrowse;
    editRow_ = -1;
    viewValid_ = false;
    appendOnly_ = false;
    // -2 matches no CurrentRow, which gives -1 for no row, so the first EnsureCalc always
    // recomputes.
    calcRow_ = -2;
    // Parsed after the fields exist, because the filter's lookup searches fields_.
    ParseActiveFilter();
    First();
}

// Discards the fields, the rows and any pending edit without posting; field and index definitions,
// the filter and the index settings stay for the next Open.
void TMemDataSet::Close()
{
    state_ = TDataSetState::dsInactive;
    editRow_ = -1;
    fields_.clear();
    store_ = std::make_shared<TRecordStore>();
    deleted_.clear();
    view_.clear();
    viewValid_ = false;
    curRow_ = -1;
    eof_ = bof_ = true;
}

// The stored fields follow the columns of rows in order, so stored field i reads column i;
// calculated definitions survive behind them unless rows has a column of that name, which then
// wins.
void TMemDataSet::LoadRows(std::shared_ptr<TRecordStore> rows)
{
    Close();
    // Calculated fields declared for the component stay; the other fields follow the rows.
    std::vector<TFieldDef> calculated;
    for (int i = 0; i < fieldDefs_.Count(); ++i)
        if (fieldDefs_.Items(i).Calculated && rows->FindColumn(fieldDefs_.Items(i).Name) < 0)
            calculated.push_back(fieldDefs_.Items(i));
    fieldDefs_.Clear();
    for (int c = 0; c < rows->ColumnCount(); ++c) {
        const TFieldDesc& d = rows->Column(c);
        fieldDefs_.Add(d.Name, d.Type, d.Size, d.Required);
    }
    for (const auto& def : calculated)
        fieldDefs_.AddCalculated(def.Name, def.DataType, def.Size);
    fields_.clear();
    int slots = 0;
    for (int i = 0; i < fieldDefs_.Count(); ++i) {
        bool calc = fieldDefs_.Items(i).Calculated;
        // The stored definitions were added first, in column order, so a stored definition's index
        // is its column.
        fields_.push_back(std::make_unique<TMemField>(*this, fieldDefs_.Items(i), calc ? -1 : i, calc ? slots++ : -1));
        fields_.back()->index_ = i;
    }
    calcValues_.assign(slots, Variant::Null());
    // Installed only now because Close replaced store_ with an empty one.
    store_ = std::move(rows);
    TMemDataSet::Open();
}

// Drops all rows and any pending edit without posting; the empty view is marked valid, and
// viewRows_ of 0 keeps the next rebuild from being incremental.
void TMemDataSet::EmptyDataSet()
{
    CheckActive("EmptyDataSet");
    if (state_ == TDataSetState::dsInsert || state_ == TDataSetState::dsEdit)
        state_ = TDataSetState::dsBrowse;
    editRow_ = -1;
    store_->Clear();
    deleted_.clear();
    view_.clear();
    viewValid_ = true;
    viewRows_ = 0;
    appendOnly_ = true;
    curRow_ = -1;
    pos_ = 0;
    posValid_ = true;
    eof_ = bof_ = true;
    calcRow_ = -2;
}

TMemField& TMemDataSet::Fields(int index)
{
    if (index < 0 || index >= FieldCount())
        Fail("нет поля с номером " + IntToStr(index), "there is no field number " + IntToStr(index));
    return *fields_[index];
}

TMemField* TMemDataSet::FindField(const std::string& name)
{
    for (auto& f : fields_)
        if (SameText(f->FieldName(), name))
            return f.get();
    return nullptr;
}

TMemField& TMemDataSet::FieldByName(const std::string& name)
{
    TMemField* f = FindField(name);
    if (!f)
        Fail("поле \"" + name + "\" не найдено", "field \"" + name + "\" not found");
    return *f;
}

// The row that fields read and write: the one being calculated inside OnCalcFields first, then the
// one being inserted or edited, then the cursor's.
int64_t TMemDataSet::CurrentRow() const
{
    if (state_ == TDataSetState::dsCalcFields)
        return calcRow_;
    if (editRow_ >= 0)
        return editRow_;
    return curRow_;
}

// appendOnly true means only rows after viewRows_ are new, so RebuildView can merge them in; any
// other change forces a full rebuild. Either way the cursor must be placed again.
void TMemDataSet::MarkChanged(bool appendOnly)
{
    viewValid_ = false;
    if (!appendOnly)
        appendOnly_ = false;
    posValid_ = false;
}

// Declared const so readers such as RecordCount can call it, yet it rebuilds the view and moves
// pos_ and curRow_.
void TMemDataSet::EnsureView() const
{
    if (!viewValid_)
        RebuildView();
    if (!posValid_) {
        posValid_ = true;
        if (view_.empty()) {
            pos_ = 0;
            curRow_ = -1;
            return;
        }
        if (curRow_ >= 0) {
            // Cheap checks first: the same place, then the last place, where Post leaves an
            // appended row, and only then a linear search.
            if (pos_ < view_.size() && view_[pos_] == curRow_)
                return;
            // A record just appended stands last: no search through the whole view for it.
            if (view_.back() == static_cast<uint32_t>(curRow_)) {
                pos_ = view_.size() - 1;
                return;
            }
            auto it = std::find(view_.begin(), view_.end(), static_cast<uint32_t>(curRow_));
            if (it != view_.end()) {
                pos_ = static_cast<size_t>(it - view_.begin());
                return;
            }
        }
        // The current record left the view (filtered out or deleted): stay at the same place.
        pos_ = std::min(pos_, view_.size() - 1);
        // With pos_ 4 and a view now holding 3 rows, pos_ becomes 2 and that row becomes current;
        // this also places a cursor that had no row.
        curRow_ = view_[pos_];
    }
}

// A named index wins over IndexFieldNames; options come only from an index definition, so
// IndexFieldNames sorts ascending and case-sensitive. keyStore is only set to null.
std::vector<TMemDataSet::TSortKey> TMemDataSet::ResolveSortKeys(TRecordStore*& keyStore) const
{
    std::vector<TSortKey> keys;
    keyStore = nullptr;
    std::string fieldList;
    int options = 0;
    if (!indexName_.empty()) {
        const TIndexDef* def = indexDefs_.Find(indexName_);
        if (!def)
            Fail("индекс \"" + indexName_ + "\" не найден", "index \"" + indexName_ + "\" not found");
        fieldList = def->Fields;
        options = def->Options;
    } else
        fieldList = indexFieldNames_;
    if (fieldList.empty())
        return keys;
    // A calculated field's Column is -1 here; RebuildView gives it a column in its side table.
    for (TMemField* f : ParseFieldList(fieldList))
        keys.push_back(TSortKey{f->index_, f->column_, (options & ixCaseInsensitive) != 0, (options & ixDescending) != 0});
    return keys;
}

int TMemDataSet::CompareRows(uint32_t a, uint32_t b, const std::vector<TSortKey>& keys,
                             const TRecordStore& keyStore) const
{
    for (const TSortKey& k : keys) {
        // Stored keys read store_; calculated keys read keyStore at the column RebuildView gave
        // them.
        const TRecordStore& st = k.Column >= 0 && fields_[k.Field]->calcSlot_ < 0 ? *store_ : keyStore;
        int col = k.Column;
        bool na = st.IsNull(a, col), nb = st.IsNull(b, col);
        int c;
        // Nulls sort before values; Descending negates the whole result, so nulls come last in a
        // descending key.
        if (na || nb)
            c = na == nb ? 0 : (na ? -1 : 1);
        else {
            switch (StorageKindOf(st.Column(col).Type)) {
            case TStorageKind::Int: c = Cmp(st.Int(a, col), st.Int(b, col)); break;
            case TStorageKind::Float: c = Cmp(st.Float(a, col), st.Float(b, col)); break;
            default:
                c = k.CaseInsensitive ? CompareTextIgnoreCase(st.Text(a, col), st.Text(b, col))
                                      : st.Text(a, col).compare(st.Text(b, col));
                c = c < 0 ? -1 : (c > 0 ? 1 : 0);
            }
        }
        if (c != 0)
            return k.Descending ? -c : c;
    }
    return 0;
}

// Lists the rows that are not deleted and pass the filter, then sorts them by the current keys.
void TMemDataSet::RebuildView() const
{
    TRecordStore* unused = nullptr;
    std::vector<TSortKey> keys = ResolveSortKeys(unused);
    // Calculated key fields are computed once per record into a side table.
    TRecordStore calcKeys;
    bool hasCalcKeys = false;
    for (TSortKey& k : keys)
        if (fields_[k.Field]->calcSlot_ >= 0) {
            const TMemField& f = *fields_[k.Field];
            k.Column = calcKeys.AddColumn(TFieldDesc{f.FieldName(), f.DataType(), 0, false});
            hasCalcKeys = true;
        }
    uint32_t rows = store_->RowCount();
    if (hasCalcKeys) {
        // The side table gets one row per stored row so that a row number addresses both tables;
        // deleted rows and null values leave their cells null.
        for (uint32_t r = 0; r < rows; ++r)
            calcKeys.AppendRow();
        for (const TSortKey& k : keys) {
            if (fields_[k.Field]->calcSlot_ < 0)
                continue;
            for (uint32_t r = 0; r < rows; ++r) {
                if (deleted_[r])
                    continue;
                // CalcValueAt runs OnCalcFields for each row and replaces the current row's cached
                // calculated values; they are computed again at the next read.
                Variant v = CalcValueAt(r, fields_[k.Field]->calcSlot_);
                if (v.IsEmptyOrNull())
                    continue;
                switch (StorageKindOf(calcKeys.Column(k.Column).Type)) {
                case TStorageKind::Int: calcKeys.SetInt(r, k.Column, v.AsInt64()); break;
                case TStorageKind::Float: calcKeys.SetFloat(r, k.Column, v.AsFloat()); break;
                default: calcKeys.SetText(r, k.Column, v.AsString());
                }
            }
        }
    }
    auto less = [&](uint32_t a, uint32_t b) { return CompareRows(a, b, keys, calcKeys) < 0; };
    const TFilterNode* filter = filtered_ ? filterNode_.get() : nullptr;
    // When the view was built before and only appends have happened since, just the new rows are
    // scanned; calculated keys force a full build. For a sorted view of 1000 rows after one Append
    // and Post, only row 1000 is tested and merged in.
    bool incremental = appendOnly_ && viewRows_ <= rows && !hasCalcKeys && viewRows_ > 0;
    uint32_t from = incremental ? viewRows_ : 0;
    if (!incremental)
        view_.clear();
    size_t oldSize = view_.size();
    view_.reserve(oldSize + (rows - from));
    for (uint32_t r = from; r < rows; ++r)
        if (!deleted_[r] && (!filter || Matches(*filter, r)))
            view_.push_back(r);
    // A full build of more than 64 rows sorts by SortByKeyCells; smaller or incremental ones use
    // CompareRows. Both sorts are stable and inplace_merge keeps older rows before equal new ones,
    // so equal keys stay in row order.
    if (!keys.empty() && oldSize == 0 && view_.size() > 64) {
        SortByKeyCells(keys, calcKeys);
    } else if (!keys.empty()) {
        std::stable_sort(view_.begin() + static_cast<std::ptrdiff_t>(oldSize), view_.end(), less);
        if (oldSize > 0)
            std::inplace_merge(view_.begin(), view_.begin() + static_cast<std::ptrdiff_t>(oldSize), view_.end(), less);
    }
    viewRows_ = rows;
    viewValid_ = true;
    appendOnly_ = true;
    // The order may have changed, so EnsureView must find the cursor's row again.
    posValid_ = false;
}

namespace {

// One sort key of one record, copied out of the columns so that comparing two records reads two
// small neighbouring cells instead of several columns far apart.
struct TKeyCell {
    union {
        int64_t I;
        double D;
        const char* P;
    } V;
    uint32_t Len;
    uint8_t Null;
};

// Appends the text with Latin and Cyrillic letters folded to lower case; byte order of the result is
// the code-point order of the folded letters.
void AppendFolded(std::string& out, std::string_view s)
{
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            ++i;
            continue;
        }
        size_t start = i;
        uint32_t cp = FoldCase(NextCodePoint(s, i));
        // Cyrillic code points are encoded again after folding; all of 0x400..0x4FF take two
        // bytes, so Ё (0x401) becomes 0x451, the bytes D1 91. Other non-ASCII characters are
        // copied as they were.
        if (cp >= 0x400 && cp <= 0x4FF) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else
            out.append(s.substr(start, i - start));
    }
}

} // namespace

// Sorts view_ in three steps: copy each record's keys into cells, replace text keys by ranks, and
// pack up to four keys per record into integers whose unsigned order is the key order. The sort
// compares those integers and falls back to the cells only for a fifth or later key; view_ is then
// rebuilt in the sorted order.
void TMemDataSet::SortByKeyCells(const std::vector<TSortKey>& keys, const TRecordStore& calcKeys) const
{
    const size_t n = view_.size(), k = keys.size();
    std::vector<TKeyCell> cells(n * k);
    std::string folded;
    for (size_t j = 0; j < k; ++j) {
        const TSortKey& key = keys[j];
        const TRecordStore& st = fields_[key.Field]->calcSlot_ < 0 ? *store_ : calcKeys;
        const int col = key.Column;
        const TStorageKind kind = StorageKindOf(st.Column(col).Type);
        const bool fold = kind == TStorageKind::Text && key.CaseInsensitive;
        for (size_t p = 0; p < n; ++p) {
            // cells is row-major: record p's key j sits at p * k + j.
            TKeyCell& cell = cells[p * k + j];
            uint32_t row = view_[p];
            cell.Null = st.IsNull(row, col) ? 1 : 0;
            if (cell.Null)
                continue;
            switch (kind) {
            case TStorageKind::Int: cell.V.I = st.Int(row, col); break;
            case TStorageKind::Float: cell.V.D = st.Float(row, col); break;
            default: {
                std::string_view t = st.Text(row, col);
                if (fold) {
                    size_t from = folded.size();
                    AppendFolded(folded, t);
                    // Offsets rather than pointers because later appends may move the buffer; they
                    // become pointers once all texts of this key are in.
                    cell.V.I = static_cast<int64_t>(from); // an offset until the texts are complete
                    cell.Len = static_cast<uint32_t>(folded.size() - from);
                } else {
                    // Points into the store's text, so the store must not change while sorting.
                    cell.V.P = t.data();
                    cell.Len = static_cast<uint32_t>(t.size());
                }
            }
            }
        }
        if (fold)
            for (size_t p = 0; p < n; ++p) {
                TKeyCell& cell = cells[p * k + j];
                if (!cell.Null)
                    cell.V.P = folded.data() + cell.V.I;
            }
    }
    std::vector<TStorageKind> kinds(k);
    for (size_t j = 0; j < k; ++j) {
        const TRecordStore& st = fields_[keys[j].Field]->calcSlot_ < 0 ? *store_ : calcKeys;
        kinds[j] = StorageKindOf(st.Column(keys[j].Column).Type);
    }
    // Each record's keys, encoded so that unsigned order is the key order (texts by their first
    // eight bytes), sit in one item with the record's place: most comparisons read only the item.
    constexpr size_t kInline = 4;
    struct TItem {
        uint64_t K[kInline];
        uint32_t Pos;
        uint8_t Nulls;
    };
    const size_t inl = std::min(k, kInline);
    // Nulls first, then numbers by value and texts by bytes with a shorter prefix first, the same
    // rules as CompareRows for case-sensitive text.
    auto fullCompare = [&](uint32_t a, uint32_t b, size_t j) {
        const TKeyCell& x = cells[a * k + j];
        const TKeyCell& y = cells[b * k + j];
        if (x.Null || y.Null)
            return x.Null == y.Null ? 0 : (x.Null ? -1 : 1);
        if (kinds[j] == TStorageKind::Int)
            return Cmp(x.V.I, y.V.I);
        if (kinds[j] == TStorageKind::Float)
            return Cmp(x.V.D, y.V.D);
        uint32_t len = std::min(x.Len, y.Len);
        int c = len ? std::memcmp(x.V.P, y.V.P, len) : 0;
        return c != 0 ? (c < 0 ? -1 : 1) : Cmp(x.Len, y.Len);
    };
    // A text key is replaced by the rank of its text among the distinct texts: sorting those few
    // texts once is far cheaper than comparing texts at every step of the records' sort.
    std::vector<std::vector<uint32_t>> ranks(inl);
    // Each distinct text gets an id in first-seen order, then the ids are sorted by text and
    // replaced by their rank. For "b", "a", "b": ids 0, 1, 0; sorted order 1, 0; place[1] = 0,
    // place[0] = 1; ranks 1, 0, 1.
    for (size_t j = 0; j < inl; ++j) {
        if (kinds[j] != TStorageKind::Text)
            continue;
        std::unordered_map<std::string_view, uint32_t> ids;
        ids.reserve(n);
        std::vector<std::string_view> distinct;
        std::vector<uint32_t>& rank = ranks[j];
        rank.assign(n, 0);
        for (size_t p = 0; p < n; ++p) {
            const TKeyCell& cell = cells[p * k + j];
            // A null cell keeps rank 0; the Nulls bit decides its order.
            if (cell.Null)
                continue;
            std::string_view t(cell.V.P, cell.Len);
            auto [it, added] = ids.emplace(t, static_cast<uint32_t>(distinct.size()));
            if (added)
                distinct.push_back(t);
            rank[p] = it->second;
        }
        std::vector<uint32_t> order(distinct.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<uint32_t>(i);
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return distinct[a] < distinct[b]; });
        std::vector<uint32_t> place(distinct.size());
        for (size_t i = 0; i < order.size(); ++i)
            place[order[i]] = static_cast<uint32_t>(i);
        for (size_t p = 0; p < n; ++p)
            rank[p] = place[rank[p]];
    }
    std::vector<TItem> items(n);
    for (size_t p = 0; p < n; ++p) {
        TItem& it = items[p];
        it.Pos = static_cast<uint32_t>(p);
        it.Nulls = 0;
        for (size_t j = 0; j < inl; ++j) {
            const TKeyCell& cell = cells[p * k + j];
            // Integers flip the sign bit, which turns signed order into unsigned order: -1 becomes
            // 0x7FFFFFFFFFFFFFFF and 0 becomes 0x8000000000000000.
            uint64_t e = 0;
            if (cell.Null)
                it.Nulls |= static_cast<uint8_t>(1u << j);
            else if (kinds[j] == TStorageKind::Int)
                e = static_cast<uint64_t>(cell.V.I) ^ (1ull << 63);
            else if (kinds[j] == TStorageKind::Float) {
                // -0.0 and 0.0 compare equal in Cmp, so both are encoded as 0.0.
                double d = cell.V.D == 0 ? 0.0 : cell.V.D;
                uint64_t bits;
                std::memcpy(&bits, &d, sizeof bits);
                // Negative numbers get all bits inverted, which reverses their order; positive
                // ones get the sign bit set, placing them above: 1.0 (0x3FF0...) becomes
                // 0xBFF0..., -1.0 (0xBFF0...) becomes 0x400F....
                e = (bits & (1ull << 63)) ? ~bits : (bits | (1ull << 63));
            } else
                e = ranks[j][p];
            it.K[j] = e;
        }
    }
    // Descending reverses a key only after nulls are placed, so, as in CompareRows, nulls come
    // last in a descending key.
    std::stable_sort(items.begin(), items.end(), [&](const TItem& a, const TItem& b) {
        for (size_t j = 0; j < k; ++j) {
            int c;
            if (j < inl) {
                bool na = (a.Nulls >> j) & 1, nb = (b.Nulls >> j) & 1;
                if (na || nb)
                    c = na == nb ? 0 : (na ? -1 : 1);
                else if (a.K[j] != b.K[j])
                    c = a.K[j] < b.K[j] ? -1 : 1;
                else
                    c = 0;
            } else
                c = fullCompare(a.Pos, b.Pos, j);
            if (c != 0)
                return keys[j].Descending ? c > 0 : c < 0;
        }
        return false;
    });
    std::vector<uint32_t> perm(n);
    for (size_t p = 0; p < n; ++p)
        perm[p] = items[p].Pos;
    // A second vector because permuting in place would overwrite entries still to be read.
    std::vector<uint32_t> sorted(n);
    for (size_t p = 0; p < n; ++p)
        sorted[p] = view_[perm[p]];
    view_.swap(sorted);
}

std::vector<TMemField*> TMemDataSet::ParseFieldList(const std::string& names) const
{
    std::vector<TMemField*> out;
    for (const std::string& n : SplitFieldList(names)) {
        // FindField is not const; the first unknown name throws.
        TMemField* f = const_cast<TMemDataSet*>(this)->FindField(n);
        if (!f)
            Fail("поле \"" + n + "\" не найдено", "field \"" + n + "\" not found");
        out.push_back(f);
    }
    return out;
}

// Navigation posts a pending edit first; if Post throws, the navigation does not happen.
void TMemDataSet::FinishEditing()
{
    if (state_ == TDataSetState::dsInsert || state_ == TDataSetState::dsEdit)
        Post();
}

// bof_ is always set here; eof_ only for an empty view.
void TMemDataSet::First()
{
    CheckActive("First");
    FinishEditing();
    EnsureView();
    pos_ = 0;
    curRow_ = view_.empty() ? -1 : view_[0];
    posValid_ = true;
    eof_ = view_.empty();
    bof_ = true;
}

void TMemDataSet::Last()
{
    CheckActive("Last");
    FinishEditing();
    EnsureView();
    pos_ = view_.empty() ? 0 : view_.size() - 1;
    curRow_ = view_.empty() ? -1 : view_[pos_];
    posValid_ = true;
    // eof_ is set after Last, so a "while not Eof" loop started there does not run.
    eof_ = true;
    bof_ = view_.empty();
}

void TMemDataSet::Next()
{
    CheckActive("Next");
    FinishEditing();
    EnsureView();
    bof_ = false;
    // At the last record eof_ is set and the cursor stays, so a loop of Next visits each record
    // once.
    if (view_.empty() || pos_ + 1 >= view_.size()) {
        eof_ = true;
        return;
    }
    ++pos_;
    curRow_ = view_[pos_];
    eof_ = false;
}

void TMemDataSet::Prior()
{
    CheckActive("Prior");
    FinishEditing();
    EnsureView();
    eof_ = false;
    // The same at the first record, for bof_.
    if (view_.empty() || pos_ == 0) {
        bof_ = true;
        return;
    }
    --pos_;
    curRow_ = view_[pos_];
    bof_ = false;
}

// A closed dataset is always at its end.
bool TMemDataSet::Eof() const { return !Active() || eof_; }

bool TMemDataSet::IsEmpty() const
{
    if (!Active())
        return true;
    EnsureView();
    return view_.empty();
}

// Counts the view, so filtered-out and deleted rows are not counted.
int TMemDataSet::RecordCount() const
{
    if (!Active())
        return 0;
    EnsureView();
    return static_cast<int>(view_.size());
}

int TMemDataSet::RecNo() const
{
    if (!Active())
        return 0;
    // A row being inserted is not in the view until Post, so it has no number.
    if (state_ == TDataSetState::dsInsert)
        return 0;
    EnsureView();
    return view_.empty() ? 0 : static_cast<int>(pos_) + 1;
}

bool TMemDataSet::MoveTo(int recNo)
{
    CheckActive("MoveTo");
    FinishEditing();
    EnsureView();
    // An out-of-range number returns false without moving, though a pending edit has already been
    // posted.
    if (recNo < 1 || static_cast<size_t>(recNo) > view_.size())
        return false;
    pos_ = static_cast<size_t>(recNo - 1);
    curRow_ = view_[pos_];
    eof_ = bof_ = false;
    return true;
}

// The row number in the store, which re-sorting or refiltering does not change; GotoBookmark fails
// for a row that is no longer in the view.
int64_t TMemDataSet::GetBookmark() const { return CurrentRow(); }

bool TMemDataSet::GotoBookmark(int64_t bookmark)
{
    CheckActive("GotoBookmark");
    FinishEditing();
    EnsureView();
    if (bookmark < 0)
        return false;
    // Records in the order they were appended (no index, filter or deletion) stand at their own
    // place in the view: found at once, without a walk over every record.
    size_t at = static_cast<size_t>(bookmark);
    if (at >= view_.size() || view_[at] != static_cast<uint32_t>(bookmark)) {
        auto it = std::find(view_.begin(), view_.end(), static_cast<uint32_t>(bookmark));
        if (it == view_.end())
            return false;
        at = static_cast<size_t>(it - view_.begin());
    }
    pos_ = at;
    curRow_ = bookmark;
    eof_ = bof_ = false;
    return true;
}

void TMemDataSet::Append()
{
    CheckActive("Append");
    FinishEditing();
    // The row is added to the store at once but enters the view only at Post; deleted_ keeps one
    // flag per row.
    editRow_ = store_->AppendRow();
    deleted_.push_back(0);
    state_ = TDataSetState::dsInsert;
    calcDirty_ = true;
}

// Editing an empty view appends instead; calling Edit while already editing or inserting does
// nothing.
void TMemDataSet::Edit()
{
    CheckActive("Edit");
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)
        return;
    EnsureView();
    if (view_.empty() || curRow_ < 0) {
        Append();
        return;
    }
    editRow_ = curRow_;
    editBackup_.clear();
    // Every stored column is copied so that Cancel can put the row back.
    for (int c = 0; c < store_->ColumnCount(); ++c)
        editBackup_.push_back(store_->Value(static_cast<uint32_t>(editRow_), c));
    state_ = TDataSetState::dsEdit;
}

void TMemDataSet::Post()
{
    CheckActive("Post");
    // Post outside editing does nothing.
    if (state_ != TDataSetState::dsInsert && state_ != TDataSetState::dsEdit)
        return;
    uint32_t row = static_cast<uint32_t>(editRow_);
    // Only stored fields are checked; the first required null throws and the dataset stays in
    // Insert or Edit, so the caller can fix the value or Cancel.
    for (auto& f : fields_)
        if (f->Required() && f->calcSlot_ < 0 && store_->IsNull(row, f->column_))
            Fail("поле \"" + f->FieldName() + "\" должно иметь значение",
                 "field \"" + f->FieldName() + "\" must have a value");
    bool inserted = state_ == TDataSetState::dsInsert;
    state_ = TDataSetState::dsBrowse;
    editRow_ = -1;
    editBackup_.clear();
    curRow_ = row;
    // An insert is an append-only change; an edit rebuilds the view only when a filter or index
    // could place the row differently.
    if (inserted)
        MarkChanged(true);
    else if ((filtered_ && filterNode_) || !indexName_.empty() || !indexFieldNames_.empty())
        MarkChanged(false);
    eof_ = bof_ = false;
    calcDirty_ = true;
}

void TMemDataSet::Cancel()
{
    if (state_ == TDataSetState::dsInsert) {
        // Append added the last row, so removing the last row removes the inserted one.
        store_->PopRow();
        deleted_.pop_back();
    } else if (state_ == TDataSetState::dsEdit) {
        uint32_t row = static_cast<uint32_t>(editRow_);
        for (int c = 0; c < store_->ColumnCount(); ++c) {
            // Restores each column from editBackup_ by its storage kind.
            const Variant& v = editBackup_[c];
            if (v.IsNull())
                store_->SetNull(row, c);
            else if (StorageKindOf(store_->Column(c).Type) == TStorageKind::Int)
                store_->SetInt(row, c, v.AsInt64());
            else if (StorageKindOf(store_->Column(c).Type) == TStorageKind::Float)
                store_->SetFloat(row, c, v.AsFloat());
            else
                store_->SetText(row, c, v.RawString());
        }
    } else
        return;
    state_ = TDataSetState::dsBrowse;
    editRow_ = -1;
    editBackup_.clear();
    calcDirty_ = true;
}

void TMemDataSet::Delete()
{
    CheckActive("Delete");
    // Deleting a record being inserted just cancels it.
    if (state_ == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    // A pending edit is undone, not posted, before the delete.
    Cancel();
    EnsureView();
    if (view_.empty())
        Fail("нет записи для удаления", "there is no record to delete");
    // Flags the row and removes it from the view in place; the row stays in the store, so later
    // rows keep their numbers.
    deleted_[view_[pos_]] = 1;
    view_.erase(view_.begin() + static_cast<std::ptrdiff_t>(pos_));
    // The next record becomes current; after the last one the dataset is at its end, so that
    // "while not Eof: Delete" removes the records from the current one on.
    bool wasLast = pos_ >= view_.size();
    if (wasLast)
        pos_ = view_.empty() ? 0 : view_.size() - 1;
    curRow_ = view_.empty() ? -1 : view_[pos_];
    posValid_ = true;
    eof_ = wasLast;
    calcDirty_ = true;
}

void TMemDataSet::AppendRecord(const std::vector<Variant>& values)
{
    CheckActive("AppendRecord");
    // Values go to fields by position; more values than fields throw before any row is added.
    if (values.size() > fields_.size())
        Fail("значений больше, чем полей (" + IntToStr(values.size()) + " > " + IntToStr(fields_.size()) + ")",
             "more values than fields (" + IntToStr(values.size()) + " > " + IntToStr(fields_.size()) + ")");
    Append();
    try {
        // Values at the places of calculated fields are ignored.
        for (size_t i = 0; i < values.size(); ++i)
            if (fields_[i]->calcSlot_ < 0)
                fields_[i]->SetAsVariant(values[i]);
        Post();
    } catch (...) {
        // A failed conversion or a missing required value removes the new row before the exception
        // goes on, so no partial record stays.
        Cancel();
        throw;
    }
}

// ---------------------------------------------------------------------------------------------
// Calculated fields

void TMemDataSet::EnsureCalc() const
{
    // inCalc_ stops recursion: reading a calculated field inside OnCalcFields would otherwise
    // start OnCalcFields again.
    if (calcValues_.empty() || inCalc_)
        return;
    int64_t row = CurrentRow();
    if (row == calcRow_ && !calcDirty_)
        return;
    // With no current row all calculated values read as null, cached under -1.
    if (row < 0) {
        std::fill(calcValues_.begin(), calcValues_.end(), Variant::Null());
        calcRow_ = -1;
        calcDirty_ = false;
        return;
    }
    CalcValueAt(static_cast<uint32_t>(row), -1);
}

// Computes all calculated fields of one row in one run of OnCalcFields and caches them for that
// row; filters, sort keys and Locate call it for other rows, which displaces the current row's
// values until the next read recomputes them.
Variant TMemDataSet::CalcValueAt(uint32_t row, int slot) const
{
    if (calcValues_.empty())
        return Variant::Null();
    if (static_cast<int64_t>(row) != calcRow_ || calcDirty_) {
        std::fill(calcValues_.begin(), calcValues_.end(), Variant::Null());
        // Without a handler, or for a row past the store's end, the values stay null.
        if (OnCalcFields && row < store_->RowCount()) {
            auto* self = const_cast<TMemDataSet*>(this);
            TDataSetState saved = state_;
            int64_t savedCalc = calcRow_;
            // During the handler, state dsCalcFields and calcRow_ make CurrentRow return this row
            // and CheckWritable allow writes to calculated fields only.
            self->state_ = TDataSetState::dsCalcFields;
            calcRow_ = row;
            inCalc_ = true;
            try {
                OnCalcFields(*self);
            } catch (...) {
                // State and calcRow_ are restored before rethrowing, so a failing handler leaves
                // the dataset in the state it had.
                self->state_ = saved;
                inCalc_ = false;
                calcRow_ = savedCalc;
                throw;
            }
            self->state_ = saved;
            inCalc_ = false;
        }
        calcRow_ = row;
        calcDirty_ = false;
    }
    // EnsureCalc passes -1 only to refresh the cache.
    return slot >= 0 ? calcValues_[slot] : Variant::Null();
}

// ---------------------------------------------------------------------------------------------
// Filter

void TMemDataSet::ParseActiveFilter()
{
    // Nothing is parsed while the dataset has no fields; Open parses again. The lookup gives
    // index_, which Matches uses to address fields_.
    filterNode_.reset();
    if (!filtered_ || fields_.empty())
        return;
    filterNode_ = ParseFilter(
        filter_,
        [this](const std::string& name, TFieldType& type) {
            TMemField* f = FindField(name);
            if (!f)
                return -1;
            type = f->DataType();
            return f->index_;
        },
        Name());
}

// A new text set while closed or unfiltered is only kept; otherwise a text that does not parse
// restores the old text and node before the exception goes on, and a good one rebuilds the view
// and moves to the first record.
void TMemDataSet::SetFilter(const std::string& text)
{
    if (text == filter_)
        return;
    std::string old = filter_;
    filter_ = text;
    if (filtered_ && Active()) {
        FinishEditing();
        try {
            ParseActiveFilter();
        } catch (...) {
            filter_ = old;
            ParseActiveFilter();
            throw;
        }
        MarkChanged(false);
        First();
    }
}

// If the stored text does not parse, filtering is turned back off before the exception goes on.
void TMemDataSet::SetFiltered(bool on)
{
    if (on == filtered_)
        return;
    filtered_ = on;
    if (Active()) {
        FinishEditing();
        try {
            ParseActiveFilter();
        } catch (...) {
            filtered_ = false;
            filterNode_.reset();
            throw;
        }
        MarkChanged(false);
        First();
    }
}

// The options are read while matching, so only the view is rebuilt; the filter is not parsed
// again.
void TMemDataSet::SetFilterOptions(int options)
{
    filterOptions_ = options;
    if (Active() && filtered_) {
        MarkChanged(false);
        First();
    }
}

// And and Or stop at the first child that decides the result.
bool TMemDataSet::Matches(const TFilterNode& node, uint32_t row) const
{
    switch (node.Kind) {
    case TFilterNode::TKind::And:
        for (const auto& c : node.Children)
            if (!Matches(*c, row))
                return false;
        return true;
    case TFilterNode::TKind::Or:
        for (const auto& c : node.Children)
            if (Matches(*c, row))
                return true;
        return false;
    case TFilterNode::TKind::Not: return !Matches(*node.Children[0], row);
    case TFilterNode::TKind::IsNull: {
        const TMemField& f = *fields_[node.Field];
        bool isNull = f.calcSlot_ >= 0 ? CalcValueAt(row, f.calcSlot_).IsEmptyOrNull() : store_->IsNull(row, f.column_);
        return isNull != node.Negated;
    }
    default: return CompareField(node, row);
    }
}

// A null field matches nothing, not even <>. Two fields compare as numbers when both are numbers,
// else as texts with numbers written with a "." separator. A number constant against a text field
// reads the text as a number: a NAME of "12" passes NAME > 5, and "abc" passes only <>.
bool TMemDataSet::CompareField(const TFilterNode& node, uint32_t row) const
{
    // Reads a field of the row as a number (ok=false when it is text that is not one) or as text.
    struct TValue {
        bool Null = true, IsNumber = false;
        double Number = 0;
        std::string Text;
    };
    auto read = [&](int field) {
        TValue v;
        const TMemField& f = *fields_[field];
        if (f.calcSlot_ >= 0) {
            Variant x = CalcValueAt(row, f.calcSlot_);
            if (x.IsEmptyOrNull())
                return v;
            v.Null = false;
            if (x.IsString())
                v.Text = x.RawString();
            else {
                v.IsNumber = true;
                v.Number = x.AsFloat();
            }
            return v;
        }
        if (store_->IsNull(row, f.column_))
            return v;
        v.Null = false;
        switch (StorageKindOf(f.DataType())) {
        case TStorageKind::Int:
            v.IsNumber = true;
            v.Number = static_cast<double>(store_->Int(row, f.column_));
            break;
        case TStorageKind::Float:
            v.IsNumber = true;
            v.Number = store_->Float(row, f.column_);
            break;
        default: v.Text = std::string(store_->Text(row, f.column_));
        }
        return v;
    };
    bool ci = (filterOptions_ & foCaseInsensitive) != 0;
    auto compareText = [&](const std::string& a, const std::string& b) {
        int c = ci ? CompareTextIgnoreCase(a, b) : a.compare(b);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    };
    TValue left = read(node.Field);
    if (left.Null)
        return false;
    if (node.OtherField >= 0) {
        TValue right = read(node.OtherField);
        if (right.Null)
            return false;
        if (left.IsNumber && right.IsNumber)
            return ApplyOp(node.Op, Cmp(left.Number, right.Number));
        // The "." separator makes the number 1.5 and the text "1.5" compare equal whatever the
        // locale's separator.
        std::string a = left.IsNumber ? FloatToStrSep(left.Number, '.') : left.Text;
        std::string b = right.IsNumber ? FloatToStrSep(right.Number, '.') : right.Text;
        return ApplyOp(node.Op, compareText(a, b));
    }
    if (node.NumberValue) {
        double d = left.Number;
        if (!left.IsNumber && !TryStrToFloat(Trim(left.Text), d))
            return node.Op == TFilterOp::Ne;
        return ApplyOp(node.Op, Cmp(d, node.Number));
    }
    std::string text = left.IsNumber ? FloatToStrSep(left.Number, '.') : left.Text;
    // With foCaseInsensitive the prefix is compared ignoring case too; Ne gives the rows that do
    // not start with it.
    if (node.Prefix) {
        bool starts = text.size() >= node.Text.size() &&
                      (ci ? CompareTextIgnoreCase(std::string_view(text).substr(0, node.Text.size()), node.Text) == 0
                          : text.compare(0, node.Text.size(), node.Text) == 0);
        return node.Op == TFilterOp::Eq ? starts : !starts;
    }
    return ApplyOp(node.Op, compareText(text, node.Text));
}

// ---------------------------------------------------------------------------------------------
// Indexes

void TMemDataSet::SetIndexName(const std::string& name)
{
    // A pending edit is posted first; IndexName and IndexFieldNames exclude each other, so setting
    // one clears the other.
    if (Active())
        FinishEditing();
    // The name is stored before the check below, so a wrong name stays set after the exception.
    indexName_ = name;
    indexFieldNames_.clear();
    if (Active()) {
        TRecordStore* unused;
        ResolveSortKeys(unused); // a wrong name fails here, not at the next walk
        MarkChanged(false);
        First();
    }
}

void TMemDataSet::SetIndexFieldNames(const std::string& fields)
{
    if (Active())
        FinishEditing();
    // The same for field names, which ResolveSortKeys checks against the fields.
    indexFieldNames_ = fields;
    indexName_.clear();
    if (Active()) {
        TRecordStore* unused;
        ResolveSortKeys(unused);
        MarkChanged(false);
        First();
    }
}

// ---------------------------------------------------------------------------------------------
// Locate

bool TMemDataSet::Locate(const std::string& fieldNames, const std::vector<Variant>& values, int options)
{
    CheckActive("Locate");
    FinishEditing();
    std::vector<TMemField*> fields = ParseFieldList(fieldNames);
    std::vector<Variant> keys = values;
    // One array value is spread over several fields, so Locate("A;B", one array of 1 and 2)
    // searches A = 1 and B = 2.
    if (fields.size() > 1 && keys.size() == 1 && keys[0].IsArray())
        keys = keys[0].Elements();
    // No fields, or a count of values differing from the count of fields, throws.
    if (fields.empty() || keys.size() != fields.size())
        Fail("Locate: " + IntToStr(fields.size()) + " полей и " + IntToStr(keys.size()) + " значений",
             "Locate: " + IntToStr(fields.size()) + " fields and " + IntToStr(keys.size()) + " values");
    bool ci = (options & loCaseInsensitive) != 0;
    bool partial = (options & loPartialKey) != 0;

    // Each value in the form its field stores; a value that cannot be one matches nothing.
    struct TKey {
        bool Null = false, Valid = true;
        TStorageKind Kind = TStorageKind::Text;
        int64_t Int = 0;
        double Float = 0;
        std::string Text;
    };
    // Each value is converted once to its field's storage kind: non-text values become text for a
    // text field, texts are parsed as numbers or, for a date-time field, as dates. An unparseable
    // value, or a fraction such as 2.5 for an integer field, marks the key invalid so it matches
    // no row.
    std::vector<TKey> k(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        const Variant& v = keys[i];
        TKey& key = k[i];
        key.Kind = StorageKindOf(fields[i]->DataType());
        if (v.IsEmptyOrNull()) {
            key.Null = true;
            continue;
        }
        switch (key.Kind) {
        case TStorageKind::Text:
            key.Text = v.IsString() ? v.RawString()
                       : v.IsOrdinal() ? IntToStr(v.AsInt64())
                       : v.IsDate()    ? DateTimeToStr(v.AsDateTime())
                                       : FloatToStr(v.AsFloat());
            break;
        default: {
            double d = 0;
            if (v.IsString()) {
                TDateTime dt;
                if (fields[i]->DataType() == TFieldType::ftDateTime &&
                    (TryIsoToDateTime(Trim(v.RawString()), dt) || TryStrToDateTime(Trim(v.RawString()), dt)))
                    d = dt;
                else if (!TryStrToFloat(Trim(v.RawString()), d))
                    key.Valid = false;
            } else
                d = v.AsFloat();
            key.Float = d;
            if (key.Kind == TStorageKind::Int) {
                key.Valid = key.Valid && d == std::floor(d);
                key.Int = static_cast<int64_t>(d);
            }
        }
        }
    }
    // Nulls sort below values, as in CompareRows; with loPartialKey a text is cut to the key's
    // length first, so the key "AB" matches "ABC".
    auto fieldCompare = [&](uint32_t row, size_t i) -> int { // <0, 0, >0; 2 = no match possible
        const TMemField& f = *fields[i];
        const TKey& key = k[i];
        if (!key.Valid)
            return 2;
        bool isNull;
        Variant calc;
        if (f.calcSlot_ >= 0) {
            calc = CalcValueAt(row, f.calcSlot_);
            isNull = calc.IsEmptyOrNull();
        } else
            isNull = store_->IsNull(row, f.column_);
        if (isNull || key.Null)
            return isNull == key.Null ? 0 : (isNull ? -1 : 1);
        switch (key.Kind) {
        case TStorageKind::Int:
            return Cmp(f.calcSlot_ >= 0 ? calc.AsInt64() : store_->Int(row, f.column_), key.Int);
        case TStorageKind::Float:
            return Cmp(f.calcSlot_ >= 0 ? calc.AsFloat() : store_->Float(row, f.column_), key.Float);
        default: {
            std::string holder;
            std::string_view text;
            if (f.calcSlot_ >= 0) {
                holder = calc.AsString();
                text = holder;
            } else
                text = store_->Text(row, f.column_);
            if (partial && text.size() > key.Text.size())
                text = text.substr(0, key.Text.size());
            int c = ci ? CompareTextIgnoreCase(text, key.Text) : text.compare(key.Text);
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        }
    };
    EnsureView();
    auto found = [&](size_t p) {
        pos_ = p;
        curRow_ = view_[p];
        posValid_ = true;
        eof_ = bof_ = false;
        return true;
    };

    // With the records ordered by these fields, a binary search finds the first match.
    TRecordStore* unused;
    std::vector<TSortKey> sortKeys = ResolveSortKeys(unused);
    // Binary search needs the sort keys to begin with these same fields in order, ascending,
    // stored and valid, with the same case rule for texts; partial keys never qualify.
    bool ordered = !partial && sortKeys.size() >= fields.size();
    for (size_t i = 0; ordered && i < fields.size(); ++i) {
        const TSortKey& s = sortKeys[i];
        ordered = s.Field == fields[i]->index_ && !s.Descending && fields[i]->calcSlot_ < 0 && k[i].Valid &&
                  (k[i].Kind != TStorageKind::Text || s.CaseInsensitive == ci);
    }
    if (ordered) {
        auto rowLess = [&](uint32_t row, int) {
            for (size_t i = 0; i < fields.size(); ++i) {
                int c = fieldCompare(row, i);
                if (c != 0)
                    return c < 0;
            }
            return false;
        };
        // The value argument is unused: rowLess compares the row with the keys, so lower_bound
        // returns the first row not below them, and every field is then checked for equality.
        auto it = std::lower_bound(view_.begin(), view_.end(), 0, rowLess);
        if (it != view_.end()) {
            bool all = true;
            for (size_t i = 0; all && i < fields.size(); ++i)
                all = fieldCompare(*it, i) == 0;
            if (all)
                return found(static_cast<size_t>(it - view_.begin()));
        }
        return false;
    }
    // Otherwise a linear scan returns the first match in view order.
    for (size_t p = 0; p < view_.size(); ++p) {
        bool all = true;
        for (size_t i = 0; all && i < fields.size(); ++i)
            all = fieldCompare(view_[p], i) == 0;
        if (all)
            return found(p);
    }
    return false;
}

} // namespace hub::db
