// The in-memory dataset with a million report rows: appending (field by field and whole records),
// switching an index on, locating by several fields with and without an order that serves the
// search, and filtering.
#include <benchmark/benchmark.h>

#include <random>

#include "outside/db/MemDataSet.h"

namespace hub::db {
namespace {

constexpr int kRows = 1000000;

// Clears and redeclares the seven fields and the one named index in the order that every
// AppendRecord value list below follows. The index is only declared here; it takes effect through
// SetIndexName. Every caller runs Define before CreateDataSet.
void Define(TMemDataSet& ds)
{
    ds.FieldDefs().Clear();
    ds.FieldDefs().Add("TYPE_CLIENT", TFieldType::ftInteger);
    ds.FieldDefs().Add("ID_GROUP", TFieldType::ftFloat);
    ds.FieldDefs().Add("CLIENT_ID", TFieldType::ftFloat);
    ds.FieldDefs().Add("CLIENT_NAME", TFieldType::ftString, 255);
    ds.FieldDefs().Add("ID_SERVICE", TFieldType::ftFloat);
    ds.FieldDefs().Add("BALANCE", TFieldType::ftFloat);
    ds.FieldDefs().Add("DATEOF", TFieldType::ftDateTime);
    ds.IndexDefs().Clear();
    // The named index orders rows by TYPE_CLIENT, then CLIENT_NAME, without regard to case. The
    // client names mix upper and lower case and two scripts, so the comparison has real work to
    // do.
    ds.IndexDefs().Add("SortByClientName", "TYPE_CLIENT;CLIENT_NAME", ixCaseInsensitive);
}

// Picks one of five prefixes by id % 5 and appends the id. For example, id 12 gives kNames[2] + "
// 12". Different ids therefore always give different names.
std::string ClientName(int id)
{
    static const char* const kNames[] = {"ООО Волга", "ип петров", "АО Альфа", "zeta trade", "ЗАО Бета"};
    return std::string(kNames[id % 5]) + " " + std::to_string(id);
}

// A dataset of kRows deterministic rows.
TMemDataSet& Filled()
{
    // A function-local static, so the million rows are built on the first call and the same
    // dataset is shared by every later benchmark. Active() after CreateDataSet is what lets later
    // calls skip the fill. Each benchmark that sets an index, an order or a filter resets it
    // before returning, so the next one starts from the appending order.
    static TMemDataSet ds(nullptr, "DS");
    if (ds.Active())
        return ds;
    Define(ds);
    ds.CreateDataSet();
    // A fixed seed makes the rows the same on every run.
    std::mt19937 rnd(7);
    for (int i = 0; i < kRows; ++i) {
        // client is in [0, 200000). TYPE_CLIENT is 2 or 3 by the client's parity and ID_GROUP is
        // client % 50. BALANCE is (rnd() % 200000 - 100000) / 100, which lies in [-1000.00,
        // 999.99]. DATEOF spans 365 consecutive day numbers from 45000.
        int client = static_cast<int>(rnd() % 200000);
        ds.AppendRecord({Variant(static_cast<int>(2 + client % 2)), Variant(static_cast<double>(client % 50)),
                         Variant(static_cast<double>(client)), Variant(ClientName(client)),
                         Variant(static_cast<double>(1 + i % 12)), Variant((static_cast<int>(rnd() % 200000) - 100000) / 100.0),
                         Variant::Date(45000 + i % 365)});
    }
    return ds;
}

// Builds a fresh dataset in every iteration, so the timing includes CreateDataSet. The seven
// fields are looked up once, so the per-row cost is one Append, seven setters and one Post.
void BM_AppendFieldByField(benchmark::State& state)
{
    for (auto _ : state) {
        TMemDataSet ds(nullptr, "DS");
        Define(ds);
        ds.CreateDataSet();
        TField& type = ds.FieldByName("TYPE_CLIENT");
        TField& group = ds.FieldByName("ID_GROUP");
        TField& client = ds.FieldByName("CLIENT_ID");
        TField& name = ds.FieldByName("CLIENT_NAME");
        TField& service = ds.FieldByName("ID_SERVICE");
        TField& balance = ds.FieldByName("BALANCE");
        TField& date = ds.FieldByName("DATEOF");
        for (int i = 0; i < kRows; ++i) {
            ds.Append();
            type.SetAsInteger(2 + i % 2);
            group.SetAsFloat(i % 50);
            client.SetAsFloat(i % 200000);
            name.SetAsString(ClientName(i % 200000));
            service.SetAsFloat(1 + i % 12);
            balance.SetAsFloat(i * 0.01);
            date.SetAsDateTime(45000 + i % 365);
            ds.Post();
        }
        // Keeping RecordCount alive stops the appended rows from being optimised away.
        benchmark::DoNotOptimize(ds.RecordCount());
    }
    // Counts one item per appended row, so the reported rate is rows per second.
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_AppendFieldByField)->Unit(benchmark::kMillisecond)->Iterations(3);

// Same row shape as BM_AppendFieldByField, but each row goes in through a single AppendRecord
// call. This isolates the per-field setter path from the whole-record path.
void BM_AppendRecord(benchmark::State& state)
{
    for (auto _ : state) {
        TMemDataSet ds(nullptr, "DS");
        Define(ds);
        ds.CreateDataSet();
        for (int i = 0; i < kRows; ++i)
            ds.AppendRecord({Variant(2 + i % 2), Variant(static_cast<double>(i % 50)), Variant(static_cast<double>(i % 200000)),
                             Variant(ClientName(i % 200000)), Variant(static_cast<double>(1 + i % 12)), Variant(i * 0.01),
                             Variant::Date(45000 + i % 365)});
        benchmark::DoNotOptimize(ds.RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_AppendRecord)->Unit(benchmark::kMillisecond)->Iterations(3);

// Switching the case-insensitive index (client type, client name) on.
void BM_IndexCaseInsensitive(benchmark::State& state)
{
    // The first call may fill the shared dataset here, before the timed loop, so the fill is never
    // part of a measurement.
    TMemDataSet& ds = Filled();
    for (auto _ : state) {
        // Clearing the index name first makes every iteration switch the index on again, starting
        // from the appending order.
        ds.SetIndexName("");
        ds.SetIndexName("SortByClientName");
        benchmark::DoNotOptimize(ds.RecordCount());
    }
    // Restores the appending order for the benchmarks that share the dataset after this one.
    ds.SetIndexName("");
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_IndexCaseInsensitive)->Unit(benchmark::kMillisecond)->Iterations(3);

// Walking every record and reading a text, a number and a date, as the workbook filler does.
void BM_WalkAndRead(benchmark::State& state)
{
    TMemDataSet& ds = Filled();
    // The walk follows the index order rather than the appending order, so reads jump between
    // scattered records.
    ds.SetIndexName("SortByClientName");
    TField& name = ds.FieldByName("CLIENT_NAME");
    TField& balance = ds.FieldByName("BALANCE");
    TField& date = ds.FieldByName("DATEOF");
    for (auto _ : state) {
        double sum = 0;
        size_t bytes = 0;
        // Each pass visits all kRows rows. It sums BALANCE plus the DATEOF day number and adds up
        // the name lengths so that no read can be dropped.
        for (ds.First(); !ds.Eof(); ds.Next()) {
            bytes += name.AsString().size();
            sum += balance.AsFloat() + date.AsDateTime();
        }
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(sum);
    }
    ds.SetIndexName("");
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_WalkAndRead)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IndexByNumbers(benchmark::State& state)
{
    TMemDataSet& ds = Filled();
    for (auto _ : state) {
        ds.SetIndexFieldNames("");
        // Orders by three fields given by name, without a declared index.
        ds.SetIndexFieldNames("ID_GROUP;CLIENT_ID;ID_SERVICE");
        benchmark::DoNotOptimize(ds.RecordCount());
    }
    ds.SetIndexFieldNames("");
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_IndexByNumbers)->Unit(benchmark::kMillisecond)->Iterations(3);

// Locate by three fields over the appending order: a walk through the records.
void BM_LocateUnordered(benchmark::State& state)
{
    TMemDataSet& ds = Filled();
    // An empty field list leaves no order, so Locate has nothing to search by.
    ds.SetIndexFieldNames("");
    // The same seed as BM_LocateOrdered, so both benchmarks look up the same sequence of clients.
    std::mt19937 rnd(11);
    for (auto _ : state) {
        // TYPE_CLIENT and ID_GROUP are derived from client exactly as in Filled, so the three keys
        // agree with a real row whenever that client occurs. Clients are drawn with repetition, so
        // a drawn client need not occur among the rows.
        int client = static_cast<int>(rnd() % 200000);
        benchmark::DoNotOptimize(ds.Locate("TYPE_CLIENT;ID_GROUP;CLIENT_ID",
                                           {Variant(2 + client % 2), Variant(client % 50), Variant(client)}));
    }
}
BENCHMARK(BM_LocateUnordered)->Unit(benchmark::kMicrosecond);

// Locate by the leading fields of the current order: a binary search.
void BM_LocateOrdered(benchmark::State& state)
{
    TMemDataSet& ds = Filled();
    // The located fields are exactly the leading fields of this order.
    ds.SetIndexFieldNames("TYPE_CLIENT;ID_GROUP;CLIENT_ID");
    std::mt19937 rnd(11);
    for (auto _ : state) {
        int client = static_cast<int>(rnd() % 200000);
        benchmark::DoNotOptimize(ds.Locate("TYPE_CLIENT;ID_GROUP;CLIENT_ID",
                                           {Variant(2 + client % 2), Variant(client % 50), Variant(client)}));
    }
    // Restores the appending order for later benchmarks.
    ds.SetIndexFieldNames("");
}
BENCHMARK(BM_LocateOrdered)->Unit(benchmark::kMicrosecond);

void BM_Filter(benchmark::State& state)
{
    TMemDataSet& ds = Filled();
    for (auto _ : state) {
        // Filtering is switched off before the expression changes, so each iteration applies the
        // new filter over all rows.
        ds.SetFiltered(false);
        ds.SetFilter("TYPE_CLIENT = 2 and ID_GROUP = 7 and BALANCE < 0");
        ds.SetFiltered(true);
        benchmark::DoNotOptimize(ds.RecordCount());
    }
    // Leaves the shared dataset unfiltered.
    ds.SetFiltered(false);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Filter)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace hub::db
