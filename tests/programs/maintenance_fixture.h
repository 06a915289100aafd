// What the tests of the unload and relink programs share.
#pragma once

#include <gmock/gmock.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cs_records.h"
#include "portfolio/source.h"
#include "programs/unload/unload.h"
#include "repository/component_model.h"
#include "repository/navigation.h"
#include "testing/captured_log.h"
#include "testing/scratch_repository.h"

namespace qrx::testing {

using lines = std::vector<std::string>;

inline const auto& model = component_schema;

// The repository is open after every step, so that the handles of `model` are valid.
class maintenance_test : public ::testing::Test {
 protected:
  cs_handle* db() { return repository.db(); }

  // The numbers of the messages since the last call. A '?' is an argument that doesn't fit its
  // text.
  std::vector<int> take_messages() {
    const std::string text = log.text();
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("?")));
    return captured_log::numbers_in(text);
  }

  // Unloads a file, which must draw exactly these messages and leave the database sound.
  void unload(std::string_view name, const std::vector<int>& messages = {}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(unload_loaded_file(repository.session(), name), file_outcome::done);
    EXPECT_EQ(take_messages(), messages);
    EXPECT_TRUE(repository.is_sound());
    db();
  }

  // The records and links, without the counters of codes, which never go back.
  lines inventory() {
    lines all = repository.contents();
    db();
    std::erase_if(all, [](const std::string& line) { return line.starts_with("LastCode "); });
    return all;
  }

  // What the inventory has now that it didn't have then, and the reverse.
  lines added_since(const lines& then) { return difference(inventory(), then); }
  lines removed_since(const lines& then) { return difference(then, inventory()); }

  dbkey record(entity_type_handle type, std::string_view key) {
    return portfolio::add_record(db(), type, key);
  }

  void relate(dbkey from, relation_type_handle relation, dbkey to) {
    portfolio::add_link(db(), from, relation, to);
  }

  // The keys of a record's partners.
  lines keys_of(dbkey owner, relation_type_handle relation) {
    lines keys;
    for (const dbkey partner : related(db(), owner, relation)) {
      keys.push_back(read_record_key(db(), partner).value_or("?"));
    }
    return keys;
  }

  // Gives the constructs.
  std::vector<dbkey> store_text(std::string_view name, const lines& texts,
                                std::string_view file_type = "TEXT") {
    portfolio::source file = portfolio::begin_source(db(), name, file_type);
    std::vector<dbkey> constructs;
    for (const std::string& text : texts) constructs.push_back(add_construct(file, "TEXT", text));
    finish_source(file);
    return constructs;
  }

  scratch_repository repository;
  captured_log log;

 private:
  static lines difference(const lines& a, const lines& b) {
    lines only_in_a;
    std::ranges::set_difference(a, b, std::back_inserter(only_in_a));
    return only_in_a;
  }
};

}  // namespace qrx::testing
