#pragma once

#include <memory>

namespace qrx {

template <auto Release>
struct released_by {
  template <class T>
  void operator()(T* object) const {
    static_cast<void>(Release(object));
  }
};

// Owns an object that has a release routine: `owner<cs_handle, cs_close>`. A caller who needs the
// routine's result calls it directly: `cs_close(db.release())`.
template <class T, auto Release>
using owner = std::unique_ptr<T, released_by<Release>>;

}  // namespace qrx
