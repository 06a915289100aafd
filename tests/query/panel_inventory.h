// A fixture that shows panels as text. Every panel asked for through it must also own up to each
// read that fails, and leave no block behind.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/dos/file.h"
#include "query/component_panel.h"
#include "small_inventory.h"
#include "testing/outline_text.h"

namespace qrx::testing {

// Runs a panel query again and again with a different read failing each time, then once
// undisturbed, and returns that last result as an outline. The fault runs and the final query
// share db and members, so a test that needs members must fill them before it asks. heading makes
// its query without these checks.
class panel_inventory : public small_inventory {
 protected:
  panel_inventory() {
    // The base class takes its handle before no_cache_ sets BUFFERCOUNT, so the handle is taken
    // again here, once the variable is in place.
    repository.close();
    db = repository.db();
  }

  std::string panel(const panel_request& request) {
    const std::size_t blocks = kr_objects_in_use();
    expect_faults_owned_up_to(request);
    std::string text = outline_text(db, query_component_panel(db, request, members));
    EXPECT_EQ(kr_objects_in_use(), blocks) << request.key;
    return text;
  }

  std::string panel(std::string_view class_name, std::string_view key) {
    return panel({class_name, key});
  }

  // "class label|key|extra text"
  std::string heading(const panel_request& request) {
    const owned_result result = query_component_panel(db, request, members).result;
    return result ? result->class_label + "|" + result->key + "|" + result->extra_text : "(none)";
  }

  std::string key_of(dbkey stored) { return read_record_key(db, stored).value_or("?"); }

  name_list members;

 private:
  void expect_faults_owned_up_to(const panel_request& request) {
    for (int failing = 1;; ++failing) {
      int reads = 0;
      dos::set_transfer_fault([&](dos::transfer) { return ++reads == failing; });
      const query_outcome outcome = query_component_panel(db, request, members);
      dos::set_transfer_fault({});
      ASSERT_TRUE(reads > 0 || !outcome.result) << "the reads went to a cache";
      // A run with fewer reads than failing met no fault and ends the loop: with 5 reads, runs 1
      // to 5 fail and run 6 returns.
      if (reads < failing) return;
      ASSERT_TRUE(outcome.incomplete) << request.key << ", read " << failing;
    }
  }

  scoped_variable no_cache_{"BUFFERCOUNT", "0"};
};

}  // namespace qrx::testing
