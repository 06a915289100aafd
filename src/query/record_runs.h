// Following one link after another: along the construct chain, or from paragraph to paragraph.
#pragma once

#include <unordered_set>
#include <vector>

#include "engine/cs_types.h"

namespace qrx {

struct record_run {
  std::vector<dbkey> passed;
  dbkey stop = 0;  // the record that ended the run; 0 when the links ran out or came round
};

// The records from `first` on, each the `next` of the one before, until one `is_stop`.
template <class Next, class IsStop>
record_run run_until(dbkey first, Next next, IsStop is_stop) {
  record_run run;
  std::unordered_set<dbkey> met;
  for (dbkey record = first; record != 0 && met.insert(record).second; record = next(record)) {
    if (is_stop(record)) {
      run.stop = record;
      break;
    }
    run.passed.push_back(record);
  }
  return run;
}

}  // namespace qrx
