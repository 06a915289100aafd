/*
 * Writes trace lines while a stream is open. The first call of `cs_iocnt` looks up VTIOCNT, unless
 * `cs_iocntopen` came earlier; the outcome is kept in `trace`, so the variable is read at most
 * once.
 */
#include "engine/cs_trace.h"

#include <array>

#include "platform/dos/environment.h"
#include "platform/dos/stream.h"
#include "support/kr_format.h"

namespace qrx {
namespace {

// Indexed by the value of `traced`, so the order must follow that enum: `findrel` is 4.
constexpr std::array<std::string_view, 6> operation_names{"nothing", "find",    "store",
                                                          "relate",  "findrel", "findall"};

struct trace_state {
  bool decided = false;
  dos::stream file;
};

trace_state trace;

}  // namespace

void cs_iocnt(traced operation, std::string_view key, dbkey record) {
  if (!trace.decided) {
    trace.decided = true;
    if (const auto file = dos::environment("VTIOCNT")) {
      trace.file = dos::open_stream(*file, dos::stream_mode::write);
    }
  }
  if (!trace.file) return;
  dos::write_text(trace.file.get(),
                  formatted("%9ld %-7s %5ld %5ld %5ld %5ld %s\n", record,
                            operation_names[static_cast<std::size_t>(operation)],
                            cs_io.pages_written, cs_io.pages_read, cs_io.continuation_steps,
                            cs_io.chain_steps, key.empty() ? "(null)" : key));
}

void cs_iocntopen(std::string_view file) {
  // It counts as decided even if the open below fails: tracing is then off, and VTIOCNT is not
  // consulted.
  trace = {.decided = true};
  trace.file = dos::open_stream(file, dos::stream_mode::write);
  if (trace.file) {
    dos::write_text(trace.file.get(), "    dbkey function write  read chain oflow key\n\n");
  }
}

void cs_iocntreset() { cs_io = {}; }

}  // namespace qrx
