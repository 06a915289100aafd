// A small database in a directory of its own, and ways to look at and damage its bytes.
#pragma once

#include <gmock/gmock.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cs_database.h"
#include "engine/cs_dictionary.h"
#include "engine/cs_handle.h"
#include "engine/cs_links.h"
#include "engine/cs_parameters.h"
#include "engine/cs_records.h"
#include "testing/raw_database.h"
#include "testing/scratch_directory.h"
#include "testing/structure_check.h"

namespace qrx::testing {

// Lets a test start, and the next one too, with the default parameters and a clear status.
struct engine_scratch {
  scratch_directory directory;

  engine_scratch() { reset(); }
  ~engine_scratch() { reset(); }

  static void reset() {
    cs_parameters = {};
    cs_status = cs_code::ok;
  }
};

struct database_shape {
  int page_size = 4096;
  int slots = 100;
  int planned_records = 1;  // one bucket, so that it is plain where a record goes
};

// One handle, with the types that most tests need.
struct open_database {
  cs_database handle;
  cs_handle* db = nullptr;
  entity_type_handle item = nullptr;   // 4 link slots, indexed
  entity_type_handle plain = nullptr;  // no link slots, no index
  relation_type_handle uses = nullptr;

  void take(cs_database opened) {
    handle = std::move(opened);
    db = handle.get();
    item = cs_define(db, "Item", 4, name_index::kept);
    plain = cs_define(db, "Plain", 0, name_index::none);
    uses = cs_definerel(db, "uses", "isUsedBy");
  }

  void reopen() {
    handle.reset();
    take(cs_open("db"));
  }

  dbkey store(entity_type_handle type, std::string_view name, std::string_view data = {}) const {
    return cs_store(db, type, name, bytes_of(data));
  }

  std::optional<std::string> data_of(dbkey record) const {
    std::vector<std::uint8_t> data(max_record_size);
    const auto found = cs_findpos(db, record, data);
    if (!found) return std::nullopt;
    return std::string(chars_of(byte_view(data).first(found->data_size)));
  }
};

// "db.mdb", with those types.
struct test_database : engine_scratch, open_database {
  explicit test_database(database_shape shape = {}) {
    cs_setparam(CS_PAGESIZE, shape.page_size);
    cs_setparam(CS_SLOTSPERPAGE, shape.slots);
    take(cs_create("db", shape.planned_records));
  }
};

// Runs `work` in so many processes, which start it at the same moment. Gives how many succeeded.
inline int successes_of(int processes, const std::function<bool(int)>& work) {
  std::array<int, 2> gate{};
  EXPECT_EQ(::pipe(gate.data()), 0);
  for (int number = 0; number < processes; ++number) {
    if (::fork() != 0) continue;
    ::close(gate[1]);
    char ignored = 0;
    ::_exit(::read(gate[0], &ignored, 1) == 0 && work(number) ? 0 : 1);
  }
  ::close(gate[0]);
  ::close(gate[1]);
  int successes = 0;
  for (int status = 0; ::wait(&status) > 0;) successes += status == 0 ? 1 : 0;
  return successes;
}

inline open_database second_handle() {
  open_database other;
  other.reopen();
  return other;
}

// The status after a call that must fail, which starts with a clear one.
template <class Call>
cs_code refusal(Call call) {
  cs_status = cs_code::ok;
  EXPECT_FALSE(call());
  return cs_status;
}

#define EXPECT_REFUSED(call, code) EXPECT_EQ(refusal([&] { return call; }), cs_code::code)

// Text in which a misplaced piece shows.
inline std::string varied_text(std::size_t size, std::size_t seed = 0) {
  std::string text;
  for (std::size_t i = seed; text.size() < size; ++i) text += std::to_string(i) + ',';
  return text.substr(0, size);
}

template <class T>
T number_at(const std::string& bytes, std::size_t offset) {
  return load_le<T>(bytes_of(bytes), offset);
}

template <class T>
void put_number(std::size_t offset, T value, const char* file = "db.mdb") {
  std::vector<std::uint8_t> bytes(sizeof(T));
  store_le<T>(bytes, 0, value);
  std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
  stream.seekp(static_cast<std::streamoff>(offset)) << chars_of(bytes);
}

// Where in its file the page of a dbkey lies, and the part that it names.
inline std::size_t page_position(dbkey key) {
  const raw::database stored = raw::read_database("db");
  return raw::page_of(stored, key)->file_offset;
}

inline std::size_t part_position(dbkey key) {
  const raw::database stored = raw::read_database("db");
  const std::size_t page = raw::page_of(stored, key)->file_offset;
  const std::size_t slot = page + stored.page_size - 6 - 2 * (key % stored.slots);
  return page + number_at<std::uint16_t>(read_file("db.mdb"), slot);
}

inline std::vector<dbkey> parts_of(dbkey record) {
  return raw::read_database("db").records.at(record).parts;
}

}  // namespace qrx::testing
