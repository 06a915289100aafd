/*
 * Holds the error state and heap functions that trees share. An operation starts by clearing the
 * code; a failing one records code, format and subject, from which the text is joined on request.
 * The count survives that start and sums failures until it is cleared.
 */
#include "support/kr_tree_state.h"

#include <array>
#include <cstdlib>
#include <limits>
#include <new>

#include "support/kr_format.h"

namespace qrx {

using namespace tree_state;

namespace {

struct short_text {
  std::array<char, 255> characters{};
  std::size_t length = 0;

  // Cuts the text after 255 characters and stores no terminating null.
  void assign(std::string_view text) { length = text.copy(characters.data(), characters.size()); }
  std::string_view view() const { return {characters.data(), length}; }
};

// A failed search is an everyday event, so the text is put together only when it is asked for.
struct tree_module_state {
  tree_error code = tree_error::none;
  std::int32_t error_count = 0;
  std::string_view error_format;
  short_text error_subject;
  short_text error_text;
  std::size_t heap_bytes = 0;
};

constinit tree_module_state state;

// The alignment pads the header, so the caller's bytes behind it are as aligned as the block
// itself.
struct alignas(std::max_align_t) heap_header {
  std::size_t size;
};

}  // namespace

void tree_state::begin_operation() { state.code = tree_error::none; }

std::nullptr_t tree_state::fail(tree_error code, std::string_view format,
                                std::string_view subject) {
  state.code = code;
  state.error_format = format;
  // Copied, since the caller's text may end with the call, as the one built in `kr_tree_alloc`
  // does.
  state.error_subject.assign(subject);
  if (state.error_count < std::numeric_limits<std::int32_t>::max()) ++state.error_count;
  return nullptr;
}

tree_error kr_terror_code() { return state.code; }

std::string_view kr_terror_text() {
  if (state.code == tree_error::none) return {};
  state.error_text.assign(formatted(state.error_format, state.error_subject.view()));
  // The view is into shared storage that the next call overwrites.
  return state.error_text.view();
}

std::int32_t kr_terror_count() { return state.error_count; }

void kr_terror_clear() {
  state.code = tree_error::none;
  state.error_count = 0;
}

void* kr_tree_alloc(std::size_t size) {
  begin_operation();
  // Without this limit a huge size plus the header could wrap round to a small request that
  // succeeds.
  const bool is_possible = size <= std::numeric_limits<std::ptrdiff_t>::max() - sizeof(heap_header);
  void* memory = is_possible ? std::calloc(1, sizeof(heap_header) + size) : nullptr;
  if (memory == nullptr) {
    return fail(
        tree_error::out_of_memory, "%s",
        formatted("insufficient memory, used %ld bytes, requested %d", state.heap_bytes, size));
  }
  state.heap_bytes += size;
  return new (memory) heap_header{size} + 1;
}

void kr_tree_free(void* block) {
  begin_operation();
  if (block == nullptr) return;
  heap_header* header = static_cast<heap_header*>(block) - 1;
  state.heap_bytes -= header->size;
  std::free(header);
}

}  // namespace qrx
