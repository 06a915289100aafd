#include "engine/cs_format.h"

#include <algorithm>

#include "engine/cs_failure.h"

namespace qrx {
namespace {

namespace field {
constexpr cs_field<dbkey> first{0};
constexpr cs_field<dbkey> last_of_first_page{4};
constexpr cs_field<std::uint32_t> planned_pages{8};
constexpr cs_field<std::uint32_t> hash_bytes{12};
constexpr cs_field<std::uint32_t> first_page_number{20};
constexpr cs_field<std::uint16_t> fixed{24};
constexpr cs_field<std::uint16_t> page_size{26};
constexpr cs_field<std::uint16_t> slots_per_page{28};
constexpr cs_field<std::uint8_t> validity{286};
}  // namespace field

constexpr int fixed_value = 20;
constexpr std::size_t hashed_name_bytes = 256;

bool is_possible(const cs_areahdr& header) {
  return header.page_size >= min_page_size && header.page_size <= max_page_size &&
         header.slots_per_page >= min_slots_per_page &&
         header.slots_per_page <= max_slots_per_page && header.hash_bytes % hash_entry_size == 0 &&
         (header.first == 0) == (header.hash_bytes != 0) &&
         header.next_file.size() < next_file_size;
}

}  // namespace

std::optional<cs_areahdr> load_area_header(
    const std::array<std::uint8_t, area_header_size>& bytes) {
  if (load_field(bytes, field::validity) != validity_byte) {
    return fault(cs_code::invalid, std::nullopt);
  }
  cs_areahdr header{
      .first = load_field(bytes, field::first),
      .planned_pages = load_field(bytes, field::planned_pages),
      .hash_bytes = load_field(bytes, field::hash_bytes),
      .page_size = load_field(bytes, field::page_size),
      .slots_per_page = load_field(bytes, field::slots_per_page),
      .next_file =
          std::string(load_text(byte_view(bytes).subspan(next_file_offset, next_file_size))),
  };
  if (!is_possible(header)) return damaged(std::nullopt);
  return header;
}

void store_area_header(byte_span page, const cs_areahdr& header) {
  store_field(page, field::first, header.first);
  store_field(page, field::last_of_first_page, header.first + header.slots_per_page - 1);
  store_field(page, field::planned_pages, header.planned_pages);
  store_field(page, field::hash_bytes, header.hash_bytes);
  store_field(page, field::first_page_number,
              header.first == 0 ? 0 : header.first / header.slots_per_page + 1);
  store_field(page, field::fixed, fixed_value);
  store_field(page, field::page_size, header.page_size);
  store_field(page, field::slots_per_page, header.slots_per_page);
  store_text(page.subspan(next_file_offset, next_file_size), header.next_file);
  store_field(page, field::validity, validity_byte);
}

std::uint32_t bucket_count_for(std::uint32_t planned_records) {
  constexpr std::array<std::uint32_t, 12> primes{2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};
  std::uint32_t count = planned_records;
  while (std::ranges::any_of(primes, [&](std::uint32_t prime) { return count % prime == 0; })) {
    ++count;
  }
  return count;
}

std::uint32_t name_hash(std::string_view name) {
  byte_view rest = bytes_of(name.substr(0, hashed_name_bytes));
  std::uint32_t hash = 0;
  for (std::uint32_t weight = 1; !rest.empty(); ++weight) {
    const std::size_t size = std::min(rest.size(), sizeof(std::uint32_t));
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < size; ++i) word |= std::uint32_t{rest[i]} << (8 * i);
    hash += word / weight + word * weight;
    rest = rest.subspan(size);
  }
  return hash;
}

}  // namespace qrx
