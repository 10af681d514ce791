/*
 * Builds a report workbook by copying bands of a template sheet (titles, group headers and
 * footers, one master data band, summaries) once per record of the report's dataset. TBuild
 * compiles every band once into a plan: its rows, merges, rule copies and cells, where
 * "#DS.FIELD", "#name" and "#Sum(DS.FIELD)" become parts evaluated per write, and formulas are
 * re-rendered at the row offset. Footers and summaries read a snapshot of the last record of their
 * scope and accumulators reset when their group opens; their data ranges can be widened to every
 * data row written. The calls run SetTemplate or SetTemplateBook, then Build (LoadTemplate, copy
 * of book settings, drawing parts and names, OnBeforeBuild, TBuild::Run, print area,
 * OnAfterBuild), then SaveAs.
 */
#include "outside/xlsx/EXLReport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "outside/rtl/SysUtils.h"
#include "outside/xlsx/Formula.h"

namespace hub::xlsx {

using hub::db::TDataSet;
using hub::db::TField;
using hub::db::TFieldType;

// --- bands ----------------------------------------------------------------------------------------

void TEXLReportBand::SetRange(const std::string &text) {
    // The new rectangle is parsed into a local first, so a text that fails to parse throws and
    // leaves the band's old range untouched.
    TCellRect r;
    if (!ParseRange(Trim(text), r))
        throw Exception("band \"" + name_ + "\": \"" + text + "\" is not a cell range");
    rect_ = r;
    // Re-sorting keeps the owner's list ordered by top row, which the overlap check and the group
    // level order of the build both rely on.
    if (owner_)
        owner_->Sort();
}

// A band not yet added to a list has no owner and reports -1.
int TEXLReportBand::GetIndex() const {
    return owner_ ? owner_->IndexOf(this) : -1;
}

TEXLReportBand &TEXLReportBands::Items(int index) {
    if (index < 0 || index >= Count())
        throw EAssertionFailed(
            Format("TEXLReportBands.Items: index %d out of range (count %d)", index, Count()));
    return *items_[index];
}

// SetRange runs before owner_ is set, so it sorts nothing here; the list is sorted once after the
// push. The returned reference stays valid through the sort because only the unique_ptrs move.
// Duplicate names are not checked; Find returns the first band in row order.
TEXLReportBand &TEXLReportBands::Add(const std::string &name, const std::string &range,
                                     TEXLReportBandType type, int groupId, const std::string &fieldName,
                                     const std::string &footerBand) {
    auto band = std::make_unique<TEXLReportBand>();
    band->name_ = name;
    band->SetRange(range);
    band->BandType = type;
    band->GroupID = groupId;
    band->FieldName = fieldName;
    band->FooterBand = footerBand;
    band->owner_ = this;
    TEXLReportBand &ref = *band;
    items_.push_back(std::move(band));
    Sort();
    return ref;
}

void TEXLReportBands::Delete(int index) {
    // Called for its range check only: an out-of-range index throws EAssertionFailed before
    // anything is erased.
    Items(index);
    items_.erase(items_.begin() + index);
}

TEXLReportBand *TEXLReportBands::Find(const std::string &name) {
    for (auto &b : items_)
        if (AnsiSameText(b->Name(), name))
            return b.get();
    return nullptr;
}

int TEXLReportBands::IndexOf(const TEXLReportBand *band) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == band)
            return static_cast<int>(i);
    return -1;
}

void TEXLReportBands::Sort() {
    // A stable sort keeps bands with the same top row in the order they were added.
    std::stable_sort(items_.begin(), items_.end(),
                     [](const auto &a, const auto &b) { return a->Rect().Row1 < b->Rect().Row1; });
}

// Moves band edges along one axis after the template sheet inserted (Count > 0) or deleted (Count
// < 0) rows or columns at At. Insertion of 2 at column 5: a band over columns 4..6 becomes 4..8,
// since only edges at or after At move. Deletion of 2 at 5 gives delEnd 6: columns 4..8 become
// 4..6, and a band over just 5..6 collapses to 5..5. Edges are then clamped to the sheet.
void TEXLReportBands::ApplyShift(const TSheetShift &s) {
    for (auto &b : items_) {
        TCellRect r = b->Rect();
        // References into the local copy r, so the shifted edges are written back with SetRect
        // below.
        int &lo = s.Rows ? r.Row1 : r.Col1;
        int &hi = s.Rows ? r.Row2 : r.Col2;
        // A column shift limited to rows Row1..Row2 leaves bands that share no row with it where
        // they are.
        if (!s.Rows && s.Row1 && (r.Row2 < s.Row1 || r.Row1 > s.Row2))
            continue; // cells shifted in other rows
        if (s.Count > 0) {
            if (lo >= s.At)
                lo += s.Count;
            if (hi >= s.At)
                hi += s.Count;
        } else {
            int delEnd = s.At - s.Count - 1;
            int nlo = lo >= s.At && lo <= delEnd ? s.At : (lo > delEnd ? lo + s.Count : lo);
            int nhi = hi >= s.At && hi <= delEnd ? s.At - 1 : (hi > delEnd ? hi + s.Count : hi);
            // A band whose cells are all deleted keeps one row/column at the place they were.
            if (nhi < nlo)
                nhi = nlo;
            lo = std::max(1, nlo);
            hi = std::max(lo, nhi);
        }
        int limit = s.Rows ? kMaxRows : kMaxColumns;
        hi = std::min(hi, limit);
        lo = std::min(lo, hi);
        b->SetRect(r);
    }
    Sort();
}

// --- dictionary -----------------------------------------------------------------------------------

TEXLDictionaryItem &TEXLDictionary::Add(const std::string &name, const std::string &value) {
    // An existing name only gets its new value; the item keeps its address, so version_ is not
    // bumped and cached pointers in compiled parts stay good.
    if (TEXLDictionaryItem *item = FindField(name)) {
        item->Value = value;
        return *item;
    }
    items_.push_back(std::make_unique<TEXLDictionaryItem>(TEXLDictionaryItem{name, value}));
    // The version counts added and removed items; compiled dictionary parts look their item up
    // again whenever it changes.
    ++version_;
    // Keys are upper-cased, so lookups ignore case and a second Add of "total" after "Total"
    // updates the first item.
    index_.emplace(AnsiUpperCase(name), items_.back().get());
    return *items_.back();
}

TEXLDictionaryItem &TEXLDictionary::FieldByName(const std::string &name) {
    if (TEXLDictionaryItem *item = FindField(name))
        return *item;
    throw Exception("dictionary field \"" + name + "\" not found");
}

TEXLDictionaryItem *TEXLDictionary::FindField(const std::string &name) {
    auto it = index_.find(AnsiUpperCase(name));
    return it == index_.end() ? nullptr : it->second;
}

void TEXLDictionary::Delete(int index) {
    if (index < 0 || index >= Count())
        throw EAssertionFailed(Format("TEXLDictionary.Delete: index %d out of range", index));
    // The index entry goes before the item it points to is destroyed, and the version bump makes
    // every cached item pointer stale.
    index_.erase(AnsiUpperCase(items_[index]->FieldName));
    items_.erase(items_.begin() + index);
    ++version_;
}

// A name that is not present is ignored; only the first case-insensitive match is removed.
void TEXLDictionary::Remove(const std::string &name) {
    for (size_t i = 0; i < items_.size(); ++i)
        if (AnsiSameText(items_[i]->FieldName, name)) {
            Delete(static_cast<int>(i));
            return;
        }
}

// --- the component --------------------------------------------------------------------------------

TEXLReport::TEXLReport() = default;
TEXLReport::~TEXLReport() = default;

// A new path drops the loaded book, the sheet name and the resolved sheet, so the next
// LoadTemplate opens the file again on its first sheet.
void TEXLReport::SetTemplate(const std::string &path) {
    template_ = path;
    templSheet_.clear();
    templateBook_.reset();
    templateSheet_ = nullptr;
}

void TEXLReport::SetTemplSheet(const std::string &name) {
    templSheet_ = name;
    // The loaded book is kept only when it was read from the current path, so a sheet change does
    // not reopen the file.
    if (!templateBook_ || template_ != templateBook_->SourceName())
        templateBook_.reset();
    templateSheet_ = nullptr;
}

void TEXLReport::SetTemplateBook(std::unique_ptr<TWorkbook> book) {
    // Taking the path from the book's SourceName keeps it matching template_, so a later
    // SetTemplSheet keeps this book instead of opening the file.
    template_ = book->SourceName();
    templSheet_.clear();
    templateBook_ = std::move(book);
    templateSheet_ = nullptr;
}

std::string TEXLReport::Where() const {
    return "template \"" + template_ + "\": sheet \"" + templSheet_ + "\"";
}

// Lazy: does nothing once a sheet is resolved. The book is opened on first use, an empty sheet
// name means the book's first sheet, and a name that is not found throws with the template and
// sheet in the text.
void TEXLReport::LoadTemplate() {
    if (templateSheet_)
        return;
    if (template_.empty())
        throw Exception(Name + ": no template is set");
    if (!templateBook_)
        templateBook_ = TWorkbook::Open(template_);
    if (templSheet_.empty())
        templSheet_ = templateBook_->Sheet(0).Name();
    templateSheet_ = templateBook_->FindSheet(templSheet_);
    if (!templateSheet_)
        throw Exception(Where() + " not found");
    // Band ranges follow inserted and deleted columns. Rows are the modules' business: a module that
    // deletes template rows sets the band ranges to the rows' final places itself.
    templateSheet_->AddShiftListener([this](const TSheetShift &s) {
        if (!s.Rows)
            bands_.ApplyShift(s);
    });
}

TWorksheet &TEXLReport::TemplateSheet() {
    LoadTemplate();
    return *templateSheet_;
}

// The state of one build.
struct TEXLReport::TBuild {
    // Text parts are literal text, Dict parts a dictionary name, Field parts a dataset field, Agg
    // parts a running total over a field.
    enum class TPartKind { Text, Dict, Field, Agg };
    enum class TAggKind { Sum, Count, Avg, Min, Max };
    struct TPart {
        TPartKind Kind = TPartKind::Text;
        std::string Text; // literal text, or the dictionary name
        TField *Field = nullptr;
        int Slot = -1; // snapshot slot (footer and summary fields) or accumulator slot
        TAggKind Agg = TAggKind::Sum;
        // The dictionary item of a dictionary part, found once per change of the dictionary.
        mutable TEXLDictionaryItem *DictItem = nullptr;
        // All bits set so the first DictItem call differs from any version reached in practice and
        // does the lookup.
        mutable uint64_t DictVersion = ~uint64_t{0};
    };
    enum class TCellKindPlan { Constant, Formula, Expr };
    // Constant cells are copied as they stand, Formula cells are rendered at the output offset,
    // Expr cells are evaluated from Parts.
    struct TPlanCell {
        int Col = 0;
        uint32_t Style = 0;
        TCellKindPlan Kind = TCellKindPlan::Constant;
        TCell Const{};
        std::string ConstText; // the constant's text for events
        std::shared_ptr<TFormulaTemplate> Formula;
        std::vector<TPart> Parts;
        // A single-part expression keeps its value's type (number, date, boolean) instead of being
        // joined into text.
        bool Typed = false;
        // Styles to switch to when a date lands in a cell whose style has no date format: one for
        // whole days, one for dates with a time.
        uint32_t DateStyle = 0, DateTimeStyle = 0;
    };
    struct TPlanRow {
        int TemplRow = 0;
        TRowInfo Props;
        std::vector<TPlanCell> Cells;
    };
    struct TRuleCopy {
        bool Validation;
        int Index;
        TCellRect Rect; // template coordinates, cut to the band
    };
    struct TBandPlan {
        TEXLReportBand *Band = nullptr;
        std::vector<TPlanRow> Rows;
        std::vector<TCellRect> Merges;
        std::vector<TRuleCopy> Rules;
        int Level = -1;            // group level of a header or footer
        bool FromSnapshot = false; // footers and the summary read the last record of their scope
        bool HasEvents = false;
    };
    struct TAcc {
        double Sum = 0, Min = 0, Max = 0;
        int64_t Count = 0;
    };
    struct TSeg {
        // Sheet is an index into Sheets; Row1..Row2 a run of written data rows on that sheet.
        int Sheet, Row1, Row2;
    };

    TEXLReport &R;
    TWorksheet &Tmpl;
    TWorkbook &Out;
    TDataSet *Ds;
    std::vector<TWorksheet *> Sheets;
    TWorksheet *Sheet = nullptr;
    int OutRow = 1;
    int SummaryRow = 0;

    std::vector<TBandPlan> Titles, Summaries, Headers, Footers; // Headers/Footers by level
    std::vector<bool> HasFooter;
    TBandPlan Data;
    bool HasData = false;
    std::vector<TField *> GroupFields;
    std::vector<Variant> GroupValues;

    std::vector<TField *> SnapFields;
    std::vector<Variant> Snapshot;
    std::vector<std::pair<TField *, TAggKind>> AccDefs;
    std::vector<int> AccLevel; // level of each accumulator, -1 for the summary
    std::vector<TAcc> Accs;
    // Data row runs of the current group at each level; the last entry collects runs for the whole
    // report and is never cleared by a group change.
    std::vector<std::vector<TSeg>> Scopes; // per level, plus the summary last
    std::vector<TRangedRule> Rules[2];     // copies of conditional formats [0] and validations [1]

    TBuild(TEXLReport &r, TWorksheet &tmpl, TWorkbook &out) : R(r), Tmpl(tmpl), Out(out), Ds(r.DataSet()) {}
    int ProgressCount = 0;

    std::string CellWhere(int row, int col) const { return R.Where() + ", cell " + CellName(row, col); }

    // Only the report's own dataset, matched by name ignoring case, is walked record by record and
    // sets walked; any other name is asked of the owner, and null means unknown.
    TDataSet *ResolveDataSet(const std::string &name, bool &walked) {
        walked = false;
        if (Ds && AnsiSameText(Ds->Name(), name)) {
            walked = true;
            return Ds;
        }
        if (R.Owner())
            return R.Owner()->FindDataSet(name);
        return nullptr;
    }

    // One snapshot slot per distinct field, found by linear search, so two footer cells showing
    // the same field share a slot.
    int SnapSlot(TField *f) {
        for (size_t i = 0; i < SnapFields.size(); ++i)
            if (SnapFields[i] == f)
                return static_cast<int>(i);
        SnapFields.push_back(f);
        return static_cast<int>(SnapFields.size() - 1);
    }

    static bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
    static bool IsIdent(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

    // Compiles a template text into parts; false when it holds no reference (a constant). A reference
    // to a dataset the owner holds but the report does not walk stays text, for the block fills
    // that modules run after the build.
    bool Compile(const std::string &text, TBandPlan &plan, int row, int col, std::vector<TPart> &parts) {
        // Example: "Total: #Sum(Orders.Amount) ##1" with Orders as the report's dataset gives the
        // parts Text "Total: ", Agg over Amount and Text " #1", and returns true. A text with no
        // reference still leaves its literal pieces in parts, with "##" turned into "#", and
        // returns false.
        bool any = false;
        std::string lit;
        size_t i = 0;
        auto flush = [&] {
            if (!lit.empty()) {
                TPart p;
                p.Text = lit;
                parts.push_back(p);
                lit.clear();
            }
        };
        while (i < text.size()) {
            char c = text[i];
            if (c != '#') {
                lit += c;
                ++i;
                continue;
            }
            if (i + 1 < text.size() && text[i + 1] == '#') { // "##" is a literal "#"
                lit += '#';
                i += 2;
                continue;
            }
            // A '#' at the end or before a non-identifier character stays literal, so "#1" or
            // "50#" need no escaping.
            if (i + 1 >= text.size() || !IsIdentStart(text[i + 1])) {
                lit += c;
                ++i;
                continue;
            }
            size_t j = i + 1;
            while (j < text.size() && IsIdent(text[j]))
                ++j;
            std::string name = text.substr(i + 1, j - i - 1);
            static const std::pair<const char *, TAggKind> aggs[] = {{"Sum", TAggKind::Sum},
                                                                     {"Count", TAggKind::Count},
                                                                     {"Avg", TAggKind::Avg},
                                                                     {"Min", TAggKind::Min},
                                                                     {"Max", TAggKind::Max}};
            const std::pair<const char *, TAggKind> *agg = nullptr;
            for (const auto &a : aggs)
                if (SameText(name, a.first))
                    agg = &a;
            // An aggregate name without a following '(' is not an aggregate and falls through to
            // the field and dictionary cases. The argument ends at the first ')' after the name.
            if (agg && j < text.size() && text[j] == '(') {
                size_t close = text.find(')', j);
                if (close == std::string::npos)
                    throw Exception(CellWhere(row, col) + ": \"#" + name + "(\" has no closing parenthesis");
                std::string inner = Trim(text.substr(j + 1, close - j - 1));
                auto dot = inner.find('.');
                if (dot == std::string::npos)
                    throw Exception(CellWhere(row, col) + ": \"#" + name + "(" + inner +
                                    ")\" must name DATASET.FIELD");
                std::string dsName = Trim(inner.substr(0, dot)), fieldName = Trim(inner.substr(dot + 1));
                bool walked;
                TDataSet *ds = ResolveDataSet(dsName, walked);
                if (!ds)
                    throw Exception(CellWhere(row, col) + ": unknown dataset \"" + dsName + "\"");
                // Totals are gathered as records are walked, so only the walked dataset can be
                // totalled.
                if (!walked)
                    throw Exception(CellWhere(row, col) + ": #" + name +
                                    " can only total the report's dataset, not \"" + dsName + "\"");
                TField *f = ds->FindField(fieldName);
                if (!f)
                    throw Exception(CellWhere(row, col) + ": dataset \"" + dsName + "\" has no field \"" +
                                    fieldName + "\"");
                TBandPlan *p = &plan;
                if (p->Band->BandType != xlrbtGroupFooter && p->Band->BandType != xlrbtSummary)
                    throw Exception(CellWhere(row, col) + ": #" + name +
                                    " is allowed in group footers and the summary only");
                // Only Sum and Avg need a numeric field; Count, Min and Max accept any field, Min
                // and Max reading dates as day numbers.
                if ((agg->second == TAggKind::Sum || agg->second == TAggKind::Avg) &&
                    !(f->DataType() == TFieldType::ftInteger || f->DataType() == TFieldType::ftLargeint ||
                      f->DataType() == TFieldType::ftFloat))
                    throw Exception(CellWhere(row, col) + ": #" + name + " needs a numeric field, \"" +
                                    fieldName + "\" is not one");
                flush();
                TPart part;
                part.Kind = TPartKind::Agg;
                part.Field = f;
                part.Agg = agg->second;
                // Every aggregate occurrence gets its own accumulator, even a repeat of the same
                // field and kind in another cell.
                part.Slot = static_cast<int>(AccDefs.size());
                AccDefs.emplace_back(f, agg->second);
                // Summary totals are at level -1 so no group opening resets them.
                AccLevel.push_back(plan.Band->BandType == xlrbtSummary ? -1 : plan.Level);
                parts.push_back(part);
                any = true;
                i = close + 1;
                continue;
            }
            if (j + 1 < text.size() && text[j] == '.' && IsIdentStart(text[j + 1])) {
                size_t k = j + 1;
                while (k < text.size() && IsIdent(text[k]))
                    ++k;
                std::string fieldName = text.substr(j + 1, k - j - 1);
                bool walked;
                TDataSet *ds = ResolveDataSet(name, walked);
                if (!ds)
                    throw Exception(CellWhere(row, col) + ": unknown dataset \"" + name + "\"");
                // The reference is kept as literal text, '#' included, after checking that the
                // field exists, so a mistyped field still fails at compile time.
                if (!walked) {
                    if (!ds->FindField(fieldName))
                        throw Exception(CellWhere(row, col) + ": dataset \"" + name + "\" has no field \"" +
                                        fieldName + "\"");
                    lit += text.substr(i, k - i);
                    i = k;
                    continue;
                }
                TField *f = ds->FindField(fieldName);
                if (!f)
                    throw Exception(CellWhere(row, col) + ": dataset \"" + name + "\" has no field \"" +
                                    fieldName + "\"");
                flush();
                TPart part;
                part.Kind = TPartKind::Field;
                part.Field = f;
                // Footers and summaries read the field from the snapshot slot; elsewhere Slot
                // stays -1 and the current record is read.
                if (plan.FromSnapshot)
                    part.Slot = SnapSlot(f);
                parts.push_back(part);
                any = true;
                i = k;
                continue;
            }
            // A dictionary name must exist when the band is compiled; its value is looked up anew
            // at each write.
            if (!R.Dictionary().FindField(name))
                throw Exception(CellWhere(row, col) + ": unknown dictionary name \"" + name + "\"");
            flush();
            TPart part;
            part.Kind = TPartKind::Dict;
            part.Text = name;
            parts.push_back(part);
            any = true;
            i = j;
        }
        flush();
        return any;
    }

    TBandPlan Plan(TEXLReportBand &band, int level) {
        TBandPlan plan;
        plan.Band = &band;
        plan.Level = level;
        // Footers and the summary are written after the dataset has moved past their last record,
        // so they read values saved from it.
        plan.FromSnapshot = band.BandType == xlrbtGroupFooter || band.BandType == xlrbtSummary;
        // Handlers are checked once here; without them Write may take the fast path that skips
        // building variants.
        plan.HasEvents = R.OnSetCellValue || R.OnFormatCell;
        const TCellRect &br = band.Rect();
        for (int row = br.Row1; row <= br.Row2; ++row) {
            TPlanRow pr;
            pr.TemplRow = row;
            if (const TRowInfo *ri = Tmpl.FindRow(row)) {
                pr.Props.Height = ri->Height;
                pr.Props.Hidden = ri->Hidden;
                pr.Props.CustomFormat = ri->CustomFormat;
                pr.Props.Style = ri->Style;
                pr.Props.Outline = ri->Outline;
            }
            for (const TCell &c : Tmpl.RowCells(row)) {
                // Template cells outside the band's columns are left out of the copy.
                if (c.Col < br.Col1 || c.Col > br.Col2)
                    continue;
                TPlanCell pc;
                pc.Col = c.Col;
                pc.Style = c.Style;
                pc.Const = c;
                switch (c.Kind) {
                case TCellKind::String: {
                    std::string text(Tmpl.Workbook().Strings().Get(c.Id));
                    std::vector<TPart> parts;
                    if (Compile(text, plan, row, c.Col, parts)) {
                        pc.Kind = TCellKindPlan::Expr;
                        pc.Parts = std::move(parts);
                        // One part keeps the value's own type: "#Orders.Amount" alone writes a
                        // number, while "N: #Orders.Amount" writes text.
                        pc.Typed = pc.Parts.size() == 1;
                        pc.DateStyle = Out.Styles().IsDateFormat(c.Style)
                                           ? c.Style
                                           : Out.Styles().DateStyleFor(c.Style, false);
                        pc.DateTimeStyle = Out.Styles().IsDateFormat(c.Style)
                                               ? c.Style
                                               : Out.Styles().DateStyleFor(c.Style, true);
                    } else {
                        // Literal texts (with "##" unescaped) go in as they are.
                        std::string lit;
                        for (const auto &p : parts)
                            lit += p.Text;
                        pc.ConstText = lit;
                        // The constant text is re-interned in the output book's string table,
                        // since string ids of the template book do not carry over.
                        pc.Const.Id = Out.Strings().Intern(lit);
                    }
                    break;
                }
                case TCellKind::Formula:
                case TCellKind::Error: {
                    std::string f(Tmpl.Workbook().Formulas().Get(c.Id));
                    if (c.Kind == TCellKind::Formula) {
                        pc.Kind = TCellKindPlan::Formula;
                        pc.Formula = std::make_shared<TFormulaTemplate>(f);
                        pc.ConstText = "=" + f;
                    } else {
                        // An error cell keeps its text in the formula table, re-interned for the
                        // output book.
                        pc.Const.Id = Out.Formulas().Intern(f);
                        pc.ConstText = f;
                    }
                    break;
                }
                default:
                    break;
                }
                pr.Cells.push_back(std::move(pc));
            }
            plan.Rows.push_back(std::move(pr));
        }
        // Only merges wholly inside the band are copied; a merge that crosses the band edge is
        // dropped.
        for (const TCellRect &m : Tmpl.Merges())
            if (m.Row1 >= br.Row1 && m.Row2 <= br.Row2 && m.Col1 >= br.Col1 && m.Col2 <= br.Col2)
                plan.Merges.push_back(m);
        for (int v = 0; v < 2; ++v) {
            const auto &list = v ? Tmpl.DataValidations() : Tmpl.ConditionalFormats();
            for (size_t k = 0; k < list.size(); ++k)
                for (const TCellRect &r : list[k].Ranges) {
                    // Each range of a conditional format or validation is cut to the band; for a
                    // rule on A1:C20 and a band over rows 5..6 and columns A..Z, A5:C6 is kept.
                    // Empty cuts are skipped.
                    TCellRect cut{std::max(r.Row1, br.Row1), std::max(r.Col1, br.Col1),
                                  std::min(r.Row2, br.Row2), std::min(r.Col2, br.Col2)};
                    if (cut.Row1 <= cut.Row2 && cut.Col1 <= cut.Col2)
                        plan.Rules.push_back({v == 1, static_cast<int>(k), cut});
                }
        }
        return plan;
    }

    // Starts the next output sheet and writes the title bands at its top. Names take the first
    // sheet's name plus " (n)", trimmed so the whole fits in 31 characters: "Report" gives "Report
    // (2)".
    void NewSheet() {
        int n = static_cast<int>(Sheets.size()) + 1;
        // A sheet name has at most 31 characters.
        std::string suffix = " (" + std::to_string(n) + ")";
        std::string base = Sheets.front()->Name();
        size_t keep = base.size();
        // The loop also steps back over UTF-8 continuation bytes (10xxxxxx), so the cut never
        // splits a multi-byte character.
        while (keep > 0 &&
               (keep + suffix.size() > 31 || (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80))
            --keep;
        TWorksheet &s = Out.AddSheet(base.substr(0, keep) + suffix);
        s.CopyLayoutFrom(*Sheets.front());
        Sheets.push_back(&s);
        Sheet = &s;
        OutRow = 1;
        for (auto &t : Titles)
            Write(t);
    }

    // The scope of the summary is the last entry of Scopes.
    void AddDataRows(int r1, int r2) {
        // Each scope gets the run: it extends the last segment when that one is on the same sheet
        // and ends just above r1, so data rows 5, 6, 7 make one segment 5..7; a footer row between
        // them starts a new one.
        int sheet = static_cast<int>(Sheets.size()) - 1;
        for (auto &scope : Scopes) {
            if (!scope.empty() && scope.back().Sheet == sheet && scope.back().Row2 + 1 == r1)
                scope.back().Row2 = r2;
            else
                scope.push_back({sheet, r1, r2});
        }
    }

    Variant FieldValue(TField *f) const {
        // A null field gives an empty variant, which StoreValue writes as an empty cell.
        if (f->IsNull())
            return Variant();
        switch (f->DataType()) {
        case TFieldType::ftInteger:
        case TFieldType::ftLargeint:
            return Variant(f->AsLargeInt());
        case TFieldType::ftFloat:
            return Variant(f->AsFloat());
        case TFieldType::ftDateTime:
            return Variant::Date(f->AsDateTime());
        case TFieldType::ftBoolean:
            return Variant(f->AsBoolean());
        default:
            return Variant(f->AsString());
        }
    }

    Variant AggValue(const TPart &p) const {
        // Sum and Count of an empty scope give 0; Avg, Min and Max give empty, as no value was
        // seen. Min and Max over date fields come back as dates.
        const TAcc &a = Accs[p.Slot];
        bool date = p.Field->DataType() == TFieldType::ftDateTime;
        switch (p.Agg) {
        case TAggKind::Sum:
            return Variant(a.Sum);
        case TAggKind::Count:
            return Variant(a.Count);
        case TAggKind::Avg:
            return a.Count ? Variant(a.Sum / static_cast<double>(a.Count)) : Variant();
        case TAggKind::Min:
            return a.Count ? (date ? Variant::Date(a.Min) : Variant(a.Min)) : Variant();
        case TAggKind::Max:
            return a.Count ? (date ? Variant::Date(a.Max) : Variant(a.Max)) : Variant();
        }
        return Variant();
    }

    Variant PartValue(const TPart &p, bool snapshot) {
        switch (p.Kind) {
        case TPartKind::Text:
            return Variant(p.Text);
        case TPartKind::Dict: {
            // DictItem returns null when the name was removed after compiling; the value is then
            // an empty text, which OnDictionaryValue may still replace.
            TEXLDictionaryItem *item = DictItem(p);
            Variant v(item ? item->Value : std::string());
            if (R.OnDictionaryValue)
                R.OnDictionaryValue(R, p.Text, v);
            return v;
        }
        case TPartKind::Field:
            if (snapshot && p.Slot >= 0)
                return Snapshot[p.Slot];
            if (!Ds || Ds->Eof() || Ds->IsEmpty())
                return Variant();
            return FieldValue(p.Field);
        case TPartKind::Agg:
            return AggValue(p);
        }
        return Variant();
    }

    static std::string AsText(const Variant &v) {
        if (v.IsEmptyOrNull())
            return "";
        if (v.IsDate())
            return DateTimeToStr(v.AsDateTime());
        return v.AsString();
    }

    TEXLDictionaryItem *DictItem(const TPart &p) {
        TEXLDictionary &d = R.Dictionary();
        // The lookup is redone only when the dictionary's version moved, so walking many records
        // does not search the index per cell.
        if (p.DictVersion != d.Version()) {
            p.DictItem = d.FindField(p.Text);
            p.DictVersion = d.Version();
        }
        return p.DictItem;
    }

    // Appends a part's text as AsText(PartValue(p, snapshot)) gives it, without the variant for
    // the common parts of mixed texts.
    void AppendPartText(std::string &s, const TPart &p, bool snapshot) {
        // The cheap cases (literal text, dictionary values without a handler, strings and integers
        // of the current record) are appended directly; the rest break out to the general
        // AsText(PartValue(...)) at the end.
        switch (p.Kind) {
        case TPartKind::Text:
            s += p.Text;
            return;
        case TPartKind::Dict:
            if (!R.OnDictionaryValue) {
                if (TEXLDictionaryItem *item = DictItem(p))
                    s += item->Value;
                return;
            }
            break;
        case TPartKind::Field:
            if (snapshot && p.Slot >= 0)
                break;
            if (!Ds || Ds->Eof() || Ds->IsEmpty())
                return;
            if (p.Field->IsNull())
                return;
            switch (p.Field->DataType()) {
            case TFieldType::ftInteger:
            case TFieldType::ftLargeint: {
                // 24 bytes hold any 64-bit integer in decimal, sign included (at most 20
                // characters).
                char buf[24];
                auto r = std::to_chars(buf, buf + sizeof buf, p.Field->AsLargeInt());
                s.append(buf, r.ptr);
                return;
            }
            case TFieldType::ftFloat:
            case TFieldType::ftDateTime:
            case TFieldType::ftBoolean:
                break;
            default:
                s += p.Field->AsString();
                return;
            }
            break;
        case TPartKind::Agg:
            break;
        }
        s += AsText(PartValue(p, snapshot));
    }

    Variant Evaluate(const TPlanCell &pc, bool snapshot) {
        if (pc.Typed)
            return PartValue(pc.Parts[0], snapshot);
        std::string s;
        for (const auto &p : pc.Parts)
            AppendPartText(s, p, snapshot);
        return Variant(std::move(s));
    }

    // Puts a value into a prepared cell the way a spreadsheet stores it.
    void StoreValue(TCell &cell, const Variant &v, const TPlanCell &pc) {
        // Empty and null clear the cell's value but keep its style, so a band's formatting shows
        // on rows with missing data.
        if (v.IsEmptyOrNull()) {
            cell.Kind = TCellKind::Empty;
        } else if (v.IsDate()) {
            double d = v.AsDateTime();
            cell.Kind = TCellKind::Number;
            cell.Num = d;
            // A date in a non-date style switches to the prepared style: 45000.0 takes DateStyle,
            // 45000.5 takes DateTimeStyle.
            if (!Out.Styles().IsDateFormat(cell.Style))
                cell.Style = d == std::floor(d) ? pc.DateStyle : pc.DateTimeStyle;
        } else if (v.IsBoolean()) {
            cell.Kind = TCellKind::Boolean;
            cell.Num = v.AsBoolean() ? 1 : 0;
        } else if (v.IsNumeric()) {
            cell.Kind = TCellKind::Number;
            cell.Num = v.AsFloat();
            // Infinities and NaN cannot be stored as numbers, so the cell becomes the error value
            // #NUM!.
            if (!std::isfinite(cell.Num)) {
                cell.Kind = TCellKind::Error;
                cell.Id = Out.Formulas().Intern("#NUM!");
            }
        } else {
            const std::string &s = v.RawString();
            // A text starting with '=' and longer than one character becomes a formula without the
            // '='; a lone "=" stays text.
            if (s.size() > 1 && s[0] == '=') {
                cell.Kind = TCellKind::Formula;
                cell.Id = Out.Formulas().Intern(s.substr(1));
            } else {
                cell.Kind = TCellKind::String;
                cell.Id = Out.Strings().Intern(v.IsString() ? s : v.AsString());
            }
        }
    }

    // Returns the replacement for a data range reference in a footer or summary: the token's
    // columns over each data segment of the current scope, joined by commas, with a quoted sheet
    // prefix for segments on earlier sheets. An empty scope gives "0", so SUM(...) yields 0.
    std::string WidenedRefs(const TRefToken &t) {
        const auto &scope = Scopes[ScopeIndex];
        if (scope.empty())
            return "0";
        std::string s;
        int cur = static_cast<int>(Sheets.size()) - 1;
        for (const auto &seg : scope) {
            if (!s.empty())
                s += ',';
            if (seg.Sheet != cur)
                s += "'" + StringReplaceAll(Sheets[seg.Sheet]->Name(), "'", "''") + "'!";
            TRefToken w = t;
            w.Sheet.clear();
            w.A.Row = seg.Row1;
            w.B.Row = seg.Row2;
            s += RefTokenText(w);
        }
        // Past 8000 characters the list is replaced by one range from the first to the last data
        // row; when the scope spans sheets it runs to the last row of the first segment's sheet.
        if (s.size() > 8000 && scope.size() > 1) {
            // Too many pieces for one formula: the span from the first to the last data row.
            const auto &a = scope.front();
            const auto &b = scope.back();
            TRefToken w = t;
            w.Sheet.clear();
            w.A.Row = a.Row1;
            w.B.Row = a.Sheet == b.Sheet ? b.Row2 : kMaxRows;
            s = (a.Sheet != cur ? "'" + StringReplaceAll(Sheets[a.Sheet]->Name(), "'", "''") + "'!"
                                : std::string()) +
                RefTokenText(w);
        }
        return s;
    }
    // Set by Write before formulas are rendered; WidenedRefs reads the scope at this index.
    int ScopeIndex = 0;

    void Write(TBandPlan &plan) {
        int height = static_cast<int>(plan.Rows.size());
        // A band that does not fit under MaxRowsPerSheet moves to a new sheet. A band higher than
        // a sheet, or one already at row 1, can never fit, so it throws instead of starting sheets
        // forever.
        if (OutRow + height - 1 > R.MaxRowsPerSheet) {
            if (height > R.MaxRowsPerSheet || (OutRow == 1))
                throw Exception(Format("%s: band \"%s\" is higher than a sheet", R.Where().c_str(),
                                       plan.Band->Name().c_str()));
            NewSheet();
            // Titles are rewritten on the new sheet, so the band may still not fit under them.
            if (OutRow + height - 1 > R.MaxRowsPerSheet)
                throw Exception(Format("%s: the title band leaves no room on a sheet", R.Where().c_str()));
        }
        const TCellRect &br = plan.Band->Rect();
        // Template rows map to output rows by this offset: a band over template rows 10..11
        // written at OutRow 25 gives offset 15, output rows 25..26, and formulas rendered 15 rows
        // down.
        int offset = OutRow - br.Row1;
        bool snapshot = plan.FromSnapshot;
        std::function<bool(TRefToken &)> widen;
        // Widening needs a data band to widen to, and applies only to footers and the summary.
        bool canWiden = plan.FromSnapshot && HasData;
        if (canWiden) {
            ScopeIndex =
                plan.Band->BandType == xlrbtSummary ? static_cast<int>(Scopes.size()) - 1 : plan.Level;
            const TCellRect dr = Data.Band->Rect();
            int titleBottom = 0;
            for (auto &t : Titles)
                titleBottom = std::max(titleBottom, t.Band->Rect().Row2);
            widen = [&, dr, titleBottom](TRefToken &t) {
                if (!t.IsRange || !t.A.HasRow || (!t.Sheet.empty()))
                    return false;
                // A same-sheet range is widened only when it covers the data band's rows and lies
                // below the titles and above this band: with titles ending at row 3, data at row 5
                // and a summary at row 7, SUM(F5:F5) qualifies.
                if (!(t.A.Row <= dr.Row1 && t.B.Row >= dr.Row2 && t.A.Row > titleBottom && t.B.Row < br.Row1))
                    return false;
                t.Replacement = WidenedRefs(t);
                return true;
            };
        }
        std::vector<TCell> cells;
        for (auto &pr : plan.Rows) {
            int row = pr.TemplRow + offset;
            cells.clear();
            cells.reserve(pr.Cells.size());
            for (auto &pc : pr.Cells) {
                TCell cell = pc.Const;
                if (pc.Kind == TCellKindPlan::Expr) {
                    // The fast path skips variants for a lone field read from the current record,
                    // when no handler must see the value.
                    if (!plan.HasEvents && pc.Typed && pc.Parts[0].Kind == TPartKind::Field &&
                        !(snapshot && pc.Parts[0].Slot >= 0) && Ds && !Ds->Eof()) {
                        // The fast path of the data band: a field straight into its cell.
                        TField *f = pc.Parts[0].Field;
                        if (f->IsNull()) {
                            cell.Kind = TCellKind::Empty;
                        } else {
                            switch (f->DataType()) {
                            case TFieldType::ftInteger:
                            case TFieldType::ftLargeint:
                                cell.Kind = TCellKind::Number;
                                cell.Num = static_cast<double>(f->AsLargeInt());
                                break;
                            case TFieldType::ftFloat:
                                // Floats and dates still go through StoreValue for its #NUM! and
                                // date style handling.
                                StoreValue(cell, Variant(f->AsFloat()), pc);
                                break;
                            case TFieldType::ftDateTime:
                                StoreValue(cell, Variant::Date(f->AsDateTime()), pc);
                                break;
                            case TFieldType::ftBoolean:
                                cell.Kind = TCellKind::Boolean;
                                cell.Num = f->AsBoolean() ? 1 : 0;
                                break;
                            default:
                                cell.Kind = TCellKind::String;
                                cell.Id = Out.Strings().Intern(f->AsString());
                            }
                        }
                        cells.push_back(cell);
                        continue;
                    }
                    Variant v = Evaluate(pc, snapshot);
                    // The handler may change v before it is stored, and the format event sees the
                    // changed value.
                    if (plan.HasEvents && R.OnSetCellValue)
                        R.OnSetCellValue(R, v, *Sheet, *plan.Band, pc.Col, row, pr.TemplRow);
                    StoreValue(cell, v, pc);
                    cells.push_back(cell);
                    if (plan.HasEvents && R.OnFormatCell)
                        PendingFormat.push_back({pc.Col, row, pr.TemplRow, v});
                    continue;
                }
                if (pc.Kind == TCellKindPlan::Formula) {
                    std::string f = pc.Formula->Render(offset, canWiden ? &widen : nullptr);
                    cell.Kind = TCellKind::Formula;
                    cell.Id = Out.Formulas().Intern(f);
                    if (plan.HasEvents) {
                        // The handler sees the rendered formula with '='; StoreValue then stores
                        // whatever it returns, so a text without '=' replaces the formula.
                        Variant v("=" + f);
                        if (R.OnSetCellValue) {
                            R.OnSetCellValue(R, v, *Sheet, *plan.Band, pc.Col, row, pr.TemplRow);
                            StoreValue(cell, v, pc);
                        }
                        if (R.OnFormatCell)
                            PendingFormat.push_back({pc.Col, row, pr.TemplRow, v});
                    }
                    cells.push_back(cell);
                    continue;
                }
                // Constant cells reach the handlers too, as number, boolean or their template
                // text; empty cells do not.
                if (plan.HasEvents && cell.Kind != TCellKind::Empty) {
                    Variant v = cell.Kind == TCellKind::Number    ? Variant(cell.Num)
                                : cell.Kind == TCellKind::Boolean ? Variant(cell.Num != 0)
                                                                  : Variant(pc.ConstText);
                    if (R.OnSetCellValue) {
                        R.OnSetCellValue(R, v, *Sheet, *plan.Band, pc.Col, row, pr.TemplRow);
                        StoreValue(cell, v, pc);
                    }
                    if (R.OnFormatCell)
                        PendingFormat.push_back({pc.Col, row, pr.TemplRow, v});
                }
                cells.push_back(cell);
            }
            // The row's cells are written in one call, then the template row's height, visibility,
            // style and outline are applied.
            Sheet->SetRowCells(row, cells.data(), static_cast<int>(cells.size()));
            TRowInfo &ri = Sheet->Row(row);
            ri.Height = pr.Props.Height;
            ri.Hidden = pr.Props.Hidden;
            ri.CustomFormat = pr.Props.CustomFormat;
            ri.Style = pr.Props.Style;
            ri.Outline = pr.Props.Outline;
            // Format events come after the row is in place, so handlers may format its cells.
            for (auto &pf : PendingFormat)
                R.OnFormatCell(R, pf.Value, *Sheet, *plan.Band, pf.Col, pf.Row, pf.TemplRow);
            PendingFormat.clear();
        }
        // Merges move by the row offset only; their columns are the template's.
        for (const TCellRect &m : plan.Merges)
            Sheet->AddMergeUnchecked({m.Row1 + offset, m.Col1, m.Row2 + offset, m.Col2});
        for (const TRuleCopy &rc : plan.Rules) {
            auto &out = Sheet->ConditionalFormats();
            auto &outV = Sheet->DataValidations();
            auto &target = rc.Validation ? outV : out;
            int key = rc.Index;
            // One output rule per template rule; copies next to each other join into one range.
            auto &mapping = RuleMap[rc.Validation ? 1 : 0];
            auto it = mapping.find({Sheet, key});
            if (it == mapping.end()) {
                TRangedRule rule;
                rule.Node = (rc.Validation ? Tmpl.DataValidations() : Tmpl.ConditionalFormats())[key].Node;
                target.push_back(rule);
                it = mapping.emplace(std::make_pair(Sheet, key), target.size() - 1).first;
            }
            auto &ranges = target[it->second].Ranges;
            TCellRect r{rc.Rect.Row1 + offset, rc.Rect.Col1, rc.Rect.Row2 + offset, rc.Rect.Col2};
            if (!ranges.empty() && ranges.back().Col1 == r.Col1 && ranges.back().Col2 == r.Col2 &&
                ranges.back().Row2 + 1 == r.Row1)
                ranges.back().Row2 = r.Row2;
            else
                ranges.push_back(r);
        }
        // Only data band rows feed the scopes that widened ranges and resets use.
        if (plan.Band->BandType == xlrbtMasterData)
            AddDataRows(OutRow, OutRow + height - 1);
        // Keeps the output row of the first summary written, for OnAfterBuild.
        if (plan.Band->BandType == xlrbtSummary && !SummaryRow)
            SummaryRow = OutRow;
        OutRow += height;
    }

    struct TPendingFormat {
        int Col, Row, TemplRow;
        Variant Value;
    };
    std::vector<TPendingFormat> PendingFormat;
    std::map<std::pair<TWorksheet *, int>, size_t> RuleMap[2];

    // Run calls this after each record, before Next, so a footer written on a group change shows
    // the group's last record.
    void TakeSnapshot() {
        Snapshot.resize(SnapFields.size());
        for (size_t i = 0; i < SnapFields.size(); ++i)
            Snapshot[i] = FieldValue(SnapFields[i]);
    }

    // Null values are skipped by every kind, Count included, so Count counts non-null values. The
    // first value seen sets Min and Max.
    void Accumulate() {
        for (size_t i = 0; i < AccDefs.size(); ++i) {
            TField *f = AccDefs[i].first;
            if (f->IsNull())
                continue;
            TAcc &a = Accs[i];
            if (AccDefs[i].second == TAggKind::Count) {
                ++a.Count;
                continue;
            }
            double v = f->DataType() == TFieldType::ftDateTime ? f->AsDateTime() : f->AsFloat();
            if (!a.Count)
                a.Min = a.Max = v;
            a.Min = std::min(a.Min, v);
            a.Max = std::max(a.Max, v);
            a.Sum += v;
            ++a.Count;
        }
    }

    // Opens groups from level from down to the innermost: records the new group value, resets
    // accumulators of that level and deeper (summary ones, at -1, stay) and empties their scopes
    // before writing the header.
    void OpenGroups(int from) {
        for (int level = from; level < static_cast<int>(Headers.size()); ++level) {
            GroupValues[level] = FieldValue(GroupFields[level]);
            for (size_t i = 0; i < Accs.size(); ++i)
                if (AccLevel[i] >= level)
                    Accs[i] = TAcc{};
            // Stops before the last entry, which is the summary's scope.
            for (size_t l = level; l < Scopes.size() - 1; ++l)
                Scopes[l].clear();
            Write(Headers[level]);
        }
    }

    void CloseGroups(int downTo) {
        // Innermost first, so an inner footer comes before the outer one it belongs to; levels
        // without a footer write nothing.
        for (int level = static_cast<int>(Headers.size()) - 1; level >= downTo; --level)
            if (HasFooter[level])
                Write(Footers[level]);
    }

    // Checks and plans all bands, then walks the records: Data band, totals, snapshot, progress,
    // Next, and on a change at some level the footers from the innermost to that level followed by
    // headers from that level inward. Titles come first and summaries last.
    void Run() {
        // Bands by kind; group headers nest in template order.
        std::vector<TEXLReportBand *> headers;
        TEXLReportBand *data = nullptr;
        for (int i = 0; i < R.Bands().Count(); ++i) {
            TEXLReportBand &b = R.Bands().Items(i);
            const TCellRect &r = b.Rect();
            // Whole-row ranges such as "3:5" pass; whole-column ranges are refused.
            if (!r.Valid() || r.WholeColumns())
                throw Exception(Format("%s: band \"%s\" (%s) lies outside the sheet", R.Where().c_str(),
                                       b.Name().c_str(), b.Range().c_str()));
            for (int j = 0; j < i; ++j) {
                const TEXLReportBand &o = R.Bands().Items(j);
                // Only rows are compared, so two bands side by side in different columns of the
                // same row also count as overlapping.
                if (!(o.Rect().Row2 < r.Row1 || o.Rect().Row1 > r.Row2))
                    throw Exception(Format("%s: band \"%s\" (%s) overlaps band \"%s\" (%s)",
                                           R.Where().c_str(), b.Name().c_str(), b.Range().c_str(),
                                           o.Name().c_str(), o.Range().c_str()));
            }
            switch (b.BandType) {
            case xlrbtTitle:
                break;
            case xlrbtGroupHeader:
                headers.push_back(&b);
                break;
            case xlrbtMasterData:
                if (data)
                    throw Exception(Format("%s: bands \"%s\" and \"%s\" are both data bands",
                                           R.Where().c_str(), data->Name().c_str(), b.Name().c_str()));
                data = &b;
                break;
            case xlrbtGroupFooter:
            case xlrbtSummary:
                break;
            default:
                throw Exception(Format("%s: band \"%s\" has the unknown type %d", R.Where().c_str(),
                                       b.Name().c_str(), static_cast<int>(b.BandType)));
            }
        }
        // One scope per group level plus one more, last, for the summary.
        Scopes.assign(headers.size() + 1, {});
        for (size_t level = 0; level < headers.size(); ++level) {
            TEXLReportBand *h = headers[level];
            TField *f = nullptr;
            // Without a dataset the group field stays null; no record is walked then, so it is
            // never read.
            if (Ds) {
                f = Ds->FindField(h->FieldName);
                if (!f)
                    throw Exception(Format(
                        "%s: group band \"%s\" groups by \"%s\", which dataset \"%s\" does not have",
                        R.Where().c_str(), h->Name().c_str(), h->FieldName.c_str(), Ds->Name().c_str()));
            }
            GroupFields.push_back(f);
            Headers.push_back(Plan(*h, static_cast<int>(level)));
            TEXLReportBand *footer = nullptr;
            if (!h->FooterBand.empty()) {
                footer = R.Bands().Find(h->FooterBand);
                if (!footer || footer->BandType != xlrbtGroupFooter)
                    throw Exception(Format(
                        "%s: group band \"%s\" names footer \"%s\", which is no footer band of the sheet",
                        R.Where().c_str(), h->Name().c_str(), h->FooterBand.c_str()));
            }
            HasFooter.push_back(footer != nullptr);
            // Levels without a footer hold an empty plan so Footers stays indexed by level;
            // HasFooter keeps CloseGroups off it.
            Footers.push_back(footer ? Plan(*footer, static_cast<int>(level)) : TBandPlan{});
        }
        if (data) {
            Data = Plan(*data, -1);
            HasData = true;
        }
        for (int i = 0; i < R.Bands().Count(); ++i) {
            TEXLReportBand &b = R.Bands().Items(i);
            if (b.BandType == xlrbtTitle)
                Titles.push_back(Plan(b, -1));
            else if (b.BandType == xlrbtSummary)
                Summaries.push_back(Plan(b, -1));
        }
        // Sized only after every band is planned, since compiling adds accumulator definitions.
        Accs.assign(AccDefs.size(), TAcc{});
        GroupValues.assign(Headers.size(), Variant());

        // An inactive or empty dataset writes titles and summaries only; no group or data band
        // appears.
        bool records = Ds && Ds->Active() && !Ds->IsEmpty();
        if (records)
            Ds->First();
        for (auto &t : Titles)
            Write(t);
        if (records) {
            OpenGroups(0);
            while (!Ds->Eof()) {
                if (HasData)
                    Write(Data);
                Accumulate();
                TakeSnapshot();
                // Called every ProgressRows records (at least 1): with 100 it fires at 100, 200
                // and so on.
                if (R.OnProgress && ++ProgressCount % std::max(R.ProgressRows, 1) == 0)
                    R.OnProgress(R, ProgressCount);
                Ds->Next();
                // The check after Next ends the walk before the group values are read from a
                // record that does not exist.
                if (Ds->Eof())
                    break;
                int changed = -1;
                for (size_t level = 0; level < Headers.size(); ++level)
                    if (!(FieldValue(GroupFields[level]) == GroupValues[level])) {
                        changed = static_cast<int>(level);
                        break;
                    }
                if (changed >= 0) {
                    CloseGroups(changed);
                    OpenGroups(changed);
                }
            }
            CloseGroups(0);
        } else {
            // No record was walked, so footers and the summary read empty snapshot values.
            Snapshot.assign(SnapFields.size(), Variant());
        }
        for (auto &s : Summaries)
            Write(s);
    }
};

void TEXLReport::SetPrintTitleColumns(int col1, int col2) {
    // Does nothing before Build or for an invalid span. The print titles name of the first sheet
    // is searched; when absent a new one is added.
    if (!resultBook_ || !result_ || col1 < 1 || col2 < col1)
        return;
    const std::string sheetRef = "'" + StringReplaceAll(result_->Name(), "'", "''") + "'!";
    const std::string cols = sheetRef + "$" + ColumnLetters(col1) + ":$" + ColumnLetters(col2);
    for (auto &n : resultBook_->DefinedNames())
        if (n.Name == "_xlnm.Print_Titles" && n.LocalSheet == 0) {
            // Title rows stay; title columns come first, as spreadsheet programs write them.
            std::string rows;
            size_t start = 0;
            while (start <= n.Text.size()) {
                size_t comma = n.Text.find(',', start);
                std::string part = n.Text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                size_t bang = part.rfind('!');
                std::string area = bang == std::string::npos ? part : part.substr(bang + 1);
                // A piece whose area holds a digit is the title rows ("$1:$2"); the column piece
                // ("$A:$B") has none and is replaced. "'R'!$A:$A,'R'!$1:$2" with columns 2..3
                // becomes "'R'!$B:$C,'R'!$1:$2".
                if (!area.empty() && area.find_first_of("0123456789") != std::string::npos)
                    rows = part;
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
            n.Text = rows.empty() ? cols : cols + "," + rows;
            return;
        }
    TDefinedName n;
    n.Name = "_xlnm.Print_Titles";
    n.LocalSheet = 0;
    n.Text = cols;
    resultBook_->DefinedNames().push_back(n);
}

void TEXLReport::Build() {
    LoadTemplate();
    built_ = false;
    resultBook_ = std::make_unique<TWorkbook>();
    TWorkbook &out = *resultBook_;
    TWorkbook &tb = *templateBook_;
    // The output shares the template's styles, theme, VBA project and date system, so copied style
    // indexes and date serials mean the same.
    out.ShareStyles(tb);
    out.Theme() = tb.Theme();
    out.VbaProject() = tb.VbaProject();
    out.SetDate1904(tb.Date1904());
    TWorksheet &sheet = out.AddSheet(templateSheet_->Name());
    sheet.CopyLayoutFrom(*templateSheet_);
    result_ = &sheet;
    // The drawing of the template sheet with the parts it reaches.
    if (templateSheet_->DrawingIndex() >= 0) {
        out.Drawings().push_back(tb.Drawings()[templateSheet_->DrawingIndex()]);
        sheet.SetDrawingIndex(0);
        // Only the parts this drawing reaches (its images and charts, and what those refer to).
        std::vector<std::pair<std::string, std::string>> todo; // (folder, target)
        for (const auto &r : tb.Drawings()[templateSheet_->DrawingIndex()].Rels)
            if (!r.External)
                todo.emplace_back("xl/drawings", r.Target);
        // Worklist of (folder, target) pairs from the drawing's relationships; parts already
        // copied are skipped, so parts reached twice or in a cycle are taken once.
        while (!todo.empty()) {
            auto [dir, target] = todo.back();
            todo.pop_back();
            std::string path = ResolvePartPath(dir, target);
            auto it = tb.Parts().find(path);
            if (it == tb.Parts().end() || out.Parts().count(path))
                continue;
            out.Parts()[path] = it->second;
            std::string folder = path.substr(0, path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
            // The relationships of "xl/charts/chart1.xml" are in
            // "xl/charts/_rels/chart1.xml.rels"; their targets are resolved against "xl/charts".
            std::string rels =
                folder + "/_rels/" + path.substr(folder.size() + (folder.empty() ? 0 : 1)) + ".rels";
            auto r = tb.Parts().find(rels);
            if (r == tb.Parts().end())
                continue;
            out.Parts()[rels] = r->second;
            TXmlNode root = ParseXml(r->second.Data, tb.SourceName() + ": part \"" + rels + "\"");
            for (const auto &c : root.Children)
                if (c.AttrOr("TargetMode", "") != "External")
                    todo.emplace_back(folder, c.AttrOr("Target", ""));
        }
    }
    int templIndex = tb.SheetIndex(*templateSheet_);
    for (const auto &n : tb.DefinedNames()) {
        // Names local to other template sheets are dropped; names local to the template sheet
        // become local to output sheet 0.
        if (n.LocalSheet >= 0 && n.LocalSheet != templIndex)
            continue;
        if (n.LocalSheet < 0) {
            // A workbook name is kept only when it addresses nothing but this sheet.
            bool other = false;
            for (int i = 0; i < tb.SheetCount(); ++i)
                if (i != templIndex && n.Text.find(tb.Sheet(i).Name() + "!") != std::string::npos)
                    other = true;
            // A workbook name is kept only when it contains '!' and none of the other sheets'
            // names followed by '!'.
            if (other || n.Text.find('!') == std::string::npos)
                continue;
        }
        TDefinedName copy = n;
        copy.LocalSheet = n.LocalSheet >= 0 ? 0 : -1;
        out.DefinedNames().push_back(copy);
    }

    if (OnBeforeBuild)
        OnBeforeBuild(*this);

    // Whatever the handlers wrote into the empty sheet at template positions is dropped: the sheet
    // is made of band copies only.
    sheet.ClearCells();
    sheet.ConditionalFormats().clear();
    sheet.DataValidations().clear();

    TBuild b(*this, *templateSheet_, out);
    b.Sheets.push_back(&sheet);
    b.Sheet = &sheet;
    b.Run();
    int lastRow = b.OutRow - 1;
    // The print area follows the built rows.
    for (auto &n : out.DefinedNames())
        if (n.Name == "_xlnm.Print_Area" && n.LocalSheet == 0) {
            TCellRect dim = sheet.Dimension();
            // With one output sheet the area ends at the last written row; with more it runs to
            // the last sheet row. Columns come from the sheet's dimension, at least column A.
            n.Text = "'" + StringReplaceAll(sheet.Name(), "'", "''") + "'!$A$1:$" +
                     ColumnLetters(std::max(dim.Col2, 1)) + "$" +
                     std::to_string(std::max(b.Sheets.size() == 1 ? lastRow : kMaxRows, 1));
        }
    // Set only after a full run, so SaveAs refuses a book left by a build that threw.
    built_ = true;
    if (OnAfterBuild)
        OnAfterBuild(*this, lastRow, b.SummaryRow);
}

void TEXLReport::SaveAs(const std::string &fileName) {
    if (!resultBook_ || !built_)
        throw EAssertionFailed("TEXLReport.SaveAs: the report is not built");
    resultBook_->SaveAs(fileName, CompressionLevel);
}

void TEXLReport::Show(const std::string &fileName) {
    // Always rebuilds; an empty file name builds without saving.
    Build();
    if (!fileName.empty())
        SaveAs(fileName);
}

} // namespace hub::xlsx
