/*
 * Walks the source files through their name index, looks at the components in each, and writes a
 * row for those that nothing refers to. One section_scan carries the current file through a
 * section: scan_files moves it on, scan_components narrows the walk to one component type, and the
 * report functions supply the test. A test that gives false ends the section at once, and the rows
 * written by then stay in the report.
 */
#include "programs/unref/scanners.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "engine/cs_scans.h"
#include "platform/dos/stream.h"
#include "repository/component_keys.h"
#include "repository/component_model.h"
#include "repository/components.h"
#include "repository/navigation.h"
#include "repository/record_access.h"
#include "support/kr_format.h"

namespace qrx {
namespace {

const auto& model = component_schema;

// scan_files sets the file and its name before each test. The name is also the position from which
// the next file is looked up, and `found` holds back the "N/A" row.
struct section_scan {
  cs_handle* db;
  std::FILE* stream;
  std::string_view type;  // as the rows show it

  dbkey file = 0;
  std::string file_name;
  bool found = false;
};

// Unknown is kept apart from unused so that a failed lookup never lists a component as
// unreferenced.
enum class usage { unknown, unused, used };

usage usage_of(cs_handle* db, dbkey record, relation_type_handle relation) {
  const dbkey_list users = related(db, record, relation);
  if (users.failed()) return usage::unknown;
  return users.empty() ? usage::unused : usage::used;
}

// Others refer to a component by its name, which is its unqualified record.
dbkey name_of(cs_handle* db, dbkey component) {
  return first_related(db, component, model.isInstanceOf);
}

// The second relation is looked up only when the first has no users. An unknown answer from the
// first stands, even if the second would show a use.
usage map_usage(cs_handle* db, dbkey name) {
  const usage sent = usage_of(db, name, model.isSentBy);
  return sent == usage::unused ? usage_of(db, name, model.isReceivedBy) : sent;
}

usage mapset_usage(cs_handle* db, dbkey mapset) {
  const dbkey_list maps = related(db, mapset, model.defines);
  if (maps.failed()) return usage::unknown;
  // A map without its unqualified record leaves the mapset's use unknown, as in the list of maps.
  for (const dbkey map : maps) {
    // The first map that is not unused decides. With maps that are unused, unknown and used, in
    // that order, the mapset is unknown. A mapset without maps is unused.
    if (const usage use = map_usage(db, name_of(db, map)); use != usage::unused) return use;
  }
  return usage::unused;
}

// The two lookups start from different records: calls refer to the program's name, executions to
// its source file.
usage program_usage(cs_handle* db, dbkey program, dbkey file) {
  const usage called = usage_of(db, name_of(db, program), model.isCalledBy);
  return called == usage::unused ? usage_of(db, file, model.isExecutedBy) : called;
}

// Writes the object's row if it is unused. False when that is unknown.
bool list_if_unused(section_scan& scan, std::string_view object, usage use) {
  if (use == usage::unused) {
    dos::write_text(scan.stream, formatted("|    %-20s%-12s        %-12s    |\n", scan.type, object,
                                           scan.file_name));
    scan.found = true;
  }
  // A used object gives true as well, so the walk goes on past it.
  return use != usage::unknown;
}

std::optional<std::string> contained_object_of_class(cs_handle* db, dbkey record,
                                                     entity_type_handle type) {
  std::optional<cs_record> found = read_record(db, record);
  if (!found || found->type != type) return std::nullopt;
  return std::move(found->name);
}

// `examine()` looks at the scan's file, and gives false to stop.
template <class Examine>
bool scan_files(section_scan& scan, Examine examine) {
  scan.file = cs_btfirst(scan.db, model.SourceFile);
  while (scan.file != 0) {
    // A damaged index could lead back to an earlier file for ever, or to a record of another type.
    if (!check_indexed_type(scan.db, scan.file, model.SourceFile)) return false;
    std::optional<std::string> name = read_record_key(scan.db, scan.file);
    // Names must rise strictly. After PAYROLL, a second PAYROLL or an ORDERS ends the walk, which
    // is what keeps the loop finite. The name starts empty, so an empty first name is refused,
    // too.
    if (!name || *name <= scan.file_name) return false;
    scan.file_name = std::move(*name);
    if (!examine()) return false;
    scan.file = cs_btnext(scan.db, model.SourceFile, scan.file_name);
  }
  // A key of 0 ends the loop both at the end of the index and after a failure; only the status
  // tells them apart. The test comes before the "N/A" row, which would otherwise claim that
  // nothing was found.
  if (cs_status != cs_code::ok) return false;
  if (!scan.found) write_not_available_row(scan.stream, scan.type);
  return true;
}

// `examine(component, plain name)` looks at each component of the type in each file.
template <class Examine>
bool scan_components(section_scan& scan, entity_type_handle type, Examine examine) {
  return scan_files(scan, [&] {
    const dbkey_list contents = related(scan.db, scan.file, model.contains);
    return !contents.failed() && std::ranges::all_of(contents, [&](dbkey content) {
      const std::optional<std::string> key = contained_object_of_class(scan.db, content, type);
      return !key || examine(content, cut_at_first_blank(*key));
    });
  });
}

}  // namespace

bool report_unused_maps(cs_handle* db, std::FILE* stream) {
  section_scan scan{db, stream, "BMSMap"};
  // Maps are reached through their mapsets, so the walk looks for mapsets although the rows say
  // BMSMap. Each map's name comes from its own key.
  return scan_components(scan, model.BMSMapset, [&](dbkey mapset, std::string_view /*name*/) {
    const dbkey_list maps = related(db, mapset, model.defines);
    return !maps.failed() && std::ranges::all_of(maps, [&](dbkey map) {
      const std::optional<std::string> key = read_record_key(db, map);
      return key && list_if_unused(scan, cut_at_first_blank(*key), map_usage(db, name_of(db, map)));
    });
  });
}

bool report_unused_mapsets(cs_handle* db, std::FILE* stream) {
  section_scan scan{db, stream, "BMSMapset"};
  return scan_components(scan, model.BMSMapset, [&](dbkey mapset, std::string_view name) {
    return list_if_unused(scan, name, mapset_usage(db, mapset));
  });
}

bool report_unexecuted_procedures(cs_handle* db, std::FILE* stream) {
  section_scan scan{db, stream, "JCLProcedure"};
  return scan_components(scan, model.JCLProcedure, [&](dbkey procedure, std::string_view name) {
    return list_if_unused(scan, name, usage_of(db, name_of(db, procedure), model.isExecutedBy));
  });
}

bool report_uncalled_programs(cs_handle* db, std::FILE* stream) {
  section_scan scan{db, stream, "Program"};
  return scan_components(scan, model.Program, [&](dbkey program, std::string_view name) {
    // scan.file is read at the time of the call, so it is the file that holds this program.
    return list_if_unused(scan, name, program_usage(db, program, scan.file));
  });
}

bool report_unincluded_copybooks(cs_handle* db, std::FILE* stream) {
  section_scan scan{db, stream, "CopyBook"};
  return scan_files(scan, [&] {
    // Here the component is the source file itself, so its name fills both columns. Other files
    // give true and are passed over.
    return !is_copybook_object(db, scan.file) ||
           list_if_unused(scan, scan.file_name, usage_of(db, scan.file, model.isIncludedBy));
  });
}

// Serves a section that found nothing and a requested type that has no section. The type has 12
// columns, which JCLProcedure fills exactly.
void write_not_available_row(std::FILE* stream, std::string_view type) {
  dos::write_text(stream,
                  formatted("|    %-12s          N/A                 N/A           |\n", type));
}

}  // namespace qrx
