#include "engine/cs_chain_landings.h"

namespace qrx {
namespace {

std::uint64_t key_of(dbkey start, std::size_t size) {
  return (std::uint64_t{start} << 32) | static_cast<std::uint32_t>(size);
}

}  // namespace

std::optional<chain_landing> remembered_landing(const cs_handle* db, dbkey start,
                                                std::size_t size) {
  const auto found = db->chain_landings.find(key_of(start, size));
  if (found == db->chain_landings.end()) return std::nullopt;
  return found->second;
}

void note_landing(cs_handle* db, const std::vector<passed_page>& passed, std::size_t size,
                  dbkey landing, std::uint64_t steps) {
  for (const passed_page& page : passed) {
    db->chain_landings[key_of(page.base, size)] = {landing, steps - page.steps};
  }
}

void forget_landings(cs_handle* db) { db->chain_landings.clear(); }

}  // namespace qrx
