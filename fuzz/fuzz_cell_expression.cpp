// Fuzzes the template cell syntax and the formula references: the input is the text of a data
// band cell and of a footer cell (split at the first newline); a build either succeeds or fails
// with an Exception. The formula functions get the same text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "outside/rtl/SysUtils.h"
#include "outside/xlsx/EXLReport.h"
#include "outside/xlsx/Formula.h"

namespace {

using namespace hub;
using hub::db::TFieldType;

// A two-record data set with string A, float N and date D, enough for the report to iterate rows,
// evaluate a group and meet a null.
class TOneRowDataSet : public hub::db::TDataSet {
public:
    TOneRowDataSet() {
        fields_.push_back(std::make_unique<TF>(*this, "A", TFieldType::ftString));
        fields_.push_back(std::make_unique<TF>(*this, "N", TFieldType::ftFloat));
        fields_.push_back(std::make_unique<TF>(*this, "D", TFieldType::ftDateTime));
    }
    const std::string &Name() const override { return name_; }
    bool Active() const override { return true; }
    int FieldCount() const override { return 3; }
    hub::db::TField &Fields(int i) override { return *fields_.at(i); }
    hub::db::TField &FieldByName(const std::string &n) override {
        if (auto *f = FindField(n))
            return *f;
        throw Exception("no field");
    }
    hub::db::TField *FindField(const std::string &n) override {
        for (auto &f : fields_)
            if (SameText(f->FieldName(), n))
                return f.get();
        return nullptr;
    }
    void First() override { pos_ = 0; }
    void Next() override { ++pos_; }
    // First and Next only move pos_, so iteration visits positions 0 and 1 and stops at 2.
    bool Eof() const override { return pos_ >= 2; }
    bool IsEmpty() const override { return false; }
    int RecordCount() const override { return 2; }
    int RecNo() const override { return pos_ + 1; }
    // pos_ moves even for an out-of-range record: MoveTo(3) leaves pos_ at 2, so Eof is true and
    // false is returned.
    bool MoveTo(int r) override {
        pos_ = r - 1;
        return r >= 1 && r <= 2;
    }

private:
    class TF : public hub::db::TField {
    public:
        TF(TOneRowDataSet &ds, std::string n, TFieldType t) : ds_(ds), name_(std::move(n)), type_(t) {}
        const std::string &FieldName() const override { return name_; }
        TFieldType DataType() const override { return type_; }
        int Size() const override { return 0; }
        // Only D is null, and only on the second record, so cells naming D see one null and one
        // value.
        bool IsNull() const override { return ds_.pos_ == 1 && type_ == TFieldType::ftDateTime; }
        // A reads "text" on both records, so a group keyed on A never breaks between them.
        std::string AsString() const override { return type_ == TFieldType::ftString ? "text" : "1.5"; }
        // N is 1.5 on the first record and 2.5 on the second, so sums and formulas over the band
        // see different values.
        double AsFloat() const override { return 1.5 + ds_.pos_; }
        int64_t AsLargeInt() const override { return 1; }
        TDateTime AsDateTime() const override { return 45000.5; }
        bool AsBoolean() const override { return true; }
        Variant AsVariant() const override { return Variant(AsFloat()); }
        void SetAsString(const std::string &) override {}
        void SetAsFloat(double) override {}
        void SetAsLargeInt(int64_t) override {}
        void SetAsDateTime(TDateTime) override {}
        void SetAsBoolean(bool) override {}
        void SetAsVariant(const Variant &) override {}
        void Clear() override {}

    private:
        TOneRowDataSet &ds_;
        std::string name_;
        TFieldType type_;
    };
    std::string name_ = "DS";
    std::vector<std::unique_ptr<TF>> fields_;
    int pos_ = 0;
};

} // namespace

// Without a newline the whole input is the data cell and the footer cell is empty. The formula
// functions get the whole text, newline included, outside the try, so any exception from them
// escapes and is reported as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace hub::xlsx;
    std::string text(reinterpret_cast<const char *>(data), size);
    std::string dataCell = text, footerCell;
    auto nl = text.find('\n');
    if (nl != std::string::npos) {
        dataCell = text.substr(0, nl);
        footerCell = text.substr(nl + 1);
    }
    ShiftFormula(text, 3, -1);
    AdjustFormula(text, true, 2, -3);
    AdjustFormula(text, false, 1, 2);
    R1C1ToA1(text, 5, 5);
    TFormulaTemplate(text).Render(7);
    try {
        // Row 1 is the title, whose #Title cell is filled from the dictionary; row 2 holds the
        // fuzzed data cell; row 3 holds the fuzzed footer cell; row 4 is a group header on A, tied
        // to that footer.
        auto book = std::make_unique<TWorkbook>();
        TWorksheet &s = book->AddSheet("S");
        s.SetString(1, 1, "#Title");
        s.SetValue(2, 1, Variant(dataCell));
        s.SetValue(3, 1, Variant(footerCell));
        TOneRowDataSet ds;
        TEXLReport rep;
        rep.SetTemplateBook(std::move(book));
        rep.SetTemplSheet("S");
        rep.SetDataSet(&ds);
        rep.Dictionary().Add("Title", "t");
        rep.Bands().Add("Title", "A1:B1", xlrbtTitle);
        rep.Bands().Add("GroupHeader1", "A4:B4", xlrbtGroupHeader, 1, "A", "GroupFooter1");
        rep.Bands().Add("MasterData", "A2:B2", xlrbtMasterData);
        rep.Bands().Add("GroupFooter1", "A3:B3", xlrbtGroupFooter, 1);
        // Only hub::Exception counts as a normal refusal; any other exception leaves the function
        // and is reported.
        rep.Build();
    } catch (const hub::Exception &) {
    }
    return 0;
}
