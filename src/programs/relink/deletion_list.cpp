/*
 * Records deleted data fields in a work file and turns them into a warning report on the console.
 * begin_deletion_list opens the list, note_deletion adds a line to it and remembers the member's
 * key, and report_deletions reads the list back and prints it together with the impacted programs.
 * Reporting closes the list, so all deletions must be noted before it. remove_work_files comes
 * last and removes both work files.
 */
#include "programs/relink/deletion_list.h"

#include <utility>

#include "loader/messages.h"
#include "platform/dos/directory.h"
#include "programs/common/link_file.h"
#include "repository/navigation.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

dos::stream open_work_file(std::string_view path, dos::stream_mode mode) {
  dos::stream file = dos::open_stream(path, mode);
  if (!file) kr_msg_log(message::cannot_open_file, severity::warning, {path});
  return file;
}

// By its fixed words, since a file's name may hold blanks.
std::optional<del_record> parse_del_record(std::string_view line) {
  // These words must stay in step with the format in note_deletion, or its lines are skipped
  // without a message. The end includes the newline, so a line that was cut short is not taken for
  // a record.
  constexpr std::string_view start = "1 FILE: ";
  constexpr std::string_view middle = "     dataname: ";
  constexpr std::string_view end = " deleted\n";
  if (!line.starts_with(start)) return std::nullopt;
  line.remove_prefix(start.size());
  if (!line.ends_with(end)) return std::nullopt;
  line.remove_suffix(end.size());
  // PAYROLL.CBL has 11 characters and is padded to 15, so the part before the split still ends in
  // 4 blanks, which trim_end removes.
  const std::size_t split = line.rfind(middle);
  if (split == std::string_view::npos) return std::nullopt;
  return del_record{std::string(trim_end(line.substr(0, split))),
                    std::string(line.substr(split + middle.size()))};
}

std::string vanished_fields_table(std::FILE* list) {
  std::string rows;
  del_record previous;
  while (const std::optional<std::string> line = dos::read_text_line(list)) {
    std::optional<del_record> record = parse_del_record(*line);
    // Only a repeat that directly follows its twin is dropped. The member is printed once for a
    // run of rows: A/X, A/X, A/Y and B/X give the rows "A X", a blank with Y, and "B X".
    if (!record || *record == previous) continue;
    rows += formatted("%-22s %s\n", record->member == previous.member ? "" : record->member,
                      record->data_name);
    previous = std::move(*record);
  }
  // Without rows the heading is left out as well.
  if (rows.empty()) return rows;
  return "Warning: Following programs REFERENCE  datafield that no longer exist\n\n"
         "SourceFile             Data Field\n"
         "---------------------------------------------------\n" +
         rows + "\n\n";
}

}  // namespace

std::optional<deletion_list> begin_deletion_list(std::string_view directory,
                                                 std::string_view source_file) {
  deletion_list deletions{.list_path = work_file_path(directory, source_file, "DEL"),
                          .report_path = work_file_path(directory, source_file, "ERR"),
                          .impacted_members = kr_tinit()};
  deletions.list = open_work_file(deletions.list_path, dos::stream_mode::write);
  if (!deletions.list) return std::nullopt;
  return deletions;
}

void note_deletion(deletion_list& deletions, const del_record& record, dbkey member) {
  dos::write_text(deletions.list.get(), formatted("1 FILE: %-15s     dataname: %s deleted\n",
                                                  record.member, record.data_name));
  // The tree's key is the number as text, and its value is the number itself: member 1234 is
  // stored under "1234". deletion_report reads the value back as a dbkey.
  kr_tstore_value(deletions.impacted_members.get(), formatted("%ld", member), member);
}

std::optional<std::string> deletion_report(cs_handle* db, deletion_list& deletions) {
  // Closes the list so that lines still in the buffer reach the file before it is read.
  deletions.list.reset();
  const dos::stream list = open_work_file(deletions.list_path, dos::stream_mode::read);
  // The report file is opened and closed again at once, while the text goes back to the caller as
  // a string. If either file cannot be opened, there is no report.
  if (!list || !open_work_file(deletions.report_path, dos::stream_mode::write)) return std::nullopt;
  std::string report = vanished_fields_table(list.get());
  for (const KR_TNODE& node : nodes_of(deletions.impacted_members.get())) {
    const std::string name = read_record_key(db, node_value<dbkey>(node)).value_or("");
    // Cuts the name at its last dot, so PAY.OLD.CBL gives PAY.OLD. Without a dot, rfind returns
    // npos and substr keeps the whole name. A key that cannot be read leaves the name empty.
    report += formatted("WARNING: Program %s has been impacted\n", name.substr(0, name.rfind('.')));
  }
  return report;
}

bool report_deletions(cs_handle* db, deletion_list& deletions) {
  const std::optional<std::string> report = deletion_report(db, deletions);
  // The report is passed as an argument and not as the format, so a percent sign in a name is
  // printed as it stands.
  if (report) print_console("%s", {*report});
  return report.has_value();
}

void remove_work_files(deletion_list& deletions) {
  // Closed first, since some systems refuse to remove an open file. The reset does nothing if
  // deletion_report has closed the list already.
  deletions.list.reset();
  dos::remove_file(deletions.list_path);
  dos::remove_file(deletions.report_path);
}

}  // namespace qrx
