#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>

#include "support/kr_memory.h"

namespace qrx {

// The result of a query: a range over a zone block that tells *failed* from *empty*. A failed list
// has no elements, so a caller to whom the two are alike just loops over it.
template <class T>
class zone_list {
 public:
  using value_type = T;
  using const_iterator = typename zone_vector<T>::const_iterator;

  zone_list() = default;
  zone_list(std::initializer_list<T> items) : items_(items) {}

  static zone_list failure() {
    zone_list list;
    list.failed_ = true;
    return list;
  }

  bool failed() const { return failed_; }
  bool empty() const { return items_.empty(); }
  std::size_t size() const { return items_.size(); }

  // The first element; a zero one when there is none.
  T first() const { return empty() ? T{} : items_.front(); }

  const T& operator[](std::size_t index) const { return items_[index]; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }

  void reserve(std::size_t count) { items_.reserve(count); }
  void push_back(const T& item) { items_.push_back(item); }
  void append(std::span<const T> more) { items_.insert(items_.end(), more.begin(), more.end()); }

  // Filters in place and keeps the order.
  template <class Predicate>
  void keep_if(Predicate keep) {
    std::erase_if(items_, [&](const T& item) { return !keep(item); });
  }

 private:
  zone_vector<T> items_;
  bool failed_ = false;
};

}  // namespace qrx
