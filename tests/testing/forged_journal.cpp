/*
 * Builds the bytes of a journal: a 32-byte file header, then for each record a 32-byte header and
 * its bytes. Numbers go in with the low byte first, whatever the host's byte order, and each
 * record's check is worked out from its finished header.
 */
#include "testing/forged_journal.h"

namespace qrx::testing {
namespace {

constexpr std::uint64_t unit = 1;

template <class T>
void append_number(std::string& bytes, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    bytes += static_cast<char>(static_cast<std::uint64_t>(value) >> (8 * i) & 0xFF);
  }
}

std::uint32_t word_at(const std::string& bytes, std::size_t at) {
  std::uint32_t word = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    word |= std::uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  }
  return word;
}

// FNV-1a over the seven words after the check.
std::uint32_t check_of(const std::string& header) {
  std::uint32_t hash = 2166136261U;
  // The check covers the length of the record's bytes, but not the bytes themselves.
  for (std::size_t at = 4; at < 32; at += 4) hash = (hash ^ word_at(header, at)) * 16777619U;
  return hash;
}

}  // namespace

std::string forged_journal(const std::vector<journal_entry>& records) {
  std::string journal = "QRXUNDO2";
  append_number(journal, unit);
  append_number(journal, unit);
  append_number<std::uint64_t>(journal, 0);
  for (const journal_entry& entry : records) {
    // Four bytes hold the place of the check, so that the seven words stand at offsets 4 to 28,
    // where `check_of` reads them.
    std::string header(4, '\0');
    append_number(header, static_cast<std::uint32_t>(entry.kind));
    append_number(header, unit);
    append_number(header, entry.place);
    append_number(header, entry.area);
    append_number(header, static_cast<std::uint32_t>(entry.bytes.size()));
    const std::uint32_t check = check_of(header);
    header.erase(0, 4);
    std::string checked;
    append_number(checked, check);
    journal += checked + header + entry.bytes;
  }
  return journal;
}

}  // namespace qrx::testing
