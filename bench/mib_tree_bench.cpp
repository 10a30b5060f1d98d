// Lookups in a sub-agent's MIB tree of 100,000 table cells (10 columns of
// 10,000 rows under an enterprise subtree): kvx_SnmpMibTree beside
// std::map<std::vector<uint32_t>, void*>, the sorted map a C++ programmer
// would pick, on the same keys in the same shuffled order. Both exact
// lookups and next lookups (std::map::upper_bound). Our lookup also copies
// the key found into its result, as its contract says; the map hands out an
// iterator.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "kvx/snmp/mib_tree.h"

namespace {

constexpr uint32_t kColumns = 10;
constexpr uint32_t kRows = 10000;

std::vector<std::vector<uint32_t>> cellKeys() {
  std::vector<std::vector<uint32_t>> keys;
  keys.reserve(kColumns * kRows);
  for (uint32_t column = 1; column <= kColumns; ++column)
    for (uint32_t row = 1; row <= kRows; ++row) keys.push_back({1, 3, 6, 1, 4, 1, 79931, 2, 1, column, row});
  return keys;
}

// The keys to look up: every cell once, shuffled so that the lookups do not
// walk the tree in order.
std::vector<std::vector<uint32_t>> probes(const std::vector<std::vector<uint32_t>>& keys) {
  std::vector<std::vector<uint32_t>> shuffled = keys;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(2741));
  return shuffled;
}

struct Fixture {
  std::vector<std::vector<uint32_t>> keys = cellKeys();
  std::vector<std::vector<uint32_t>> order = probes(keys);
  std::vector<kvx_SnmpOID> oids;
  kvx_SnmpMibTree tree{static_cast<int>(kColumns * kRows), 1024};
  std::map<std::vector<uint32_t>, void*> map;

  Fixture() {
    for (size_t i = 0; i < keys.size(); ++i) {
      void* data = reinterpret_cast<void*>(static_cast<intptr_t>(i + 1));
      (void)tree.add(kvx_SnmpOID(static_cast<int>(keys[i].size()), keys[i].data()), data);
      map.emplace(keys[i], data);
    }
    oids.reserve(order.size());
    for (const auto& key : order) oids.emplace_back(static_cast<int>(key.size()), key.data());
  }
};

Fixture& fixture() {
  static Fixture shared;
  return shared;
}

void BM_Kvx_MibTreeFind(benchmark::State& state) {
  Fixture& f = fixture();
  size_t i = 0;
  for (auto _ : state) {
    kvx_SnmpMibTree::Result result = f.tree.find(f.oids[i]);
    benchmark::DoNotOptimize(result.data);
    if (++i == f.oids.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_StdMap_Find(benchmark::State& state) {
  Fixture& f = fixture();
  size_t i = 0;
  for (auto _ : state) {
    auto found = f.map.find(f.order[i]);
    benchmark::DoNotOptimize(found->second);
    if (++i == f.order.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Kvx_MibTreeFindNext(benchmark::State& state) {
  Fixture& f = fixture();
  size_t i = 0;
  for (auto _ : state) {
    kvx_SnmpMibTree::Result result = f.tree.findNext(f.oids[i]);
    benchmark::DoNotOptimize(result.data);
    if (++i == f.oids.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_StdMap_UpperBound(benchmark::State& state) {
  Fixture& f = fixture();
  size_t i = 0;
  for (auto _ : state) {
    auto found = f.map.upper_bound(f.order[i]);
    benchmark::DoNotOptimize(found == f.map.end() ? nullptr : found->second);
    if (++i == f.order.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_Kvx_MibTreeFind);
BENCHMARK(BM_StdMap_Find);
BENCHMARK(BM_Kvx_MibTreeFindNext);
BENCHMARK(BM_StdMap_UpperBound);

BENCHMARK_MAIN();
