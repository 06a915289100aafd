// The engine's raw memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/cs_page.h"
#include "support/kr_memory.h"

namespace qrx {

using cs_block = owner<std::uint8_t, kr_freemem>;

// A zero-filled zone block; null when the count or the size is 0.
inline cs_block cs_calloc(std::size_t count, std::size_t size) {
  if (count == 0 || size == 0) return nullptr;
  return cs_block(static_cast<std::uint8_t*>(kr_getmem_unlimited(count * size)));
}

// A page and the memory behind it.
struct page_buffer {
  cs_block memory;
  cs_page page;
};

inline page_buffer make_page_buffer(std::size_t page_size) {
  page_buffer buffer{.memory = cs_calloc(1, page_size)};
  buffer.page.bytes = {buffer.memory.get(), page_size};
  return buffer;
}

}  // namespace qrx
