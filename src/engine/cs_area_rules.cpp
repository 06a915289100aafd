#include "engine/cs_area_rules.h"

#include <algorithm>
#include <array>
#include <optional>

#include "engine/cs_format.h"
#include "engine/cs_status.h"

namespace qrx {
namespace {

// A recovery only asks, so the status stays as it was.
std::optional<cs_areahdr> header_in(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < area_header_size) return std::nullopt;
  std::array<std::uint8_t, area_header_size> copy{};
  std::copy_n(bytes.begin(), area_header_size, copy.begin());
  const cs_code status = cs_status;
  auto header = load_area_header(copy);
  cs_status = status;
  return header;
}

std::optional<std::string> next_area(std::span<const std::uint8_t> bytes) {
  auto header = header_in(bytes);
  if (!header) return std::nullopt;
  return std::move(header->next_file);
}

// As `open_areas_after` demands: the dbkeys go on where the previous area's end, in pages of the
// same size. So the chain cannot lead back to an earlier area, nor to a first one.
bool follows(std::span<const std::uint8_t> previous_bytes, std::int64_t previous_length,
             std::span<const std::uint8_t> next_bytes) {
  const auto previous = header_in(previous_bytes);
  const auto next = header_in(next_bytes);
  if (!previous || !next || next->first == 0 || next->page_size != previous->page_size ||
      next->slots_per_page != previous->slots_per_page) {
    return false;
  }
  const std::int64_t pages = (previous_length - previous->hash_bytes) / previous->page_size - 1;
  return pages >= 1 &&
         next->first == previous->first + std::uint64_t(pages) * previous->slots_per_page;
}

std::optional<std::int64_t> least_length(std::span<const std::uint8_t> bytes) {
  const auto header = header_in(bytes);
  if (!header) return std::nullopt;
  return 2 * std::int64_t{header->page_size} + header->hash_bytes;
}

bool same_form(std::span<const std::uint8_t> one_bytes, std::span<const std::uint8_t> other_bytes) {
  const auto one = header_in(one_bytes);
  const auto other = header_in(other_bytes);
  return one && other && one->first == other->first && one->page_size == other->page_size &&
         one->slots_per_page == other->slots_per_page && one->hash_bytes == other->hash_bytes;
}

constexpr dos::area_rules rules{
    .header_size = area_header_size,
    .next_area = next_area,
    .follows = follows,
    .least_length = least_length,
    .same_form = same_form,
};

}  // namespace

const dos::area_rules& area_chain_rules() { return rules; }

}  // namespace qrx
