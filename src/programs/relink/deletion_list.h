// The data fields that a new load no longer declares, and the files that still use them. They are
// listed in a work file as they are met, and reported to the console printer at the end.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/cs_types.h"
#include "platform/dos/stream.h"
#include "support/kr_tree.h"

namespace qrx {

struct del_record {
  std::string member;     // the source file that uses the field
  std::string data_name;  // qualified

  bool operator==(const del_record&) const = default;
};

struct deletion_list {
  std::string list_path;
  std::string report_path;
  dos::stream list;
  kr_tree impacted_members;  // keyed by the dbkey of their `SourceFile`, in decimal
};

// Nothing, after a message, when the work file cannot be made.
std::optional<deletion_list> begin_deletion_list(std::string_view directory,
                                                 std::string_view source_file);

void note_deletion(deletion_list& deletions, const del_record& record, dbkey member);

// Closes the list and gives the text of the report. Nothing, after a message, when a work file
// cannot be opened.
std::optional<std::string> deletion_report(cs_handle* db, deletion_list& deletions);

// Prints that text. False when there is none.
bool report_deletions(cs_handle* db, deletion_list& deletions);

void remove_work_files(deletion_list& deletions);

}  // namespace qrx
