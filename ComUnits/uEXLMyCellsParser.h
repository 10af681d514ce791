// The cell expression parser: reads the cells of a template row once, compiles each text with its
// dataset field references ("#DS.FIELD") into a work text with placeholders, and yields for the
// current records the value of every cell; plus the operations that write those values into a
// sheet range and fill a block of rows from a dataset.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "outside/db/Component.h"
#include "outside/db/DataSet.h"
#include "outside/rtl/Variant.h"
#include "outside/xlsx/ComponentOwner.h"
#include "outside/xlsx/Worksheet.h"

namespace hub {

class TMyCellsParser;

// One template cell compiled.
class TMyCellsParserItem {
public:
    explicit TMyCellsParserItem(TMyCellsParser *parser = nullptr);

    int Column = -1; // sheet column of the template cell
    int Row = -1;    // sheet row of the template cell
    char Marker = '#';
    hub::db::TComponent *Owner = nullptr;  // where dataset names are looked up
    std::vector<hub::db::TField *> Fields; // one per reference, in text order
    std::vector<int> Positions;            // 1-based position of each "~" in the work text
    std::string WorkText;                  // the text with every reference replaced by "~"
    std::string SourceText;                // the text as read
    int LeadingSpaces = 0;
    int TrailingSpaces = 0; // always 0: trailing spaces stay in the work text

    // Compiles the text and keeps it as the source text.
    void SetText(const std::string &text);
    // Compiles the text; a dataset or field that does not exist is an assertion.
    void PrepareWorkText(const std::string &text);
    // The value for the current records: a single reference typed, text otherwise; empty for a
    // cell without references.
    Variant GetValue() const;
};

class TMyCellsParser {
public:
    char Marker = '#';

    TMyCellsParserItem &Add(hub::db::TComponent *owner, const std::string &text);
    // Reads every cell of the range as text, row by row, left to right.
    void Fill(const xlsx::TRange &range, hub::db::TComponent *owner);
    int Count() const { return static_cast<int>(items_.size()); }
    TMyCellsParserItem &Items(int index) { return *items_.at(index); }
    const TMyCellsParserItem &Items(int index) const { return *items_.at(index); }
    // The number of items: a parser is filled from one row, so its column count.
    int ColumnsCount() const { return Count(); }
    void Clear() { items_.clear(); }

private:
    std::vector<std::unique_ptr<TMyCellsParserItem>> items_;
};

// Writes the parser's values into every row of the range on the sheet and, when given, on a second
// sheet (the report's template sheet); empty values leave cells as they are. The range's column
// count must equal the parser's (an assertion otherwise).
void SetCellsOfParser(xlsx::TWorksheet &sheet, const std::string &range, const TMyCellsParser &parser,
                      xlsx::TWorksheet *secondSheet = nullptr);

// Fills a block from a dataset: the cells of the one-row range are read into a parser, and every
// record from the first writes its values into its own row, a new row (with the template row's
// formats, height and merges) being inserted below the previous one from the second record on.
// Returns the range with its end moved down by the number of rows written. With no records the
// expression cells of the row are emptied.
std::string FillBlockFromDataSet(xlsx::TWorksheet &sheet, const std::string &range,
                                 hub::db::TDataSet &dataSet, hub::db::TComponent *owner);

// Lets the filler find a module's datasets among its components.
class TComponentOwnerAdapter : public xlsx::TComponentOwner {
public:
    explicit TComponentOwnerAdapter(hub::db::TComponent &owner) : owner_(owner) {}
    std::string OwnerName() const override { return owner_.Name(); }
    bool HasComponent(const std::string &name) const override {
        return owner_.FindComponent(name) != nullptr;
    }
    hub::db::TDataSet *FindDataSet(const std::string &name) override;

private:
    hub::db::TComponent &owner_;
};

} // namespace hub
