#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <list>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine::core {

// Resources keyed by the number the caller chose. Nodes keep the order in
// which they were added and each number is held once: adding a number that is
// already there replaces its record. Lookups go through a hash index, so
// finding a number never walks the list. The list owns its records.
template <class T>
class IdList {
 public:
  IdList() = default;
  IdList(const IdList&) = delete;
  IdList& operator=(const IdList&) = delete;

  // Adds or replaces; returns the stored record.
  T* Add(int32_t id, std::unique_ptr<T> data) {
    Forget();
    auto found = index_.find(id);
    if (found != index_.end()) {
      found->second->data = std::move(data);
      return found->second->data.get();
    }
    nodes_.push_back(Node{id, std::move(data)});
    auto it = std::prev(nodes_.end());
    index_.emplace(id, it);
    return it->data.get();
  }

  // Unlinks the number and frees its record; false when it is not there.
  bool Remove(int32_t id) {
    Forget();
    auto found = index_.find(id);
    if (found == index_.end()) return false;
    nodes_.erase(found->second);
    index_.erase(found);
    return true;
  }

  // Takes the record out of the list without freeing it.
  std::unique_ptr<T> Release(int32_t id) {
    Forget();
    auto found = index_.find(id);
    if (found == index_.end()) return nullptr;
    std::unique_ptr<T> data = std::move(found->second->data);
    nodes_.erase(found->second);
    index_.erase(found);
    return data;
  }

  // The last number found is answered again without the index (a frame asks
  // for the same few numbers many times over).
  T* Find(int32_t id) const {
    if (lastValid_ && id == lastId_) return lastData_;
    auto found = index_.find(id);
    T* data = found == index_.end() ? nullptr : found->second->data.get();
    lastId_ = id;
    lastData_ = data;
    lastValid_ = true;
    return data;
  }
  bool Contains(int32_t id) const { return index_.count(id) != 0; }

  // Position in the order of addition (0 for the first); Count() when absent.
  int32_t Position(int32_t id) const {
    int32_t pos = 0;
    for (const Node& node : nodes_) {
      if (node.id == id) return pos;
      ++pos;
    }
    return pos;
  }

  int32_t Count() const { return static_cast<int32_t>(nodes_.size()); }
  bool Empty() const { return nodes_.empty(); }
  void Clear() {
    Forget();
    nodes_.clear();
    index_.clear();
  }

  // Numbers in the order of addition.
  std::vector<int32_t> Ids() const {
    std::vector<int32_t> ids;
    ids.reserve(nodes_.size());
    for (const Node& node : nodes_) ids.push_back(node.id);
    return ids;
  }
  // Numbers in ascending order, for the walks that visit resources by number.
  std::vector<int32_t> SortedIds() const {
    std::vector<int32_t> ids = Ids();
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  // The numbers with their records in ascending order, kept from walk to walk
  // until the list changes (a frame walks the same few resources by number).
  // The view is valid only while nothing is added, replaced or removed.
  const std::vector<std::pair<int32_t, T*>>& Ascending() const {
    if (!ascendingValid_) {
      ascending_.clear();
      ascending_.reserve(nodes_.size());
      for (const Node& node : nodes_) ascending_.emplace_back(node.id, node.data.get());
      std::sort(ascending_.begin(), ascending_.end(),
                [](const std::pair<int32_t, T*>& a, const std::pair<int32_t, T*>& b) { return a.first < b.first; });
      ascendingValid_ = true;
    }
    return ascending_;
  }
  // The smallest number above `id`, or `fallback` when there is none.
  int32_t NextIdAbove(int32_t id, int32_t fallback = -1) const {
    int32_t best = fallback;
    bool found = false;
    for (const Node& node : nodes_) {
      if (node.id > id && (!found || node.id < best)) {
        best = node.id;
        found = true;
      }
    }
    return best;
  }

  // Visits (id, record) in the order of addition. The callback must not add
  // or remove entries; collect the numbers first for that.
  template <class F>
  void ForEach(F&& visit) const {
    for (const Node& node : nodes_) visit(node.id, node.data.get());
  }

 private:
  struct Node {
    int32_t id;
    std::unique_ptr<T> data;
  };
  void Forget() {
    lastValid_ = false;
    ascendingValid_ = false;
  }

  std::list<Node> nodes_;
  std::unordered_map<int32_t, typename std::list<Node>::iterator> index_;
  // Find's last answer; forgotten at every change of the list.
  mutable int32_t lastId_ = 0;
  mutable T* lastData_ = nullptr;
  mutable bool lastValid_ = false;
  // Ascending's view; dropped at every change of the list.
  mutable std::vector<std::pair<int32_t, T*>> ascending_;
  mutable bool ascendingValid_ = false;
};

}  // namespace engine::core
