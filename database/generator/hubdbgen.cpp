// hubdbgen: builds the stand-in processing-centre database (schema, routine catalogue, demo data).
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "database/generator/TEmbeddedSql.h"
#include "database/generator/THubDataGen.h"
#include "database/generator/TPgLoader.h"
#include "database/generator/TRoutineCatalogue.h"

using namespace hub::dbgen;

namespace {

// Prints the five invocation forms and the last day of the generated data; main sends it to stdout
// for --help (exit 0) and to stderr after a bad command line (exit 2).
void Usage(std::ostream& out)
{
    out << "usage: hubdbgen --preset test|demo|large [--seed N] --out FILE\n"
           "       hubdbgen --preset test|demo|large [--seed N] --out postgresql://USER@HOST/DB [--grant ROLE]...\n"
           "       hubdbgen --schema-only --out postgresql://USER@HOST/DB [--grant ROLE]...\n"
           "       hubdbgen --from FILE --out postgresql://USER@HOST/DB [--grant ROLE]...  (copy a generated file)\n"
           "       hubdbgen --check   (parse and prepare every routine against an empty schema)\n"
           "A postgresql:// target gets the same rows by COPY, the server's routines, and the rights of\n"
           "console users for each --grant role; its password comes from the URI, PGPASSWORD or ~/.pgpass.\n"
           "The same preset and seed give the same file. The data ends on "
        << kDataEnd << ".\n";
}

// Compares only the first strlen(prefix) bytes, so it is true whenever s begins with prefix.
bool StartsWith(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// Callers test StartsWith(name, "schema/") first, and the && skips this call otherwise, so
// skipping the prefix stays inside the string.
bool IsPostDataSchema(const char* name)
{
    // schema/90_... and later: indexes and statistics, made once the rows are in.
    const char* base = name + std::strlen("schema/");
    // Plain character comparison: "10_tables.sql" sorts below "90" and is loaded with the tables,
    // while "90_indexes.sql" shares the "90" prefix, is longer, sorts above it and waits for the
    // rows.
    return std::strcmp(base, "90") >= 0;
}

void LoadSchema(sqlite3* db, bool postData)
{
    // The embedded table ends with an entry whose Name is null; files run in table order, and an
    // error is labelled with the file's path under database/.
    for (const TEmbeddedSqlFile* f = kEmbeddedSql; f->Name; ++f)
        if (StartsWith(f->Name, "schema/") && IsPostDataSchema(f->Name) == postData)
            ExecSql(db, f->Text, std::string("database/") + f->Name);
}

// Every routines/ file is parsed before anything is written; Install then fills the catalogue
// tables, and Check runs last so statements are prepared against the full schema. A fault in any
// step throws. The catalogue is returned so --check can count routines and variables.
TRoutineCatalogue LoadRoutines(sqlite3* db)
{
    TRoutineCatalogue cat;
    for (const TEmbeddedSqlFile* f = kEmbeddedSql; f->Name; ++f)
        if (StartsWith(f->Name, "routines/"))
            cat.Parse(std::string("database/") + f->Name, f->Text);
    cat.Install(db);
    cat.Check(db);
    return cat;
}

sqlite3* Open(const std::string& path)
{
    sqlite3* db = nullptr;
    // sqlite3_open can hand back a handle even when it fails, so the message is read from it
    // before it is closed.
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        std::string msg = "cannot create \"" + path + "\": " + sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error(msg);
    }
    // Routine bodies and views may call the driver's functions, so they are registered here with
    // user ADMIN and the clock fixed at kDataEnd.
    RegisterDriverFunctions(db, "ADMIN", kDataEnd);
    // No journal, no sync and an exclusive lock favour speed over crash safety, which is why file
    // builds go to a temporary name first. A negative cache_size is in KiB, so about 1 GB here.
    ExecSql(db,
            "PRAGMA page_size = 8192; PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; "
            "PRAGMA locking_mode = EXCLUSIVE; PRAGMA temp_store = MEMORY; PRAGMA cache_size = -1000000;",
            "setting up \"" + path + "\"");
    return db;
}

} // namespace

// Parses the options, then runs one of four modes: --check, copying a file to a server (--from),
// building for a server (--preset or --schema-only), or building a file. It returns 0 on success,
// 2 for a bad command line and 1 when the work fails.
int main(int argc, char** argv)
{
    std::string preset, out;
    uint64_t seed = 1;
    bool checkOnly = false;
    bool schemaOnly = false;
    std::vector<std::string> grants;
    std::string from;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the option's argument by advancing i, so the loop skips it. A missing value throws
        // runtime_error, which the generic handler reports with the usage text.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::runtime_error("option " + a + " needs a value");
            return argv[++i];
        };
        try {
            if (a == "--preset")
                preset = value();
            else if (a == "--seed") {
                std::string v = value();
                // Digits only: stoull would take "-3" as a huge number.
                if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos)
                    throw std::invalid_argument(v);
                // Values above 2^64-1 pass the digit test, but stoull throws out_of_range for
                // them; that is handled separately below.
                seed = std::stoull(v);
            } else if (a == "--out")
                out = value();
            else if (a == "--check")
                checkOnly = true;
            else if (a == "--schema-only")
                schemaOnly = true;
            else if (a == "--grant")
                grants.push_back(value());
            else if (a == "--from")
                from = value();
            else if (a == "--help" || a == "-h") {
                Usage(std::cout);
                return 0;
            } else
                throw std::runtime_error("unknown option \"" + a + "\"");
        } catch (const std::invalid_argument&) {
            // value() has already moved i onto the argument, so argv[i] is the rejected seed text,
            // not "--seed".
            std::cerr << "hubdbgen: --seed \"" << argv[i] << "\" is not a non-negative integer\n";
            return 2;
        } catch (const std::out_of_range&) {
            std::cerr << "hubdbgen: --seed \"" << argv[i] << "\" is too large\n";
            return 2;
        } catch (const std::exception& e) {
            std::cerr << "hubdbgen: " << e.what() << "\n";
            Usage(std::cerr);
            return 2;
        }
    }
    try {
        // Builds an empty schema in memory, with no rows, so every routine is parsed, installed
        // and prepared without writing any file. The catalogue tables come first because Install
        // writes into them.
        if (checkOnly) {
            sqlite3* db = Open(":memory:");
            CreateCatalogueTables(db);
            LoadSchema(db, false);
            LoadSchema(db, true);
            TRoutineCatalogue cat = LoadRoutines(db);
            sqlite3_close(db);
            std::cout << "hubdbgen: " << cat.Routines().size() << " routines and " << cat.Vars().size()
                      << " package variables check out\n";
            return 0;
        }
        // rfind with position 0 matches only at the start of out.
        const bool server = out.rfind("postgresql://", 0) == 0 || out.rfind("postgres://", 0) == 0;
        if (server && !from.empty()) {
            // Copy mode takes the rows from the file as they are, so a preset or --schema-only
            // makes no sense here and is refused.
            if (schemaOnly || !preset.empty()) {
                Usage(std::cerr);
                return 2;
            }
            // A database generated before (the large preset takes long to make) copied as it is.
            auto t0 = std::chrono::steady_clock::now();
            sqlite3* db = nullptr;
            if (sqlite3_open_v2(from.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
                std::string msg = "cannot open \"" + from + "\": " + sqlite3_errmsg(db);
                sqlite3_close(db);
                throw std::runtime_error(msg);
            }
            // Closes the source before rethrowing, so the outer handler prints the error and
            // returns 1.
            try {
                TPgLoadOptions options;
                options.Uri = out;
                options.Grants = grants;
                LoadIntoPostgres(db, options);
            } catch (...) {
                sqlite3_close(db);
                throw;
            }
            sqlite3_close(db);
            double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            std::printf("hubdbgen: %s loaded into the server in %.1f s\n", from.c_str(), secs);
            return 0;
        }
        if (schemaOnly || server) {
            // Needs a server target and exactly one of --schema-only or --preset. --schema-only
            // alone gives true != false and is accepted; --preset demo gives false != true and is
            // accepted; both, or neither, make the sides equal and print the usage.
            if (!server || (schemaOnly == !preset.empty())) {
                Usage(std::cerr);
                return 2;
            }
            auto t0 = std::chrono::steady_clock::now();
            // The rows are made as for the embedded database (in a scratch file, same preset and seed,
            // same rows) and then copied to the server.
            std::string scratch = (std::filesystem::temp_directory_path() /
                                   ("hubdbgen-" + std::to_string(::getpid()) + ".sqlite")).string();
            std::filesystem::remove(scratch);
            // Schema-only needs no rows on disk, so it uses memory and the scratch path is never
            // created; the later removes then find nothing.
            sqlite3* db = Open(schemaOnly ? ":memory:" : scratch);
            TGenStats stats;
            try {
                // Schema, rows and routines go in one transaction, which is committed before the
                // copy to the server starts.
                ExecSql(db, "BEGIN", "starting");
                CreateCatalogueTables(db);
                LoadSchema(db, false);
                if (!schemaOnly)
                    stats = GenerateData(db, PresetByName(preset), seed);
                LoadSchema(db, true);
                // Called for installing and checking only; a failed check throws before anything
                // reaches the server.
                LoadRoutines(db);
                ExecSql(db, "COMMIT", "committing");
                TPgLoadOptions options;
                options.Uri = out;
                options.Grants = grants;
                LoadIntoPostgres(db, options);
            } catch (...) {
                sqlite3_close(db);
                std::filesystem::remove(scratch);
                throw;
            }
            sqlite3_close(db);
            std::filesystem::remove(scratch);
            double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            std::printf("hubdbgen: %s: %lld clients, %lld cards, %lld transactions loaded into the server in %.1f s\n",
                        schemaOnly ? "schema only" : preset.c_str(), static_cast<long long>(stats.Clients),
                        static_cast<long long>(stats.Cards), static_cast<long long>(stats.Transactions), secs);
            return 0;
        }
        // A file build needs both a preset and an output path; --from or --grant alone does not
        // make up for them.
        if (preset.empty() || out.empty()) {
            Usage(std::cerr);
            return 2;
        }
        TPreset p = PresetByName(preset);
        auto t0 = std::chrono::steady_clock::now();
        // Built under a temporary name and moved onto the target at the end, so that a failed or
        // interrupted run leaves no half-built database behind.
        std::string tmp = out + ".building";
        // Removes what an earlier failed run may have left, so the build starts from an empty
        // file.
        std::filesystem::remove(tmp);
        sqlite3* db = Open(tmp);
        TGenStats stats;
        try {
            ExecSql(db, "BEGIN", "starting");
            CreateCatalogueTables(db);
            LoadSchema(db, false);
            stats = GenerateData(db, p, seed);
            LoadSchema(db, true);
            // After the indexes: routine bodies may name them (INDEXED BY).
            LoadRoutines(db);
            ExecSql(db, "COMMIT", "committing");
        } catch (...) {
            sqlite3_close(db);
            std::filesystem::remove(tmp);
            throw;
        }
        // Only a file that closed cleanly is moved onto the target.
        if (sqlite3_close(db) != SQLITE_OK)
            throw std::runtime_error("cannot close \"" + tmp + "\"");
        // On POSIX the rename replaces an existing target in one step.
        std::filesystem::rename(tmp, out);
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("hubdbgen: preset %s, seed %llu: %lld clients, %lld cards, %lld transactions, "
                    "%lld account moves -> %s in %.1f s\n",
                    p.Name.c_str(), static_cast<unsigned long long>(seed), static_cast<long long>(stats.Clients),
                    static_cast<long long>(stats.Cards), static_cast<long long>(stats.Transactions),
                    static_cast<long long>(stats.AccountMoves), out.c_str(), secs);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "hubdbgen: " << e.what() << "\n";
        return 1;
    }
}
