// What the tests of the unload and relink programs share.
#pragma once

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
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
#include "testing/programs.h"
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
    lines all = inventory_of(repository);
    db();
    return all;
  }

  // What the repository holds, and what the three reports say of it.
  struct observed {
    lines inventory;
    std::string reports;
    bool operator==(const observed&) const = default;
  };

  observed now() {
    observed seen{inventory_of(repository), reports_of(repository)};
    db();
    return seen;
  }

  // What a new repository holds and reports once each step has stored its files in it. A null step
  // is a text file that takes a code which a file has here, and goes again at the end.
  observed new_repository(const std::vector<std::function<void(cs_handle*)>>& steps) {
    repository.close();
    observed seen;
    {
      scratch_repository fresh;
      lines stand_ins;
      for (const auto& step : steps) {
        if (step) {
          step(fresh.db());
          continue;
        }
        stand_ins.push_back("STANDIN" + std::to_string(stand_ins.size()) + ".TXT");
        portfolio::source text = portfolio::begin_source(fresh.db(), stand_ins.back(), "TEXT");
        add_construct(text, "TEXT", "A LINE");
        finish_source(text);
      }
      for (const std::string& name : stand_ins) {
        EXPECT_EQ(unload_loaded_file(fresh.session(), name), file_outcome::done);
      }
      seen = {inventory_of(fresh), reports_of(fresh)};
    }
    EXPECT_EQ(take_messages(), std::vector<int>{});
    db();
    return seen;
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
  static lines inventory_of(scratch_repository& held) {
    lines all = held.contents();
    std::erase_if(all, [](const std::string& line) { return line.starts_with("LastCode "); });
    return all;
  }

  // Run where the repository is, each with its date left out.
  static std::string reports_of(scratch_repository& held) {
    held.close();
    std::string all;
    for (const char* program : {"qrxunrsl", "qrxmissc", "qrxunref"}) {
      const std::filesystem::path report = held.path() / "report.txt";
      std::filesystem::remove(report);
      const run_result result =
          run_program({program, "-L", "report.log", "-R", "TDX", "-O", "report.txt"});
      EXPECT_EQ(result.status, 0) << program << result.output;
      for (const std::string& line : read_lines(report)) {
        if (line.find("Generated on:") == std::string::npos) all += line + "\n";
      }
    }
    return all;
  }

  static lines read_lines(const std::filesystem::path& path) {
    lines all;
    std::string text = read_file(path);
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t end = std::min(text.find('\n', start), text.size());
      all.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return all;
  }

  static lines difference(const lines& a, const lines& b) {
    lines only_in_a;
    std::ranges::set_difference(a, b, std::back_inserter(only_in_a));
    return only_in_a;
  }
};

}  // namespace qrx::testing
