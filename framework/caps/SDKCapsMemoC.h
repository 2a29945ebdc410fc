#pragma once
// The values of a capability table that a driver reads again and again (a tag's choices ask for
// them on every read). A driver's table does not change while it runs, so the values of a table and
// set are gathered once, into a snapshot that never changes after it is published: a read finds
// the current snapshot without a lock. Another table or set gets its own snapshot (kept, so that a
// read still holding an earlier one stays valid). Not for a table a writer still claims entries in.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "framework/caps/SDKCapsC.h"

class SDKCapsMemoC {
 public:
  // As SDKCapsC(set, table).GetLong(id, defaultValue).
  int32_t GetLong(const SDKCapsEntry* table, int32_t set, int32_t id, int32_t defaultValue) const {
    const SnapshotC* s = m_Current.load(std::memory_order_acquire);
    if (!s || s->table != table || s->set != set) s = Publish(table, set);
    const auto at = std::lower_bound(s->values.begin(), s->values.end(), id,
                                     [](const std::pair<int32_t, int32_t>& v, int32_t key) { return v.first < key; });
    return at != s->values.end() && at->first == id ? at->second : defaultValue;
  }

 private:
  struct SnapshotC {
    const SDKCapsEntry* table = nullptr;
    int32_t set = 0;
    std::vector<std::pair<int32_t, int32_t>> values;  // (id, value) by id; the set's first entry of an id
  };

  const SnapshotC* Publish(const SDKCapsEntry* table, int32_t set) const {
    std::lock_guard g(m_Lock);
    for (const auto& s : m_Snapshots) {
      if (s->table == table && s->set == set) {
        m_Current.store(s.get(), std::memory_order_release);
        return s.get();
      }
    }
    auto s = std::make_unique<SnapshotC>();
    s->table = table;
    s->set = set;
    // The entries of the set, in the table's order, as Find walks them.
    int32_t current = SDK_CAPS_SET;
    bool inSet = false;
    for (const SDKCapsEntry* e = table; e && e->id != SDK_CAPS_END; ++e) {
      if (e->id == SDK_CAPS_SET) {
        current = e->value;
        inSet = true;
      } else if (inSet && current == set) {
        s->values.emplace_back(e->id, e->value);
      }
    }
    // Sorted by id, the first entry of an id in front of later ones, which are dropped.
    std::stable_sort(s->values.begin(), s->values.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    s->values.erase(std::unique(s->values.begin(), s->values.end(),
                                [](const auto& a, const auto& b) { return a.first == b.first; }),
                    s->values.end());
    m_Snapshots.push_back(std::move(s));
    m_Current.store(m_Snapshots.back().get(), std::memory_order_release);
    return m_Snapshots.back().get();
  }

  mutable std::mutex m_Lock;  // the writers of m_Snapshots and m_Current
  mutable std::vector<std::unique_ptr<const SnapshotC>> m_Snapshots;
  mutable std::atomic<const SnapshotC*> m_Current{nullptr};
};
