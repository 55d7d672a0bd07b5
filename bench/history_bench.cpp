// Lookups and inserts of the download history on a table of a million rows: the lookup that
// the engine makes once per picture must stay an index search on "url", and the inserts, each
// committed at once, must not wait for the disk's flush one by one.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "persistence/AppSettings.h"
#include "platform/AppDir.h"

namespace {

std::string UrlOf(int64_t n) {
    return "http://img.home.veyka.example/photo/tolen0812/" + std::to_string(n) + "_b.jpg";
}

std::string FileOf(int64_t n) {
    return "/home/user/pictures/tolen0812/001_album/" + std::to_string(n) + ".jpg";
}

// A history file of `rows` rows in a folder of its own, held open as a download run holds
// it. Built once per size: the store makes the schema, a bulk insert in one transaction
// fills it.
class Table {
public:
    explicit Table(int64_t rows) : m_rows(rows) {
        char pattern[] = "/tmp/veyka-history-bench-XXXXXX";
        m_dir = mkdtemp(pattern);
        m_store = std::make_unique<AppSettings>(PortableFiles(m_dir + "/"));
        m_store->OpenHistory();
        m_store->CloseHistory();
        Fill();
        m_store->OpenHistory();
    }
    ~Table() {
        m_store->CloseHistory();
        m_store.reset();
        std::filesystem::remove_all(m_dir);
    }

    AppSettings& Store() { return *m_store; }
    int64_t Rows() const { return m_rows; }
    std::string DbPath() const { return m_dir + "/VeykaAlbum.dwn"; }

    // What SQLite plans for the store's lookup.
    std::string LookupPlan() const {
        sqlite3* db = nullptr;
        sqlite3_open(DbPath().c_str(), &db);
        sqlite3_stmt* stmt = nullptr;
        std::string plan;
        if (sqlite3_prepare_v2(db,
                               "EXPLAIN QUERY PLAN SELECT id FROM downhis WHERE url = ?1 LIMIT 1;",
                               -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW)
                plan += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3));
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return plan;
    }

private:
    void Fill() {
        sqlite3* db = nullptr;
        sqlite3_open(DbPath().c_str(), &db);
        sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN; DROP INDEX indexfn;", nullptr, nullptr,
                     nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO downhis (url, file) VALUES (?1, ?2);", -1, &insert,
                           nullptr);
        for (int64_t n = 0; n < m_rows; ++n) {
            std::string url = UrlOf(n), file = FileOf(n);
            sqlite3_bind_text(insert, 1, url.data(), static_cast<int>(url.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, file.data(), static_cast<int>(file.size()),
                              SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "create index indexfn on downhis(url); COMMIT;", nullptr, nullptr,
                     nullptr);
        sqlite3_close(db);
    }

    int64_t m_rows;
    std::string m_dir;
    std::unique_ptr<AppSettings> m_store;
};

Table& TableOf(int64_t rows) {
    static std::map<int64_t, std::unique_ptr<Table>> tables;
    auto& table = tables[rows];
    if (!table) table = std::make_unique<Table>(rows);
    return *table;
}

// Addresses spread over the whole table, so the lookups do not all hit one hot page.
std::vector<std::string> Sample(int64_t rows, bool present) {
    std::mt19937_64 random(42);
    std::uniform_int_distribution<int64_t> pick(0, rows - 1);
    std::vector<std::string> urls;
    for (int i = 0; i < 4096; ++i)
        urls.push_back(UrlOf(present ? pick(random) : rows + pick(random)));
    return urls;
}

void BM_IsInHistoryHit(benchmark::State& state) {
    Table& table = TableOf(state.range(0));
    auto urls = Sample(table.Rows(), true);
    size_t i = 0;
    int64_t found = 0;
    for (auto _ : state) found += table.Store().IsInHistory(urls[i++ % urls.size()]);
    if (found != state.iterations()) state.SkipWithError("a present address was not found");
    state.SetLabel(table.LookupPlan());
}

void BM_IsInHistoryMiss(benchmark::State& state) {
    Table& table = TableOf(state.range(0));
    auto urls = Sample(table.Rows(), false);
    size_t i = 0;
    int64_t found = 0;
    for (auto _ : state) found += table.Store().IsInHistory(urls[i++ % urls.size()]);
    if (found != 0) state.SkipWithError("an absent address was found");
}

// A row's whole cost: the call, which only hands the row to the store's writer thread, and
// its share of the commit that the writer makes for up to 50 rows at a time.
void BM_AddHistory(benchmark::State& state) {
    Table& table = TableOf(state.range(0));
    int64_t n = table.Rows() * 2;
    for (auto _ : state) {
        ++n;
        table.Store().AddHistory(UrlOf(n), FileOf(n));
        if (n % 50 == 0) table.Store().WaitForHistory();
    }
    table.Store().WaitForHistory();
}

// For contrast: the same lookup with the index ruled out, a scan of the whole table.
void BM_LookupWithoutIndex(benchmark::State& state) {
    Table& table = TableOf(state.range(0));
    auto urls = Sample(table.Rows(), true);
    sqlite3* db = nullptr;
    sqlite3_open(table.DbPath().c_str(), &db);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT id FROM downhis NOT INDEXED WHERE url = ?1 LIMIT 1;", -1, &stmt,
                       nullptr);
    size_t i = 0;
    for (auto _ : state) {
        const std::string& url = urls[i++ % urls.size()];
        sqlite3_bind_text(stmt, 1, url.data(), static_cast<int>(url.size()), SQLITE_STATIC);
        if (sqlite3_step(stmt) != SQLITE_ROW) {
            state.SkipWithError("the scan found nothing");
            break;
        }
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

}  // namespace

BENCHMARK(BM_IsInHistoryHit)->Arg(1000)->Arg(1000000);
BENCHMARK(BM_IsInHistoryMiss)->Arg(1000)->Arg(1000000);
// Before the inserts, so that every benchmark of a size reads the same table (the inserts
// add rows of their own).
BENCHMARK(BM_LookupWithoutIndex)->Arg(1000000)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddHistory)->Arg(1000000);
