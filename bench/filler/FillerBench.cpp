// The workbook filler against libxlsxwriter on the workload W(N): a five-row title with a merged
// bold title, N records of 14 columns (id, card number, client from a pool of 5,000, date-time,
// point from a pool of 300, service from a pool of 12, eight floats with a number format), a group
// header and a footer with totals every 50 records, and a summary with totals. Both sides write the
// same cells and styles; libxlsxwriter runs in constant-memory mode. Each run is a child process,
// so that peak memory (the dataset included) is its own.
//
//   bench_filler [N...]        (default: 100000 1000000)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <xlsxwriter.h>

#include "outside/rtl/DateUtils.h"
#include "outside/rtl/SysUtils.h"
#include "outside/xlsx/EXLReport.h"

namespace {

using namespace hub;
using namespace hub::xlsx;
using hub::db::TFieldType;
namespace fs = std::filesystem;

// Records per group: Group(i) is i / 50 + 1, so records 0 to 49 are group 1 and record 50 starts
// group 2. Both writers put a header before and a footer after each group.
constexpr int kGroup = 50;
// The F1 to F8 columns. They are stored row-major in Floats, so record i's values start at i *
// kFloats.
constexpr int kFloats = 8;

// The workload's data, column by column: about 100 bytes a record.
struct TData {
    int N = 0;
    std::vector<std::string> Clients, Points, Services;
    // Record i's card occupies Cards[i * 16] to Cards[i * 16 + 15]. Together with the two uint16_t
    // indices, the uint8_t index, one double for When and eight floats, a record takes 16 + 2 + 2
    // + 1 + 8 + 64 = 93 bytes.
    std::vector<char> Cards; // 16 digits a record
    std::vector<uint16_t> Client, Point;
    std::vector<uint8_t> Service;
    std::vector<double> When;
    std::vector<double> Floats; // kFloats a record

    // Builds the string pools, sizes every column and then generates the records. Strings are
    // stored once in the pools, and each record keeps only indices into them.
    explicit TData(int n) : N(n) {
        for (int i = 0; i < 5000; ++i)
            Clients.push_back(Format("Client %04d Fuel Trading Ltd", i));
        for (int i = 0; i < 300; ++i)
            Points.push_back(Format("Station %03d, Ring road km %d", i, i * 7 % 90));
        const char *services[] = {"AI-92", "AI-95",  "AI-98", "Diesel",  "Gas",   "Car wash",
                                  "Oil",   "Coffee", "Shop",  "Parking", "Tyres", "Money"};
        Services.assign(std::begin(services), std::end(services));
        Cards.resize(static_cast<size_t>(n) * 16);
        Client.resize(n);
        Point.resize(n);
        Service.resize(n);
        When.resize(n);
        Floats.resize(static_cast<size_t>(n) * kFloats);
        // A 64-bit xorshift generator with a fixed seed. Each child process rebuilds TData from
        // the same seed, so the filler and libxlsxwriter write identical values.
        uint64_t x = 88172645463325252ull;
        auto rnd = [&] {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            return x;
        };
        double start = EncodeDate(2024, 1, 1);
        for (int i = 0; i < n; ++i) {
            std::snprintf(&Cards[static_cast<size_t>(i) * 16], 17, "%016llu",
                          static_cast<unsigned long long>(7826010000000000ull + rnd() % 10000000000ull));
            Client[i] = static_cast<uint16_t>(rnd() % 5000);
            Point[i] = static_cast<uint16_t>(rnd() % 300);
            Service[i] = static_cast<uint8_t>(rnd() % 12);
            // Records are 30 seconds apart, stored as a fraction of a day. For example, record
            // 2880 falls at start + 1.0, exactly one day later.
            When[i] = start + static_cast<double>(i) * 30.0 / 86400.0;
            for (int k = 0; k < kFloats; ++k)
                Floats[static_cast<size_t>(i) * kFloats + k] = static_cast<double>(rnd() % 1000000) / 100.0;
        }
    }
    int Group(int i) const { return i / kGroup + 1; }
};

// The dataset over TData that the filler walks.
class TBenchDataSet : public hub::db::TDataSet {
public:
    // Each field keeps a reference to this dataset and reads d_ at pos_, so the dataset must stay
    // where it was built. pos_ is zero-based, while RecNo and MoveTo are one-based.
    explicit TBenchDataSet(const TData &d) : d_(d) {
        const char *names[] = {"ID", "CARD", "CLIENT", "DT", "POINT", "SERVICE", "F1", "F2",
                               "F3", "F4",   "F5",     "F6", "F7",    "F8",      "GRP"};
        // Fifteen fields: the fourteen sheet columns plus GRP, which the template's group header
        // and break use.
        for (int i = 0; i < 15; ++i)
            fields_.emplace_back(*this, i, names[i]);
    }
    const std::string &Name() const override { return name_; }
    bool Active() const override { return true; }
    int FieldCount() const override { return static_cast<int>(fields_.size()); }
    hub::db::TField &Fields(int index) override { return fields_.at(index); }
    hub::db::TField &FieldByName(const std::string &name) override {
        if (auto *f = FindField(name))
            return *f;
        // FieldByName throws for an unknown name, while FindField returns nullptr instead.
        throw Exception("no field " + name);
    }
    hub::db::TField *FindField(const std::string &name) override {
        for (auto &f : fields_)
            if (SameText(f.FieldName(), name))
                return &f;
        return nullptr;
    }
    void First() override { pos_ = 0; }
    void Next() override { ++pos_; }
    // With N == 0, Eof holds right after First, so the filler reads no record.
    bool Eof() const override { return pos_ >= d_.N; }
    bool IsEmpty() const override { return d_.N == 0; }
    int RecordCount() const override { return d_.N; }
    int RecNo() const override { return pos_ + 1; }
    // The cursor is set before the range check, so a false return still leaves pos_ at r - 1.
    bool MoveTo(int r) override {
        pos_ = r - 1;
        return r >= 1 && r <= d_.N;
    }

private:
    // The column number alone decides both a field's type and where its value comes from in TData.
    class TBenchField : public hub::db::TField {
    public:
        TBenchField(TBenchDataSet &ds, int col, std::string name)
            : ds_(ds), col_(col), name_(std::move(name)) {}
        const std::string &FieldName() const override { return name_; }
        // Columns 0 (ID) and 14 (GRP) are integers, column 3 (DT) is a date-time, columns 1, 2, 4
        // and 5 are strings, and columns 6 to 13 are the floats.
        TFieldType DataType() const override {
            switch (col_) {
            case 0:
            case 14:
                return TFieldType::ftInteger;
            case 3:
                return TFieldType::ftDateTime;
            case 1:
            case 2:
            case 4:
            case 5:
                return TFieldType::ftString;
            default:
                return TFieldType::ftFloat;
            }
        }
        int Size() const override { return 0; }
        bool IsNull() const override { return false; }
        // The text columns resolve their pool index at the current record. Every other column
        // formats its number with FloatToStr.
        std::string AsString() const override {
            const TData &d = ds_.d_;
            int i = ds_.pos_;
            switch (col_) {
            case 1:
                return std::string(&d.Cards[static_cast<size_t>(i) * 16], 16);
            case 2:
                return d.Clients[d.Client[i]];
            case 4:
                return d.Points[d.Point[i]];
            case 5:
                return d.Services[d.Service[i]];
            default:
                return FloatToStr(AsFloat());
            }
        }
        // ID is the one-based record number and GRP is Group(i). DT reads When, and columns 6 to
        // 13 read Floats slot col - 6.
        double AsFloat() const override {
            const TData &d = ds_.d_;
            int i = ds_.pos_;
            if (col_ == 0)
                return i + 1;
            if (col_ == 14)
                return d.Group(i);
            if (col_ == 3)
                return d.When[i];
            return d.Floats[static_cast<size_t>(i) * kFloats + (col_ - 6)];
        }
        int64_t AsLargeInt() const override { return static_cast<int64_t>(AsFloat()); }
        TDateTime AsDateTime() const override { return AsFloat(); }
        bool AsBoolean() const override { return false; }
        // The Variant's kind follows DataType, so dates and integers reach the filler as dates and
        // integers rather than plain doubles.
        Variant AsVariant() const override {
            switch (DataType()) {
            case TFieldType::ftString:
                return Variant(AsString());
            case TFieldType::ftDateTime:
                return Variant::Date(AsFloat());
            case TFieldType::ftInteger:
                return Variant(AsLargeInt());
            default:
                return Variant(AsFloat());
            }
        }
        // The dataset is read-only: every setter and Clear ignore their input.
        void SetAsString(const std::string &) override {}
        void SetAsFloat(double) override {}
        void SetAsLargeInt(int64_t) override {}
        void SetAsDateTime(TDateTime) override {}
        void SetAsBoolean(bool) override {}
        void SetAsVariant(const Variant &) override {}
        void Clear() override {}

    private:
        TBenchDataSet &ds_;
        int col_;
        std::string name_;
    };
    // A reference only. In RunFiller, the TData is declared before the dataset in the same scope,
    // so it outlives it.
    const TData &d_;
    std::string name_ = "DS";
    std::vector<TBenchField> fields_;
    int pos_ = 0;
};

// Both writers use the same two number formats, so their styles match.
const char *kMoney = "#,##0.00";
const char *kDate = "dd.mm.yyyy hh:mm:ss";

// The template of W: title rows 1-5, group header 6, data 7, group footer 8, summary 9.
void WriteTemplate(const std::string &path) {
    TWorkbook book;
    // Rows and columns here are one-based. Template row 1 corresponds to libxlsxwriter row 0.
    TWorksheet &s = book.AddSheet("W");
    TCellFormatRequest title;
    title.Bold = true;
    title.FontSize = 14;
    title.HAlign = "center";
    // "#Title" and "#Period" pair with the Title and Period dictionary entries added in RunFiller.
    // The libxlsxwriter side writes those values directly.
    s.SetString(1, 1, "#Title");
    s.SetStyle(1, 1, book.Styles().AddFormat(title));
    // Merges A1:N1, the same range as worksheet_merge_range(ws, 0, 0, 0, 13).
    s.Merge({1, 1, 1, 14});
    s.SetString(2, 1, "#Period");
    s.SetString(3, 1, "Processing centre");
    const char *captions[] = {"Id", "Card", "Client", "Date", "Point", "Service", "F1",
                              "F2", "F3",   "F4",     "F5",   "F6",    "F7",      "F8"};
    for (int c = 0; c < 14; ++c)
        s.SetString(5, c + 1, captions[c]);
    s.SetString(6, 1, "Group #DS.GRP");
    const char *fields[] = {"ID", "CARD", "CLIENT", "DT", "POINT", "SERVICE", "F1",
                            "F2", "F3",   "F4",     "F5", "F6",    "F7",      "F8"};
    TCellFormatRequest money;
    money.NumberFormat = kMoney;
    TCellFormatRequest date;
    date.NumberFormat = kDate;
    uint32_t moneyStyle = book.Styles().AddFormat(money), dateStyle = book.Styles().AddFormat(date);
    for (int c = 0; c < 14; ++c) {
        // Each data cell holds "#DS." plus its field name. Column 4 (DT) gets the date style and
        // columns 7 to 14 (F1 to F8) get the money style.
        s.SetString(7, c + 1, std::string("#DS.") + fields[c]);
        if (c == 3)
            s.SetStyle(7, c + 1, dateStyle);
        if (c >= 6)
            s.SetStyle(7, c + 1, moneyStyle);
    }
    s.SetString(8, 1, "Total");
    s.SetString(9, 1, "Grand total");
    for (int c = 6; c < 14; ++c) {
        for (int row : {8, 9}) {
            // The group footer (row 8) and the summary (row 9) both hold "#Sum(DS.Fx)" for each
            // float column.
            s.SetString(row, c + 1, std::string("#Sum(DS.") + fields[c] + ")");
            s.SetStyle(row, c + 1, moneyStyle);
        }
    }
    book.SaveAs(path);
}

// A steady clock is used because only differences between two readings matter.
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The struct is sent through a pipe as raw bytes, so it must hold only plain numbers and flags. Ok
// stays false in any run that fails.
struct TResult {
    double Seconds = 0, BuildSeconds = 0, WriteSeconds = 0, XmlOnlySeconds = 0;
    long PeakKb = 0;
    uintmax_t Bytes = 0;
    bool Ok = false;
};

// Runs fn in a child; the child's peak memory comes from the kernel's account of it.
template <class F> TResult InChild(F fn) {
    int fds[2];
    // If the pipe cannot be made, a default TResult is returned, with Ok false.
    if (pipe(fds) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        TResult r = fn();
        r.Ok = true;
        ssize_t w = write(fds[1], &r, sizeof r);
        (void)w;
        // _exit skips stdio flushing in the child. Without it, output still buffered from the
        // parent would be written a second time.
        _exit(0);
    }
    // With the write end closed in the parent, read returns early if the child dies without
    // writing.
    close(fds[1]);
    TResult r;
    ssize_t got = read(fds[0], &r, sizeof r);
    close(fds[0]);
    int status = 0;
    struct rusage ru {};
    // wait4 returns the child's resource usage. On Linux, ru_maxrss is the child's peak resident
    // size in kilobytes, and that peak includes its TData.
    wait4(pid, &status, 0, &ru);
    // A short read, a signal or a non-zero exit status all give Ok false.
    if (got != sizeof r || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    r.PeakKb = ru.ru_maxrss;
    return r;
}

// level goes to CompressionLevel; main calls this with 1 and with 0. The TData is built before t0,
// so it counts toward peak memory but not toward time.
TResult RunFiller(int n, const std::string &tmpl, const std::string &out, int level) {
    return InChild([&] {
        TData data(n);
        TBenchDataSet ds(data);
        TResult r;
        double t0 = Now();
        TEXLReport rep;
        rep.SetTemplate(tmpl);
        rep.SetTemplSheet("W");
        rep.SetDataSet(&ds);
        rep.CompressionLevel = level;
        rep.Dictionary().Add("Title", "Workload");
        rep.Dictionary().Add("Period", "January 2024");
        // The band ranges match the template rows. The group header breaks on GRP and names
        // GroupFooter1 as its footer.
        rep.Bands().Add("Title", "A1:N5", xlrbtTitle);
        rep.Bands().Add("GroupHeader1", "A6:N6", xlrbtGroupHeader, 1, "GRP", "GroupFooter1");
        rep.Bands().Add("MasterData", "A7:N7", xlrbtMasterData);
        rep.Bands().Add("GroupFooter1", "A8:N8", xlrbtGroupFooter, 1);
        rep.Bands().Add("Summary", "A9:N9", xlrbtSummary);
        rep.Build();
        double t1 = Now();
        rep.SaveAs(out);
        double t2 = Now();
        r.Seconds = t2 - t0;
        r.BuildSeconds = t1 - t0;
        r.WriteSeconds = t2 - t1;
        r.Bytes = fs::file_size(out);
        return r;
    });
}

// In constant-memory mode, libxlsxwriter requires rows to be written in increasing order. The loop
// below only ever advances row.
TResult RunLibxlsxwriter(int n, const std::string &out) {
    return InChild([&] {
        TData data(n);
        TResult r;
        double t0 = Now();
        lxw_workbook_options options = {};
        options.constant_memory = LXW_TRUE;
        lxw_workbook *wb = workbook_new_opt(out.c_str(), &options);
        lxw_worksheet *ws = workbook_add_worksheet(wb, "W");
        lxw_format *title = workbook_add_format(wb);
        format_set_bold(title);
        format_set_font_size(title, 14);
        format_set_align(title, LXW_ALIGN_CENTER);
        lxw_format *money = workbook_add_format(wb);
        format_set_num_format(money, kMoney);
        lxw_format *date = workbook_add_format(wb);
        format_set_num_format(date, kDate);
        // Zero-based rows and columns: row 0, columns 0 to 13 are A1:N1.
        worksheet_merge_range(ws, 0, 0, 0, 13, "Workload", title);
        worksheet_write_string(ws, 1, 0, "January 2024", nullptr);
        worksheet_write_string(ws, 2, 0, "Processing centre", nullptr);
        const char *captions[] = {"Id", "Card", "Client", "Date", "Point", "Service", "F1",
                                  "F2", "F3",   "F4",     "F5",   "F6",    "F7",      "F8"};
        for (int c = 0; c < 14; ++c)
            worksheet_write_string(ws, 4, c, captions[c], nullptr);
        // Row 5 is sheet row 6, where the template's group header sits.
        lxw_row_t row = 5;
        double group[kFloats] = {}, total[kFloats] = {};
        char card[17];
        for (int i = 0; i < n; ++i) {
            // A header is written at records 0, 50, 100 and so on. The group sums reset there,
            // while total keeps running.
            if (i % kGroup == 0) {
                worksheet_write_string(ws, row++, 0, Format("Group %d", data.Group(i)).c_str(), nullptr);
                std::fill(std::begin(group), std::end(group), 0.0);
            }
            worksheet_write_number(ws, row, 0, i + 1, nullptr);
            // Cards has no terminators, so the 16 digits are copied into a buffer and terminated.
            std::memcpy(card, &data.Cards[static_cast<size_t>(i) * 16], 16);
            card[16] = 0;
            worksheet_write_string(ws, row, 1, card, nullptr);
            worksheet_write_string(ws, row, 2, data.Clients[data.Client[i]].c_str(), nullptr);
            worksheet_write_number(ws, row, 3, data.When[i], date);
            worksheet_write_string(ws, row, 4, data.Points[data.Point[i]].c_str(), nullptr);
            worksheet_write_string(ws, row, 5, data.Services[data.Service[i]].c_str(), nullptr);
            for (int k = 0; k < kFloats; ++k) {
                double v = data.Floats[static_cast<size_t>(i) * kFloats + k];
                worksheet_write_number(ws, row, 6 + k, v, money);
                group[k] += v;
                total[k] += v;
            }
            ++row;
            // A footer follows the 50th record of each group or the last record. For n = 120,
            // footers follow records 49, 99 and 119, so the final partial group also gets totals.
            if (i % kGroup == kGroup - 1 || i == n - 1) {
                worksheet_write_string(ws, row, 0, "Total", nullptr);
                for (int k = 0; k < kFloats; ++k)
                    worksheet_write_number(ws, row, 6 + k, group[k], money);
                ++row;
            }
        }
        worksheet_write_string(ws, row, 0, "Grand total", nullptr);
        for (int k = 0; k < kFloats; ++k)
            worksheet_write_number(ws, row, 6 + k, total[k], money);
        // workbook_close writes the file, so its cost is inside Seconds. A failure exits with 1,
        // which InChild reports as Ok false.
        lxw_error err = workbook_close(wb);
        r.Seconds = Now() - t0;
        if (err != LXW_NO_ERROR) {
            std::fprintf(stderr, "libxlsxwriter: %s\n", lxw_strerror(err));
            _exit(1);
        }
        r.Bytes = fs::file_size(out);
        return r;
    });
}

} // namespace

int main(int argc, char **argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {100000, 1000000};
    // A per-process folder, so two benchmark runs at once do not collide.
    fs::path dir = fs::temp_directory_path() / ("hub_bench_filler_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string tmpl = (dir / "W_template.xlsx").string();
    // The template is written once and reused by every filler run.
    WriteTemplate(tmpl);
    std::vector<std::string> summary;
    for (int n : sizes) {
        std::string ours = (dir / ("filler_" + std::to_string(n) + ".xlsx")).string();
        std::string theirs = (dir / ("lxw_" + std::to_string(n) + ".xlsx")).string();
        TResult f = RunFiller(n, tmpl, ours, 1);
        // The level-0 run exists only for its WriteSeconds, which is printed as the write time
        // without compression.
        TResult fStored = RunFiller(n, tmpl, ours + ".stored.xlsx", 0);
        TResult l = RunLibxlsxwriter(n, theirs);
        if (!f.Ok || !l.Ok) {
            std::fprintf(stderr, "W(%d): a run failed\n", n);
            return 1;
        }
        // Counts only the 14 data cells per record. For n = 1000000 and a peak of 1,400,000 KB,
        // that gives 1,400,000 × 1024 / 14,000,000 = 102.4 bytes per cell.
        double cells = static_cast<double>(n) * 14;
        std::printf("W(%d) filler:        %7.2f s (build %.2f s, write %.2f s; write without compression "
                    "%.2f s), peak %6.1f MiB, %8.2f MiB\n",
                    n, f.Seconds, f.BuildSeconds, f.WriteSeconds, fStored.WriteSeconds, f.PeakKb / 1024.0,
                    f.Bytes / 1048576.0);
        std::printf("W(%d) libxlsxwriter: %7.2f s, peak %6.1f MiB, %8.2f MiB\n", n, l.Seconds,
                    l.PeakKb / 1024.0, l.Bytes / 1048576.0);
        // Ratios above 1 mean the filler took longer or wrote a larger file. The summary lines are
        // printed after all sizes have run.
        summary.push_back(
            Format("W(%d) filler/libxlsxwriter: time %.2f, size %.2f; filler memory %.1f bytes per cell", n,
                   f.Seconds / l.Seconds, static_cast<double>(f.Bytes) / static_cast<double>(l.Bytes),
                   f.PeakKb * 1024.0 / cells));
        // The outputs are removed after each size, so only one set is on disk at a time.
        fs::remove(ours);
        fs::remove(ours + ".stored.xlsx");
        fs::remove(theirs);
    }
    for (const auto &s : summary)
        std::printf("%s\n", s.c_str());
    fs::remove_all(dir);
    return 0;
}
