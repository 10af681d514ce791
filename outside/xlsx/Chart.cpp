// The workbook's one macro, DiagrammFormQuestion: a chart of the answer shares and counts of the
// questionnaire report, added as a native chart part of the sheet the references name.
#include <cmath>
#include <set>

#include "outside/rtl/SysUtils.h"
#include "outside/xlsx/Formula.h"
#include "outside/xlsx/Workbook.h"

namespace hub::xlsx {

namespace {

const char *kChartMacro = "DiagrammFormQuestion";
constexpr long long kEmuPerPoint = 12700;

// A checked chart data range: the sheet it is on, its rectangle and an absolute formula for the
// chart part.
struct TSeriesRef {
    TWorksheet *Sheet = nullptr;
    TCellRect Rect;
    std::string Formula; // 'Sheet'!$F$9:$F$20
};

// Reads "=Form!$F$9:$F$20" or "=Form!R9C6:R20C6".
TSeriesRef ParseSeriesRef(TWorkbook &book, const std::string &macro, int index, const Variant &arg) {
    // Prefix for every error raised here, naming the macro and the 1-based argument.
    std::string where = Format("macro \"%s\", argument %d", macro.c_str(), index);
    if (!arg.IsString())
        throw Exception(where + ": a range reference is expected");
    std::string text = Trim(arg.AsString());
    if (!text.empty() && text[0] == '=')
        text = text.substr(1);
    // The last '!' separates the sheet, so a quoted sheet name that itself holds '!' still splits
    // correctly.
    auto bang = text.rfind('!');
    if (bang == std::string::npos)
        throw Exception(where + ": \"" + arg.AsString() + "\" names no sheet");
    std::string sheetName = text.substr(0, bang), ref = text.substr(bang + 1);
    // Quotes are stripped and doubled quotes undone: "'O''Neil'" names sheet O'Neil.
    if (sheetName.size() >= 2 && sheetName.front() == '\'' && sheetName.back() == '\'')
        sheetName = StringReplaceAll(sheetName.substr(1, sheetName.size() - 2), "''", "'");
    TSeriesRef r;
    r.Sheet = book.FindSheet(sheetName);
    if (!r.Sheet)
        throw Exception(where + ": sheet \"" + sheetName + "\" does not exist");
    // The reference goes through R1C1ToA1 before ParseRange, which is why "R9C6:R20C6" works as
    // well as "$F$9:$F$20".
    std::string a1 = R1C1ToA1(ref, 1, 1);
    // Whole columns or rows are refused; Series caches one point per cell, which would be over a
    // million.
    if (!ParseRange(a1, r.Rect) || r.Rect.WholeColumns() || r.Rect.WholeRows())
        throw Exception(where + ": \"" + arg.AsString() + "\" is not a cell range");
    // Rebuilt absolute with the sheet's own name, quotes doubled: sheet O'Neil rows 9..20 of
    // column F gives 'O''Neil'!$F$9:$F$20.
    r.Formula = "'" + StringReplaceAll(r.Sheet->Name(), "'", "''") + "'!$" + ColumnLetters(r.Rect.Col1) +
                "$" + std::to_string(r.Rect.Row1) + ":$" + ColumnLetters(r.Rect.Col2) + "$" +
                std::to_string(r.Rect.Row2);
    return r;
}

TXmlNode El(const std::string &name, std::vector<std::pair<std::string, std::string>> attrs = {},
            std::string text = {}) {
    TXmlNode n;
    n.Name = name;
    n.Attrs = std::move(attrs);
    n.Text = std::move(text);
    return n;
}

TXmlNode Val(const std::string &name, const std::string &v) {
    return El(name, {{"val", v}});
}

// One bar series: index idx, title, fill, the range formula and a cache of the current values.
TXmlNode Series(int idx, const std::string &title, const TSeriesRef &ref) {
    TXmlNode ser = El("c:ser");
    ser.Children.push_back(Val("c:idx", std::to_string(idx)));
    ser.Children.push_back(Val("c:order", std::to_string(idx)));
    TXmlNode tx = El("c:tx");
    tx.Children.push_back(El("c:v", {}, title));
    ser.Children.push_back(tx);
    // An explicit fill: without one some programs draw the bars invisible.
    TXmlNode spPr = El("c:spPr");
    TXmlNode fill = El("a:solidFill");
    fill.Children.push_back(El("a:srgbClr", {{"val", idx == 0 ? "4472C4" : "ED7D31"}}));
    spPr.Children.push_back(fill);
    ser.Children.push_back(spPr);
    TXmlNode val = El("c:val");
    TXmlNode numRef = El("c:numRef");
    numRef.Children.push_back(El("c:f", {}, ref.Formula));
    // The values as they stand, for programs that draw before they calculate.
    TXmlNode cache = El("c:numCache");
    cache.Children.push_back(El("c:formatCode", {}, "General"));
    int points = ref.Rect.Rows() * ref.Rect.Columns();
    cache.Children.push_back(Val("c:ptCount", std::to_string(points)));
    // i counts every cell in row-major order, non-numeric ones too, so a text cell leaves a gap at
    // its index and later points keep their positions.
    int i = 0;
    for (int row = ref.Rect.Row1; row <= ref.Rect.Row2; ++row)
        for (int col = ref.Rect.Col1; col <= ref.Rect.Col2; ++col, ++i) {
            Variant v = ref.Sheet->Value(row, col);
            if (!v.IsNumeric())
                continue;
            TXmlNode pt = El("c:pt", {{"idx", std::to_string(i)}});
            TDecimalSeparatorScope scope('.');
            pt.Children.push_back(El("c:v", {}, FloatToStr(v.AsFloat())));
            cache.Children.push_back(pt);
        }
    numRef.Children.push_back(cache);
    val.Children.push_back(numRef);
    ser.Children.push_back(val);
    return ser;
}

// Builds the chart XML: a clustered column chart with the shares series "%" and the counts series
// "N", a category axis at the bottom, a value axis on the left and a legend on the right. The two
// axis ids tie the bar chart to its axes, each naming the other in crossAx.
std::string ChartPart(const TSeriesRef &shares, const TSeriesRef &counts) {
    TXmlNode space = El("c:chartSpace",
                        {{"xmlns:c", "http://schemas.openxmlformats.org/drawingml/2006/chart"},
                         {"xmlns:a", "http://schemas.openxmlformats.org/drawingml/2006/main"},
                         {"xmlns:r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"}});
    TXmlNode chart = El("c:chart");
    chart.Children.push_back(Val("c:autoTitleDeleted", "1"));
    TXmlNode plot = El("c:plotArea");
    plot.Children.push_back(El("c:layout"));
    TXmlNode bar = El("c:barChart");
    bar.Children.push_back(Val("c:barDir", "col"));
    bar.Children.push_back(Val("c:grouping", "clustered"));
    bar.Children.push_back(Val("c:varyColors", "0"));
    bar.Children.push_back(Series(0, "%", shares));
    bar.Children.push_back(Series(1, "N", counts));
    bar.Children.push_back(Val("c:axId", "50010001"));
    bar.Children.push_back(Val("c:axId", "50010002"));
    plot.Children.push_back(bar);
    TXmlNode cat = El("c:catAx");
    cat.Children.push_back(Val("c:axId", "50010001"));
    TXmlNode scaling = El("c:scaling");
    scaling.Children.push_back(Val("c:orientation", "minMax"));
    cat.Children.push_back(scaling);
    cat.Children.push_back(Val("c:delete", "0"));
    cat.Children.push_back(Val("c:axPos", "b"));
    cat.Children.push_back(Val("c:crossAx", "50010002"));
    plot.Children.push_back(cat);
    TXmlNode valAx = El("c:valAx");
    valAx.Children.push_back(Val("c:axId", "50010002"));
    // The same scaling node goes into both axes; it is copied by value when pushed.
    valAx.Children.push_back(scaling);
    valAx.Children.push_back(Val("c:delete", "0"));
    valAx.Children.push_back(Val("c:axPos", "l"));
    valAx.Children.push_back(Val("c:crossAx", "50010001"));
    plot.Children.push_back(valAx);
    chart.Children.push_back(plot);
    TXmlNode legend = El("c:legend");
    legend.Children.push_back(Val("c:legendPos", "r"));
    chart.Children.push_back(legend);
    chart.Children.push_back(Val("c:plotVisOnly", "1"));
    space.Children.push_back(chart);
    return std::string(kXmlDeclaration) + XmlNodeText(space);
}

// The anchor cell and offset of a vertical position in points.
void RowAt(const TWorksheet &sheet, double top, int &row0, long long &offsetEmu) {
    // Finds the last row whose top is at or above top. With rows starting at 0, 15, 30, 45 points
    // and top 30, the loop stops at row 3, giving anchor row 2 (0-based, as drawing markers count)
    // and offset 0.
    int row = 1;
    while (row < kMaxRows && sheet.RowTop(row + 1) <= top)
        ++row;
    row0 = row - 1;
    // Points become EMU at 12700 per point, rounded to the nearest whole EMU.
    offsetEmu = static_cast<long long>(std::llround((top - sheet.RowTop(row)) * kEmuPerPoint));
}

TXmlNode Marker(const char *name, int col, long long colOff, int row, long long rowOff) {
    TXmlNode m = El(name);
    m.Children.push_back(El("xdr:col", {}, std::to_string(col)));
    m.Children.push_back(El("xdr:colOff", {}, std::to_string(colOff)));
    m.Children.push_back(El("xdr:row", {}, std::to_string(row)));
    m.Children.push_back(El("xdr:rowOff", {}, std::to_string(rowOff)));
    return m;
}

} // namespace

Variant TWorkbook::Run(const std::string &macro, const std::vector<Variant> &args) {
    // A qualified name such as "Book!DiagrammFormQuestion" is cut after its last '!' and compared
    // ignoring case.
    std::string name = macro;
    auto bang = name.rfind('!');
    if (bang != std::string::npos)
        name = name.substr(bang + 1);
    if (!SameText(name, kChartMacro))
        throw Exception("macro \"" + macro + "\" does not exist");
    if (args.size() != 5)
        throw Exception(
            Format("macro \"%s\" takes 5 arguments (three ranges, a text, a top position), not %d",
                   macro.c_str(), static_cast<int>(args.size())));
    // The first range is parsed only so that a bad reference fails; its result is not kept.
    ParseSeriesRef(*this, macro, 1, args[0]);
    TSeriesRef shares = ParseSeriesRef(*this, macro, 2, args[1]);
    TSeriesRef counts = ParseSeriesRef(*this, macro, 3, args[2]);
    double top = 0;
    if (!args[4].IsEmptyOrNull()) {
        if (!args[4].IsNumeric())
            throw Exception("macro \"" + macro + "\", argument 5: the top position must be a number");
        // An empty fifth argument means the top of the sheet; negative positions are raised to 0.
        top = std::max(0.0, args[4].AsFloat());
    }
    // The chart goes on the sheet of the shares range (argument 2).
    TWorksheet &sheet = *shares.Sheet;

    // The chart part, numbered after those already present.
    int k = 1;
    // The first unused chart number: with chart1.xml and chart2.xml present, k is 3.
    while (parts_.count("xl/charts/chart" + std::to_string(k) + ".xml"))
        ++k;
    std::string chartPath = "xl/charts/chart" + std::to_string(k) + ".xml";
    parts_[chartPath] =
        TPart{"application/vnd.openxmlformats-officedocument.drawingml.chart+xml", ChartPart(shares, counts)};

    // A sheet without a drawing gets a new empty one, added to the book's list and linked by its
    // index.
    if (sheet.DrawingIndex() < 0) {
        TDrawing d;
        d.Root = El("xdr:wsDr",
                    {{"xmlns:xdr", "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"},
                     {"xmlns:a", "http://schemas.openxmlformats.org/drawingml/2006/main"}});
        drawings_.push_back(std::move(d));
        sheet.SetDrawingIndex(static_cast<int>(drawings_.size() - 1));
    }
    TDrawing &d = drawings_[sheet.DrawingIndex()];
    std::set<std::string> ids;
    for (const auto &r : d.Rels)
        ids.insert(r.Id);
    // The first free relationship id of this drawing: with rId1 and rId3 present, n is 2.
    int n = 1;
    while (ids.count("rId" + std::to_string(n)))
        ++n;
    std::string relId = "rId" + std::to_string(n);
    d.Rels.push_back({relId, "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart",
                      "../charts/chart" + std::to_string(k) + ".xml", false});

    // 15 x 7.5 cm from column A at the given top.
    const long long width = 5400000, height = 2700000;
    int row0, row1;
    long long off0, off1;
    RowAt(sheet, top, row0, off0);
    // The bottom edge is the top plus the height in points: 2700000 / 12700 is about 212.6 points.
    RowAt(sheet, top + static_cast<double>(height) / kEmuPerPoint, row1, off1);
    double colLeft = 0;
    int col1 = 0;
    long long colOff1 = 0;
    // Walks columns from A, adding widths in EMU, until the 15 cm width ends inside one. With
    // every column 8.43 wide (about 562081 EMU), columns A..I sum to about 5058729, so col1 is 9
    // (column J, 0-based) with offset 341270. If no column is reached, col1 and colOff1 stay 0.
    for (int c = 1; c <= kMaxColumns; ++c) {
        double w = sheet.ColumnWidth(c) * 7 * 9525; // about 7 pixels a character at the default font
        if (colLeft + w >= width) {
            col1 = c - 1;
            colOff1 = static_cast<long long>(width - colLeft);
            break;
        }
        colLeft += w;
    }
    TXmlNode anchor = El("xdr:twoCellAnchor", {{"editAs", "oneCell"}});
    anchor.Children.push_back(Marker("xdr:from", 0, 0, row0, off0));
    anchor.Children.push_back(Marker("xdr:to", col1, colOff1, row1, off1));
    TXmlNode frame = El("xdr:graphicFrame", {{"macro", ""}});
    TXmlNode nv = El("xdr:nvGraphicFramePr");
    // The shape id is one more than the drawing's relationship count, the new chart's included.
    nv.Children.push_back(El("xdr:cNvPr", {{"id", std::to_string(1 + static_cast<int>(d.Rels.size()))},
                                           {"name", "Chart " + std::to_string(k)}}));
    nv.Children.push_back(El("xdr:cNvGraphicFramePr"));
    frame.Children.push_back(nv);
    TXmlNode xfrm = El("xdr:xfrm");
    xfrm.Children.push_back(El("a:off", {{"x", "0"}, {"y", "0"}}));
    xfrm.Children.push_back(El("a:ext", {{"cx", "0"}, {"cy", "0"}}));
    frame.Children.push_back(xfrm);
    TXmlNode graphic = El("a:graphic");
    TXmlNode data = El("a:graphicData", {{"uri", "http://schemas.openxmlformats.org/drawingml/2006/chart"}});
    data.Children.push_back(
        El("c:chart", {{"xmlns:c", "http://schemas.openxmlformats.org/drawingml/2006/chart"},
                       {"xmlns:r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
                       {"r:id", relId}}));
    graphic.Children.push_back(data);
    frame.Children.push_back(graphic);
    anchor.Children.push_back(frame);
    anchor.Children.push_back(El("xdr:clientData"));
    d.Root.Children.push_back(anchor);
    return Variant();
}

} // namespace hub::xlsx
