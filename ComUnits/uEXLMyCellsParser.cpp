/*
 * Compiles template cell texts into a work text in which each marker-led "component.field"
 * reference becomes a "~" placeholder bound to a dataset field, then evaluates the placeholders
 * against the fields' current values. TMyCellsParser owns the items and fills them from a range.
 * SetCellsOfParser evaluates every item once and writes the values across a range.
 * FillBlockFromDataSet walks a dataset, adding a formatted row for each record after the first and
 * writing that record's values into it. The lookups happen at compile time and only field pointers
 * are kept.
 */
#include "ComUnits/uEXLMyCellsParser.h"

#include <cctype>

#include "outside/rtl/SysUtils.h"

namespace hub {

using hub::db::TDataSet;

TMyCellsParserItem::TMyCellsParserItem(TMyCellsParser *parser) : Marker(parser ? parser->Marker : '#') {}

// The work text is compiled before the source text is kept, so a reference that fails to resolve
// throws and leaves SourceText at its previous value.
void TMyCellsParserItem::SetText(const std::string &text) {
    PrepareWorkText(text);
    SourceText = text;
}

void TMyCellsParserItem::PrepareWorkText(const std::string &text) {
    WorkText.clear();
    LeadingSpaces = 0;
    TrailingSpaces = 0;
    Fields.clear();
    Positions.clear();
    // Plain copies characters. Component collects a name up to "." and resolves it in Owner. Field
    // collects letters, digits and "_" and ends on any other character.
    enum class TState { Plain, Component, Field } state = TState::Plain;
    bool leading = true, markerSeen = false;
    std::string component, field;
    TDataSet *dataSet = nullptr;
    // The appended space ends a reference that stands at the end of the text, and it is dropped
    // again below. Example: "  Sum: #Q.TOTAL" gives LeadingSpaces 2, WorkText "Sum: ~" and
    // Positions {6}.
    std::string s = text + " ";
    for (char ch : s) {
        if (leading) {
            if (ch == ' ') {
                ++LeadingSpaces;
                continue;
            }
            leading = false;
        }
        switch (state) {
        case TState::Plain:
            if (ch == Marker) {
                state = TState::Component;
                component.clear();
                markerSeen = true;
            } else {
                WorkText += ch;
            }
            break;
        case TState::Component:
            if (ch == '.') {
                if (!Owner)
                    throw EAssertionFailed("TMyCellsParserItem.PrepareWorkText: " + component +
                                           ".Owner = nil");
                hub::db::TComponent *c = Owner->FindComponent(component);
                dataSet = dynamic_cast<TDataSet *>(c);
                if (!dataSet)
                    throw EAssertionFailed("TMyCellsParserItem.PrepareWorkText: \"" + Owner->Name() + "." +
                                           component + "\" component is not found");
                state = TState::Field;
                field.clear();
            } else {
                component += ch;
            }
            break;
        case TState::Field:
            // A marker right after a field name starts the next reference at once, so "#A.X#B.Y"
            // gives two adjacent placeholders.
            if (ch != Marker && (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_')) {
                field += ch;
                break;
            }
            {
                hub::db::TField *f = dataSet->FindField(field);
                if (!f)
                    throw EAssertionFailed(dataSet->Name() + ".\"" + field + "\" field is not found");
                Fields.push_back(f);
                WorkText += '~';
                Positions.push_back(static_cast<int>(WorkText.size()));
            }
            if (ch == Marker) {
                state = TState::Component;
                component.clear();
            } else {
                WorkText += ch;
                state = TState::Plain;
            }
            break;
        }
    }
    // A text without a marker gets an empty work text, which GetValue turns into an empty value,
    // so the writers leave such cells untouched.
    if (!markerSeen)
        WorkText.clear();
    else if (!WorkText.empty())
        WorkText.pop_back();
}

namespace {

std::string AsText(const Variant &v) {
    if (v.IsEmptyOrNull())
        return "";
    if (v.IsDate())
        return DateTimeToStr(v.AsDateTime());
    return v.AsString();
}

} // namespace

Variant TMyCellsParserItem::GetValue() const {
    Variant result;
    if (Trim(WorkText).empty())
        return result;
    bool assigned = false;
    size_t prev = 0;
    for (size_t k = 0; k < Fields.size(); ++k) {
        // Positions are 1-based, so at is the index of the "~", and chunk is the literal text
        // between the previous placeholder and this one.
        size_t at = static_cast<size_t>(Positions[k] - 1);
        std::string chunk = WorkText.substr(prev, at - prev);
        Variant value = Fields[k]->AsVariant();
        // A first reference with no text before it keeps the field's own variant. Any other piece
        // turns the result into concatenated text, with empty or null values taken as empty text.
        if (!assigned && chunk.empty())
            result = value;
        else
            result = Variant(AsText(result) + chunk + AsText(value));
        assigned = true;
        prev = at + 1;
    }
    if (prev < WorkText.size()) {
        result = Variant(AsText(result) + WorkText.substr(prev));
        assigned = true;
    }
    // A number or a date stays typed; everything else becomes text with the leading spaces back.
    if (!assigned || !(result.IsNumeric() || result.IsDate()))
        result = Variant(std::string(LeadingSpaces, ' ') + AsText(result));
    return result;
}

TMyCellsParserItem &TMyCellsParser::Add(hub::db::TComponent *owner, const std::string &text) {
    // The item reads the parser's marker when it is created, so Marker must be set before any item
    // is added.
    items_.push_back(std::make_unique<TMyCellsParserItem>(this));
    TMyCellsParserItem &item = *items_.back();
    item.Owner = owner;
    item.SetText(text);
    return item;
}

void TMyCellsParser::Fill(const xlsx::TRange &range, hub::db::TComponent *owner) {
    xlsx::TWorksheet &sheet = range.Worksheet();
    const xlsx::TCellRect &r = range.Rect();
    for (int i = 1; i <= r.Rows(); ++i)
        for (int j = 1; j <= r.Columns(); ++j) {
            // i and j are 1-based offsets into the range. Items are added row by row, left to
            // right, and each one remembers its sheet cell so that it can be cleared later.
            TMyCellsParserItem &item = Add(owner, sheet.Text(r.Row1 - 1 + i, r.Col1 - 1 + j));
            item.Row = r.Row1 - 1 + i;
            item.Column = r.Col1 - 1 + j;
        }
}

void SetCellsOfParser(xlsx::TWorksheet &sheet, const std::string &range, const TMyCellsParser &parser,
                      xlsx::TWorksheet *secondSheet) {
    xlsx::TCellRect r = sheet.Range(range).Rect();
    if (r.Columns() != parser.ColumnsCount())
        throw EAssertionFailed("TEXLBaseReportDM.SetCellsOfParser: CellsCount in ARange and ItemCount in "
                               "ACellsParser is not equally\r\nARange = " +
                               range + " Columns.Count = " + std::to_string(r.Columns()) + "\r\n" +
                               "ACellsParser.ColumnsCount = " + std::to_string(parser.ColumnsCount()));
    std::vector<Variant> values;
    // Every item is evaluated once, for the current records, and the same value goes into every
    // row of the range.
    for (int j = 0; j < parser.ColumnsCount(); ++j)
        values.push_back(parser.Items(j).GetValue());
    for (int row = r.Row1; row <= r.Row2; ++row)
        for (int j = 0; j < r.Columns(); ++j) {
            if (values[j].IsEmpty())
                continue;
            sheet.SetValue(row, r.Col1 + j, values[j]);
            if (secondSheet)
                secondSheet->SetValue(row, r.Col1 + j, values[j]);
        }
}

std::string FillBlockFromDataSet(xlsx::TWorksheet &sheet, const std::string &range, TDataSet &dataSet,
                                 hub::db::TComponent *owner) {
    xlsx::TCellRect r = sheet.Range(range).Rect();
    // Only the first row of the range is compiled, and this happens before any row is inserted, so
    // the items' Row and Column values point at the template row.
    xlsx::TCellRect first{r.Row1, r.Col1, r.Row1, r.Col2};
    TMyCellsParser parser;
    parser.Fill(sheet.Range(first), owner);
    int written = 0;
    dataSet.First();
    while (!dataSet.Eof()) {
        int row = r.Row1 + written;
        // The first record overwrites the template row itself; each later record gets a new row at
        // r.Row1 + written.
        if (written > 0) {
            // Room below the previous row, formatted as the block's first row.
            sheet.InsertRows(row, 1);
            xlsx::TRowInfo src = *sheet.FindRow(r.Row1);
            xlsx::TRowInfo &dst = sheet.Row(row);
            dst.Height = src.Height;
            dst.Hidden = src.Hidden;
            dst.CustomFormat = src.CustomFormat;
            dst.Style = src.Style;
            sheet.CopyRange({r.Row1, r.Col1, r.Row1, r.Col2}, sheet, row, r.Col1);
        }
        SetCellsOfParser(sheet, xlsx::RangeName({row, r.Col1, row, r.Col2}), parser);
        ++written;
        dataSet.Next();
    }
    if (written == 0)
        // No record: the expressions are not left standing in the finished sheet.
        for (int j = 0; j < parser.Count(); ++j)
            if (!parser.Items(j).WorkText.empty())
                sheet.ClearContents(parser.Items(j).Row, parser.Items(j).Column);
    r.Row2 += written;
    return xlsx::RangeName(r);
}

hub::db::TDataSet *TComponentOwnerAdapter::FindDataSet(const std::string &name) {
    // Yields null when the name is missing or names a component that is not a dataset.
    return dynamic_cast<hub::db::TDataSet *>(owner_.FindComponent(name));
}

} // namespace hub
