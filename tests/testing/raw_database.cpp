/*
 * Reads a database's files into plain structures and stops at the first fault, which is kept in
 * the result. `read_database` follows the chain of areas; each area's header is checked, then its
 * pages, which give either index entries or loose record parts. The parts are joined into records
 * only after the last page, because a record may go on in a later one. Fields are taken in file
 * order through a cursor that remembers an overrun, so a group can be read first and checked
 * afterwards.
 */
#include "testing/raw_database.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <optional>
#include <utility>

#include "platform/dos/drives.h"
#include "support/kr_bytes.h"
#include "testing/scratch_directory.h"

namespace qrx::testing::raw {
namespace {

constexpr std::uint8_t validity = 0xDB;
constexpr std::size_t area_header_size = 288;
constexpr std::size_t min_page_size = 400;
constexpr std::size_t page_header_size = 24;
constexpr std::size_t trailer_size = 4;
constexpr std::size_t slot_size = 2;
constexpr std::size_t part_header_size = 12;
constexpr std::size_t entity_definition_size = 24;

// Takes fields one after the other. Past the end it gives zeros, and remembers that it did.
struct cursor {
  std::string_view rest;
  bool overrun = false;

  std::string_view bytes(std::size_t count) {
    const std::string_view taken = rest.substr(0, count);
    overrun |= taken.size() < count;
    rest.remove_prefix(taken.size());
    return taken;
  }

  template <class T>
  T number() {
    const std::string_view field = bytes(sizeof(T));
    return overrun ? T{} : load_le<T>(bytes_of(field), 0);
  }

  std::uint8_t u8() { return number<std::uint8_t>(); }
  int i16() { return number<std::int16_t>(); }
  std::size_t u16() { return number<std::uint16_t>(); }
  std::uint32_t u32() { return number<std::uint32_t>(); }

  std::string_view text() {
    // Without a closing zero the text takes all that is left, and skipping the zero then sets
    // `overrun`.
    const std::string_view taken = bytes(std::min(rest.find('\0'), rest.size()));
    bytes(1);
    return taken;
  }

  bool is_used_up() const { return rest.empty() && !overrun; }
};

cursor at(std::string_view bytes, std::size_t offset) {
  cursor fields{bytes};
  fields.bytes(offset);
  return fields;
}

// Signs serve as marks in slots, lengths, types and data sizes, so arithmetic drops them.
std::size_t magnitude(int number) { return static_cast<std::size_t>(std::abs(number)); }

struct part {
  int length = 0;
  int type = 0;
  int data = 0;
  std::uint32_t next = 0;
  std::string_view body;
  std::size_t offset = 0;
  bool claimed = false;
};

struct reading {
  database db;
  // The parts hold views into these strings. A deque leaves its elements in place when another
  // area is added.
  std::deque<std::string> files;
  std::map<std::uint32_t, part> parts;
};

// Slots run backwards from the trailer: in a page of 400 bytes, slot 0 is at 394 and slot 1 at
// 392.
int slot_of(std::string_view bytes, std::size_t slot) {
  return at(bytes, bytes.size() - trailer_size - slot_size * (slot + 1)).i16();
}

// Pages

bool read_parts(reading& in, const page& frame, std::string_view bytes) {
  std::vector<std::pair<std::size_t, std::size_t>> extents;
  for (std::uint32_t slot = 0; slot < frame.count; ++slot) {
    const std::uint32_t key = frame.base + slot;
    const int offset = slot_of(bytes, slot);
    // A slot may be empty, but not the last one counted.
    if (offset == 0 && slot + 1 < frame.count) continue;
    if (offset <= 0) return reject(in.db, "dbkey %u: its slot holds %d", key, offset);

    cursor fields = at(bytes.substr(0, frame.free_offset), magnitude(offset));
    part found{.length = fields.i16(), .type = fields.i16(), .data = fields.i16()};
    const int reserved = fields.i16();
    found.next = fields.u32();
    // A length under 12 wraps round to a huge count, so it ends as an overrun and is rejected.
    found.body = fields.bytes(magnitude(found.length) - part_header_size);
    found.offset = magnitude(offset);
    if (fields.overrun || reserved != 0) return reject(in.db, "dbkey %u: bad part header", key);
    extents.emplace_back(found.offset, magnitude(found.length));
    in.parts.emplace_hint(in.parts.end(), key, found);
  }

  // In order of offset, each part must start where the one before it ends. Parts of 30 bytes at 24
  // and 20 bytes at 54 need a free offset of 74; a gap, an overlap or two slots for one part
  // fails.
  std::ranges::sort(extents);
  extents.emplace_back(frame.free_offset, 0);
  std::size_t end = page_header_size;
  for (const auto& [offset, length] : extents) {
    if (offset != end) return reject(in.db, "page %u: parts are not packed at %d", frame.base, end);
    end += length;
  }
  return true;
}

// A list starts with a 16-bit number of records, which follow the key. Any other entry starts with
// 32 bits: the record in a leaf, the child in a node. Lists stand only in leaves and hold at least
// two records.
std::optional<index_entry> take_index_entry(cursor& fields, bool in_leaf, bool is_list) {
  const std::uint32_t first = is_list ? fields.number<std::uint16_t>() : fields.u32();
  index_entry entry;
  entry.count = fields.u32();
  entry.key = fields.text();
  if (is_list) {
    for (std::uint32_t i = 0; i < first; ++i) entry.records.push_back(fields.u32());
  } else if (in_leaf) {
    entry.records.push_back(first);
  } else {
    entry.child = first;
  }
  if (fields.overrun || (in_leaf && entry.count != 1)) return std::nullopt;
  if (is_list && (!in_leaf || first < 2)) return std::nullopt;
  return entry;
}

bool read_index_page(database& db, const page& frame, std::string_view bytes) {
  if (frame.previous_free != 0 || frame.back_link != 0) {
    return reject(db, "index page %u has a chain or ring link", frame.base);
  }
  index_page& index = db.index_pages[frame.base];
  index.is_leaf = frame.trailer == leaf_kind;
  cursor fields = at(bytes.substr(0, frame.free_offset), page_header_size);
  for (std::uint32_t i = 0; i < frame.count; ++i) {
    const int slot = slot_of(bytes, i);
    // The view ends at the free offset, so the difference is the cursor's place in the page. Each
    // slot must point just there, 24 for the first entry; a negative one marks a list.
    const bool in_place = magnitude(slot) == frame.free_offset - fields.rest.size();
    auto entry = take_index_entry(fields, index.is_leaf, slot < 0);
    if (!in_place || !entry) return reject(db, "index page %u: bad entry %u", frame.base, i);
    index.entries.push_back(std::move(*entry));
  }

  if (!index.is_leaf) {
    index.tail = {.child = fields.u32(), .count = fields.u32()};
  } else if (frame.free_offset != page_header_size) {
    index.next_leaf = fields.u32();
  }
  return fields.is_used_up() || reject(db, "index page %u: bad link or tail", frame.base);
}

bool read_page(reading& in, std::string_view file, std::size_t offset) {
  database& db = in.db;
  const std::string_view bytes = file.substr(offset, db.page_size);
  // A page takes up `slots` dbkeys even if it uses fewer: with 50 slots, the third page starts at
  // 100. The count runs on across areas.
  const auto base = static_cast<std::uint32_t>(db.pages.size() * db.slots);

  cursor fields{bytes};
  page frame{.base = fields.u32(), .file_offset = offset};
  const bool is_valid = fields.u8() == validity && fields.u8() == 0;
  frame.free_offset = fields.u16();
  frame.free_bytes = fields.u16();
  const int reserved = fields.i16();
  frame.count = fields.u32();
  frame.previous_free = fields.u32();
  frame.back_link = fields.u32();
  frame.trailer = at(bytes, db.page_size - trailer_size).u32();

  if (!is_valid || reserved != 0 || frame.base != base || frame.count > db.slots) {
    return reject(db, "page %u: bad header", base);
  }
  // All must fill the page exactly: in 1000 bytes, a free offset of 100 and 3 slots leave 890
  // free. This also keeps the later slot reads inside the page.
  const std::size_t directory = slot_size * frame.count + trailer_size;
  if (frame.free_offset < page_header_size ||
      frame.free_offset + frame.free_bytes + directory != db.page_size) {
    return reject(db, "page %u: free offset %d, %d free bytes and %u slots don't add up", base,
                  frame.free_offset, frame.free_bytes, frame.count);
  }
  if (frame.previous_free != 0 && frame.count != 0) {
    return reject(db, "page %u: in the free ring with %u slots in use", base, frame.count);
  }
  db.pages.push_back(frame);
  return frame.is_index() ? read_index_page(db, frame, bytes) : read_parts(in, frame, bytes);
}

// Areas

struct area_header {
  std::uint32_t first_key = 0;
  std::uint32_t first_page_end = 0;
  std::uint32_t planned_pages = 0;
  std::uint32_t hash_bytes = 0;
  std::uint32_t free_anchor = 0;
  std::uint32_t first_page_number = 0;
  int twenty = 0;
  std::size_t page_size = 0;
  std::uint32_t slots = 0;
  std::string_view next_area;
};

std::optional<area_header> header_of(std::string_view file) {
  cursor fields{file};
  area_header header{fields.u32(), fields.u32(), fields.u32(),
                     fields.u32(), fields.u32(), fields.u32(),
                     fields.i16(), fields.u16(), fields.number<std::uint16_t>()};
  cursor name{fields.bytes(256)};
  header.next_area = name.text();
  // The page size must be tested before the padding is measured, since a size under 289 would make
  // that subtraction wrap.
  if (name.overrun || fields.u8() != validity || fields.u8() != 0 || header.twenty != 20 ||
      header.page_size < min_page_size || header.slots <= node_kind ||
      header.first_page_end != header.first_key + header.slots - 1) {
    return std::nullopt;
  }
  const std::string_view padding = fields.bytes(header.page_size - area_header_size - 1);
  const std::uint8_t in_use = fields.u8();
  if (fields.overrun || padding.find_first_not_of('\0') != std::string_view::npos ||
      (in_use != 0 && in_use != ' ' && in_use != '~')) {
    return std::nullopt;
  }
  return header;
}

// Without pages yet, this is the first area, the only one with a hash table or a free anchor. A
// later one carries on the numbering: after 10 pages of 50 slots, its first dbkey is 500 and its
// first page number 11. An area named twice fails here, so a looping chain ends.
bool fits_the_chain(const database& db, const area_header& header) {
  if (db.pages.empty()) {
    return header.first_key == 0 && header.first_page_number == 0 && header.hash_bytes != 0 &&
           header.hash_bytes % 4 == 0;
  }
  return header.page_size == db.page_size && header.slots == db.slots &&
         header.first_key == db.pages.size() * db.slots &&
         header.first_page_number == db.pages.size() + 1 && header.hash_bytes == 0 &&
         header.free_anchor == 0;
}

// Gives the next area's name, which is empty at the end of the chain and after a fault.
std::string read_area(reading& in, const std::string& name) {
  database& db = in.db;
  const std::string_view file =
      in.files.emplace_back(read_file(dos::to_host_path(name).value_or("")));
  const auto header = header_of(file);
  if (!header || !fits_the_chain(db, *header)) {
    reject(db, "%s: missing, or its header is bad", name);
    return {};
  }
  const std::size_t start = header->page_size + header->hash_bytes;
  if (file.size() <= start || (file.size() - start) % header->page_size != 0) {
    reject(db, "%s: %d bytes are no whole number of pages", name, file.size());
    return {};
  }

  if (db.pages.empty()) {
    db.page_size = header->page_size;
    db.slots = header->slots;
    db.free_anchor = header->free_anchor;
    cursor table{file.substr(db.page_size, header->hash_bytes)};
    while (!table.rest.empty()) db.buckets.push_back(table.u32());
  }
  for (std::size_t offset = start; offset < file.size(); offset += db.page_size) {
    if (!read_page(in, file, offset)) return {};
  }
  return std::string(header->next_area);
}

// Records

// The used entries of one part. The free ones come last.
bool take_links(cursor& fields, record& whole) {
  bool met_free_entry = false;
  while (!fields.rest.empty()) {
    link entry;
    // A catalog entry is only a 4-byte partner; others have 8 bytes, with the code and a zero
    // before it.
    if (whole.type != catalog) {
      entry.code = fields.i16();
      if (fields.i16() != 0) return false;
    }
    entry.partner = fields.u32();
    const bool is_used = whole.type == catalog ? entry.partner != 0 : entry.code != 0;
    if (is_used && met_free_entry) return false;
    if (is_used) whole.links.push_back(entry);
    met_free_entry = !is_used;
  }
  return !fields.overrun;
}

// What the next part of a record may still bring.
enum class stage { name, data, links };

// A continuation's signs must tell what it carries.
bool continues(const part& piece, const record& whole, stage reached) {
  if (piece.length >= 0 || std::abs(piece.type) != whole.type) return false;
  // A negative data size says that the part still carries some of the name. Later, size 0 means
  // links alone, and a positive size with a negative type means more data.
  if (reached == stage::name) return piece.data < 0;
  return piece.data == 0 || (reached == stage::data && piece.data > 0 && piece.type < 0);
}

bool take_part(const part& piece, record& whole, stage& reached) {
  cursor fields{piece.body};
  if (reached == stage::name) {
    whole.name += fields.text();
    // The whole part was name and the next one goes on with it, so a first part must give no data
    // size and a continuation a negative one.
    if (fields.overrun) return piece.length > 0 ? piece.data == 0 : piece.data < 0;
    reached = stage::data;
  }
  whole.data += fields.bytes(magnitude(piece.data));
  if (!fields.rest.empty() || (piece.length < 0 && piece.data == 0)) reached = stage::links;
  return take_links(fields, whole);
}

// A relation definition is two bytes and one non-empty text with nothing after it. Records that
// define nothing need only a type of 3 or more, which turns away zero and negative types.
bool is_whole(const record& whole) {
  if (whole.type == entity_definition) return whole.data.size() == entity_definition_size;
  if (whole.type != relation_definition) return whole.type >= catalog;
  cursor fields = at(whole.data, 2);
  return !fields.text().empty() && fields.is_used_up();
}

// Follows a record's parts from the first. Each is claimed as it is taken, so a chain that loops
// or runs into another record is a fault and not an endless walk.
bool assemble(reading& in, std::uint32_t key, const part& first) {
  record whole{.type = first.type, .offset = first.offset};
  stage reached = first.type == catalog ? stage::links : stage::name;
  std::uint32_t next = key;
  // The test comes last because dbkey 0 can itself start a record, while as a link it ends the
  // chain.
  do {
    const auto found = in.parts.find(next);
    if (found == in.parts.end() || found->second.claimed) {
      return reject(in.db, "record %u: part %u is missing or in use twice", key, next);
    }
    part& piece = found->second;
    piece.claimed = true;
    const bool belongs = next == key ? piece.data >= 0 : continues(piece, whole, reached);
    if (!belongs || !take_part(piece, whole, reached)) {
      return reject(in.db, "record %u: part %u is malformed", key, next);
    }
    whole.parts.push_back(next);
    next = piece.next;
  } while (next != 0);

  if (reached == stage::name || !is_whole(whole)) {
    return reject(in.db, "record %u is incomplete", key);
  }
  in.db.records.emplace_hint(in.db.records.end(), key, std::move(whole));
  return true;
}

bool read_records(reading& in) {
  for (const auto& [key, piece] : in.parts) {
    if (piece.length > 0 && !assemble(in, key, piece)) return false;
  }
  // Every first part has drawn in its chain by now, so one still unclaimed is a continuation that
  // nothing leads to.
  for (const auto& [key, piece] : in.parts) {
    if (!piece.claimed) return reject(in.db, "part %u belongs to no record", key);
  }
  return true;
}

}  // namespace

database read_database(std::string_view name) {
  reading in;
  std::string file = std::string(name) + ".mdb";
  while (!file.empty()) file = read_area(in, file);
  // After a fault some pages may be unread, and sound records would seem to lack parts.
  if (in.db.fault.empty()) read_records(in);
  return std::move(in.db);
}

const page* page_of(const database& db, std::uint32_t key) {
  return key / db.slots < db.pages.size() ? &db.pages[key / db.slots] : nullptr;
}

int defined_id(const record& definition) {
  return at(definition.data, definition.type == entity_definition ? 2 : 0).i16();
}

// Meant for entity definitions; in a relation definition the same two bytes are the id.
bool is_indexed(const record& definition) { return at(definition.data, 0).i16() != 0; }

std::uint32_t index_root(const record& definition) { return at(definition.data, 16).u32(); }

}  // namespace qrx::testing::raw
