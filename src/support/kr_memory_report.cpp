// What the allocator has to say: its statistics, and its reports of damage and exhaustion.
#include <algorithm>
#include <string>

#include "platform/dos/environment.h"
#include "platform/dos/stream.h"
#include "support/kr_error.h"
#include "support/kr_symbol.h"
#include "support/kr_tree.h"
#include "support/kr_zones.h"

namespace qrx {

using namespace zones;

namespace {

// Indexed by zone number, so the order must follow that of the zones.
constexpr std::array<std::string_view, zone_count> zone_names = {
    "Deuce Zone", "Quad Zone", "Octal Zone", "Symbol Zone", "Small Zone", "Large Zone"};

// Longer than a column, and cut to its eleven characters by heading_line.
constexpr std::string_view dots = "....................";
constexpr std::string_view rule = "====================";

// The title is padded or cut to 11 characters, and a column takes 2 blanks and 11 characters.
// These widths match those in figures, so that numbers stand beneath their headings.
std::string heading_line(std::string_view title, std::initializer_list<std::string_view> columns) {
  std::string line = formatted("%-11.11s", title);
  for (const std::string_view column : columns) line += formatted("  %11.11s", column);
  return line + '\n';
}

// Without its line end.
std::string figures(std::string_view label, std::initializer_list<std::uint64_t> columns) {
  std::string line = formatted("%11.11s", label);
  for (const std::uint64_t column : columns) line += formatted("  %11lu", column);
  return line;
}

// Rounds to the nearest whole number, a half upwards: 10 bytes in 4 objects give (10 + 2) / 4 = 3.
// A count of 0 gives 0 instead of a division by zero.
std::uint64_t rounded_quotient(std::uint64_t total, std::uint64_t count) {
  return count == 0 ? 0 : (total + count / 2) / count;
}

// The three lines differ only in which figure of a tally they show, so the lambda takes a pointer
// to that member and applies it to blocks, objects and bytes alike. The text after_highest ends
// the first line, where a zone has its MAX. SIZE column.
std::string usage_lines(const zone_usage& usage, std::string_view after_highest) {
  const auto line = [&](std::string_view label, std::uint64_t tally::*figure) {
    const std::uint64_t objects = usage.objects.*figure;
    const std::uint64_t bytes = usage.bytes.*figure;
    return figures(label, {usage.blocks.*figure, objects, bytes, rounded_quotient(bytes, objects)});
  };
  return formatted("%s%s\n%s\n%s\n", line("HIGHEST:", &tally::highest), after_highest,
                   line("IN USE:", &tally::in_use), line("USED:", &tally::ever));
}

// The highest figure here is the sum of the zones' own highest figures, not a peak measured over
// all zones at once. The largest request is not combined, which is why the totals have one column
// fewer.
zone_usage total_usage() {
  zone_usage total;
  for (const zone_usage& usage : counters.by_zone) {
    for (const auto kind : {&zone_usage::blocks, &zone_usage::objects, &zone_usage::bytes}) {
      (total.*kind).highest += (usage.*kind).highest;
      (total.*kind).in_use += (usage.*kind).in_use;
      (total.*kind).ever += (usage.*kind).ever;
    }
  }
  return total;
}

std::string storage_table() {
  std::string text =
      heading_line("STORAGE...", {"BLOCKS", "OBJECTS", "TOT. SIZE", "AVG. SIZE", "MAX. SIZE"});
  for (std::size_t zone = 0; zone < zone_count; ++zone) {
    const zone_usage& usage = counters.by_zone[zone];
    text += heading_line(zone_names[zone], {dots, dots, dots, dots, dots});
    text += usage_lines(usage, formatted("  %11lu", usage.largest_request));
  }
  text += heading_line("(totals)", {rule, rule, rule, rule});
  return text + usage_lines(total_usage(), "") + '\n';
}

// Objects count as direct calls, blocks and wholesale releases as indirect ones. An object given
// back by kr_release_all_zones thus appears under kr_freemem in the INDIRECT line.
std::string calls_table() {
  const std::uint64_t blocks = total_usage().blocks.ever;
  const std::uint64_t objects = total_usage().objects.ever;
  std::string text = heading_line(
      "CALLS...", {"kr_allocate", "kr_getmem", "kr_freemem", "+free(BAD?)", "+free(NULL)"});
  text += figures(" DIRECT:",
                  {0, objects, counters.releases, counters.bad_releases, counters.null_releases}) +
          '\n';
  text += figures(" INDIRECT:", {blocks, 0, counters.wholesale_releases}) + '\n';
  text += heading_line("(totals)", {rule, rule, rule, "", "+get(len=0)"});
  text += figures("COMBINED:", {blocks, objects, counters.releases + counters.wholesale_releases});
  // The leading blanks skip the empty fourth column, which puts the count of size 0 requests under
  // its heading on the line that figures left open.
  return text + formatted("               %11lu\n", counters.requests_by_size[0]);
}

std::string histogram() {
  constexpr std::uint64_t longest_bar = 65;
  const auto& cells = counters.requests_by_size;
  // One star stands for this many calls, chosen to bring the longest bar near 65. A largest cell
  // of 650 gives a scale of 10 and 65 stars; 97 still gives (97 + 32) / 65 = 1 and so 97 stars,
  // while 98 gives 2 and 49 stars. Below 33 the quotient is 0, and the minimum of 1 keeps the bars
  // visible.
  const std::uint64_t scale =
      std::max<std::uint64_t>(rounded_quotient(std::ranges::max(cells), longest_bar), 1);
  std::string text = "\nOBJECTS USED: number of calls to kr_getmem(by size)\n";
  text += formatted("size    number (scale: '*' = approximately %d object%s)", scale,
                    scale > 1 ? "s" : "");
  for (std::size_t size = 0; size < cells.size(); ++size) {
    // The last cell is not a single size but the rest of them, hence the different label.
    const std::string label = size + 1 < cells.size() ? formatted("%3d", size) : " > ";
    text += formatted("\n%3.3s:%10lu ", label, cells[size]);
    // With a scale of 10, 5 calls still earn a star and 4 do not; the number beside the bar stays
    // exact.
    text.append(rounded_quotient(cells[size], scale), '*');
  }
  return text + '\n';
}

std::string tuning_facts() {
  std::string text = "\nSIZING & TUNING FACTS (System Dependent)...\n\n";
  text += formatted("\tMAX_BLOCK_SIZE = %u, MAX_USER_SIZE = %u, MAX_ZONED_SIZE = %u\n",
                    MAX_BLOCK_SIZE, MAX_USER_SIZE, MAX_ZONED_SIZE);
  text += formatted("\tsizeof(KR_MEMORY) = %u, sizeof(ZoneHead) = %u, sizeof(FreeArea) = %u\n",
                    sizeof(KR_MEMORY), sizeof(ZoneHead), sizeof(FreeArea));
  text += formatted("\tsizeof(KR_SYMBOL) = %u, sizeof(KR_TNODE) = %u, MaxSmallSize = %u\n",
                    sizeof(KR_SYMBOL), sizeof(KR_TNODE), MaxSmallSize);
  text += formatted("\tkeepZones = %d\n", keepZones);
  text += "\nZone Vector (kr_freemem search order)...\n";
  // Large is not listed: kr_freemem falls back on it when no zone block holds the address.
  for (const zone_number zone : {deuce, octal, small, symbol, quad}) {
    text += formatted("\t[%u]\t%s\n", zone, zone_names[zone]);
  }
  return text + "\n\n";
}

// Gives null when the variable is not set or the file cannot be opened. The stream is released
// from its owner, so it stays open for later messages.
std::FILE* open_error_file() {
  const auto name = dos::environment("ERROR FILE");
  return name ? dos::open_stream(*name, dos::stream_mode::append).release() : nullptr;
}

}  // namespace

// Only stderr is replaced, so passing a stream that was already replaced changes nothing.
std::FILE* zones::kr_error_stream(std::FILE* stream) {
  // Opened once, at the first call for whatever stream; a later change of the environment has no
  // effect.
  static std::FILE* const error_file = open_error_file();
  return stream == stderr && error_file != nullptr ? error_file : stream;
}

// The operation and the reason are joined without a blank, so a reason has to bring its own.
void zones::report_invalid_memory(std::string_view level, std::string_view operation,
                                  std::string_view reason, const void* address, zone_number zone) {
  kr_errprintf("\n%s: invalid memory %s%s at location %p in zone %d.\n",
               {level, operation, reason, address, zone});
}

void zones::abort_with_statistics(std::string_view last_words) {
  // The statistics must come first, since kr_abort ends the program.
  kr_mem_statistics(kr_library_error_stream());
  kr_abort("%s", {last_words});
}

bool kr_mem_statistics(std::FILE* stream) {
  // No stream means no report, which does not count as a failure.
  if (stream == nullptr) return true;
  stream = kr_error_stream(stream);
  const std::string report = "\nKestrum memory allocator statistics:\n\n" + storage_table() +
                             calls_table() + histogram() + tuning_facts();
  // The flush brings out a write error that buffering would hide, and gets the report out before a
  // caller ends the program.
  return dos::write_text(stream, report) && std::fflush(stream) == 0;
}

void kr_out_of_memory_exit(std::size_t requested) {
  const std::string usage = formatted("...dynamic memory used: %ld bytes, requested: %d\n",
                                      total_usage().bytes.in_use, requested);
  // Both lines go to stderr and to stdout, so that the message is seen when one of them is
  // redirected.
  for (const std::string_view line :
       {"ERROR insufficient memory -- aborting program\n", usage.c_str()}) {
    dos::write_text(stderr, line);
    dos::write_text(stdout, line);
  }
  kr_exit(1);
}

}  // namespace qrx
