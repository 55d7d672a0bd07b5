// A store into cache mode's disk cache when the cache is at its limit: every store then
// evicts the least recently used entry, and that must cost about the same however many
// entries the folder holds (an index, not a scan of the folder per store).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "site/DownloadCache.h"

namespace {

constexpr size_t kEntryBytes = 4096;

std::string AddressOf(int64_t n) {
    return "http://img.home.veyka.example/photo/tolen0812/" + std::to_string(n) + "_b.jpg";
}

// A cache folder filled with `entries` entries of kEntryBytes and a limit of exactly that,
// so the next store evicts.
class FullCache {
public:
    explicit FullCache(int64_t entries) {
        char pattern[] = "/tmp/veyka-cache-bench-XXXXXX";
        m_dir = mkdtemp(pattern);
        m_picture = m_dir + "/picture.jpg";
        std::ofstream(m_picture, std::ios::binary) << std::string(kEntryBytes, 'p');
        m_cache.Configure(m_dir + "/cache/", static_cast<uint64_t>(entries) * kEntryBytes);
        for (int64_t n = 0; n < entries; ++n) m_cache.Store(AddressOf(n), m_picture);
        m_cache.WaitIdle();
        m_next = entries;
    }
    ~FullCache() { std::filesystem::remove_all(m_dir); }

    // A store's whole cost: the entry, and the index and eviction that the cache's thread
    // does beside the download.
    void StoreNew() {
        m_cache.Store(AddressOf(m_next++), m_picture);
        m_cache.WaitIdle();
    }

private:
    std::string m_dir;
    std::string m_picture;
    int64_t m_next = 0;
    DownloadCache m_cache;
};

void BM_StoreIntoFullCache(benchmark::State& state) {
    FullCache cache(state.range(0));
    for (auto _ : state) cache.StoreNew();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StoreIntoFullCache)
    ->Arg(1000)
    ->Arg(30000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
