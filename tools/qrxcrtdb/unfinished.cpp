#include "qrxcrtdb/unfinished.h"

#include <optional>
#include <vector>

#include "engine/cs_database.h"
#include "platform/dos/directory.h"
#include "platform/dos/file.h"
#include "platform/dos/journal.h"
#include "platform/dos/paths.h"
#include "qrxcrtdb/options.h"
#include "support/kr_bytes.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

constexpr std::string_view title =
    "qrxcrtdb makes a repository here. If it is not running, run it again to clear this.";
constexpr std::string_view dbpath_word = "DBPATH ";
constexpr std::string_view source_word = "SOURCE ";
constexpr std::string_view made_line = "MADE";
constexpr std::string_view placing_line = "PLACING";

// Longer than any that a run writes, with its two paths of at most 50 characters.
constexpr std::int64_t max_progress_size = 1000;

// What PROGRESS says; all empty when the run died before it could say anything.
struct progress_record {
  std::string component_path;
  std::optional<std::string> source_directory;
  bool has_component_directory = false;  // the run has made it
  bool placing = false;
};

struct run_state {
  creation_paths paths;
  dos::owned_file progress;  // locked
  progress_record record;    // as written
  bool has_component_directory = false;
} run;

std::string work_directory(std::string_view database) {
  return std::string(database) + ".unfinished";
}

std::string progress_path(std::string_view admin_name) {
  return dos::join_path(work_directory(admin_name), "PROGRESS");
}

std::string unfinished_file(std::string_view database) {
  return cs_filename(unfinished_name(database));
}

bool cannot_make(const creation_paths& paths) {
  return complain("cannot make %s and %s; check that their directories exist and can be written",
                  {cs_filename(paths.admin_name), cs_filename(paths.component_path)});
}

// With its journal, which belongs to it alone.
void remove_database(const std::string& file) {
  dos::remove_file(file);
  dos::remove_journal(file);
}

std::string progress_text(const progress_record& record) {
  std::string text = std::string(title) + '\n';
  text += std::string(dbpath_word) + record.component_path + '\n';
  if (record.source_directory) text += std::string(source_word) + *record.source_directory + '\n';
  if (record.has_component_directory) text += std::string(made_line) + '\n';
  if (record.placing) text += std::string(placing_line) + '\n';
  return text;
}

// Nothing when the text is not one that a run writes.
std::optional<progress_record> parse_progress(std::string_view text) {
  progress_record record;
  if (text.empty()) return record;
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  if (lines.size() < 2 || lines[0] != title || !lines[1].starts_with(dbpath_word)) {
    return std::nullopt;
  }
  record.component_path = lines[1].substr(dbpath_word.size());
  std::size_t next = 2;
  if (next < lines.size() && lines[next].starts_with(source_word)) {
    record.source_directory = lines[next++].substr(source_word.size());
  }
  if (next < lines.size() && lines[next] == made_line) {
    record.has_component_directory = true;
    ++next;
  }
  if (next < lines.size() && lines[next] == placing_line && record.has_component_directory) {
    record.placing = true;
    ++next;
  }
  if (next != lines.size() || record.component_path.empty()) return std::nullopt;
  return record;
}

std::optional<std::string> read_progress(dos::file& progress) {
  const std::optional<std::int64_t> size = dos::file_length(progress);
  if (!size || *size > max_progress_size) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(*size));
  if (!dos::read_at(progress, 0, bytes)) return std::nullopt;
  return std::string(chars_of(bytes));
}

// Whether what a dead run left is what these paths make, so that clearing it removes nothing else.
bool is_for(const progress_record& record, const creation_paths& paths) {
  return (record.component_path.empty() ||
          equal_ignoring_case(record.component_path, paths.component_path)) &&
         (!record.source_directory ||
          equal_ignoring_case(*record.source_directory, paths.source_directory));
}

// Removes what the record says that a run made, but not a repository that it put in place. The
// administration database is put in place last, so while it is still unfinished, a component
// database that is missing from its directory is the one that the run put in place. Each step
// leaves what the next run needs to see, so that a clearing cut short is simply done again.
//
// The component database's directory is the run's only once the record says that the run made
// it. Before, a directory of that name is the user's, or one that the run made just before it
// died, which is empty: it is removed only when empty, and nothing in it is touched.
void clear(const creation_paths& paths, const progress_record& record,
           bool has_component_directory) {
  const std::string admin_file = unfinished_file(paths.admin_name);
  const bool is_placed = record.placing && !dos::is_file(admin_file);
  if (!record.component_path.empty() && has_component_directory &&
      !record.has_component_directory) {
    dos::remove_directory(work_directory(record.component_path));
  } else if (!record.component_path.empty() && has_component_directory) {
    const std::string component_file = unfinished_file(record.component_path);
    if (record.placing && !is_placed && !dos::is_file(component_file) &&
        !dos::is_file(cs_filename(paths.admin_name))) {
      remove_database(cs_filename(record.component_path));
    }
    remove_database(component_file);
    dos::remove_directory(work_directory(record.component_path));
  }
  remove_database(admin_file);
  if (record.source_directory && !is_placed) dos::remove_directory(*record.source_directory);
  dos::remove_file(progress_path(paths.admin_name));
  dos::remove_directory(work_directory(paths.admin_name));
}

bool write_progress(const progress_record& record) {
  const std::string text = progress_text(record);
  if (!dos::write_at(*run.progress, 0, bytes_of(text))) {
    return complain("cannot write %s; check the free space on the disk",
                    {progress_path(run.paths.admin_name)});
  }
  run.record = record;
  return true;
}

// A directory or file where the component database's directory is to be made.
bool is_in_the_way(const std::string& directory) {
  if (!dos::is_directory(directory) && !dos::is_file(directory)) return false;
  return complain(
      "%s exists already, where qrxcrtdb makes the component database; remove it "
      "if no qrxcrtdb is running",
      {directory});
}

// Neither a file of that name, nor a journal that a database of that name left, is replaced.
bool put_in_place(const std::string& from, const std::string& to) {
  if (!dos::is_file(to)) dos::remove_journal(to);
  if (dos::rename_to_free_name(from, to)) return true;
  if (dos::is_file(to)) return complain("%s exists already", {to});
  return complain("cannot rename %s to %s", {from, to});
}

}  // namespace

std::string unfinished_name(std::string_view database) {
  return dos::join_path(work_directory(database), dos::base_name(database));
}

bool clear_unfinished_run(const creation_paths& paths) {
  const std::string directory = work_directory(paths.admin_name);
  if (!dos::is_directory(directory)) return true;
  // A run makes its directories itself; what a link leads to is someone else's.
  if (!dos::is_directory_itself(directory)) {
    return complain("%s is in the way, and is not what qrxcrtdb leaves; look at it and remove it",
                    {directory});
  }
  const std::string path = progress_path(paths.admin_name);
  const dos::owned_file progress = dos::open_file(path);
  if (!progress) {
    // A run makes PROGRESS at once, and removes it last; only an empty directory can lack it.
    return dos::remove_directory(directory) ||
           complain("%s is in the way, and is not what qrxcrtdb leaves; look at it and remove it",
                    {directory});
  }
  dos::seek(*progress, 0);
  if (!dos::lock_range(*progress, 1)) {
    return complain("another qrxcrtdb is making %s now", {cs_filename(paths.admin_name)});
  }
  // The file that was locked may be one that its run removed when it ended, just before.
  const dos::owned_file named = dos::open_file(path);
  if (!named || !dos::is_same_file(*named, *progress)) {
    return complain("another qrxcrtdb is making %s now", {cs_filename(paths.admin_name)});
  }
  const std::optional<std::string> text = read_progress(*progress);
  const std::optional<progress_record> record = text ? parse_progress(*text) : std::nullopt;
  if (!record) {
    return complain("%s is not as qrxcrtdb writes it; look at it, and remove %s",
                    {path, directory});
  }
  if (!is_for(*record, paths)) {
    return complain(
        "a run that did not finish left %s, for the component database %s and the directory %s; "
        "run qrxcrtdb again with those, or remove what it names and %s",
        {path, record->component_path, record->source_directory.value_or(paths.source_directory),
         directory});
  }
  clear(paths, *record, dos::is_directory_itself(work_directory(record->component_path)));
  return true;
}

bool begin_run(const creation_paths& paths) {
  // Only one run can make the directory. One that is there already was left by a run that died,
  // or belongs to one that is at work.
  const std::string directory = work_directory(paths.admin_name);
  bool is_made = dos::make_directory(directory);
  if (!is_made && dos::is_directory(directory)) {
    if (!clear_unfinished_run(paths)) return false;
    is_made = dos::make_directory(directory);
  }
  if (!is_made) {
    return dos::is_file(directory) ? complain("%s is in the way; remove it", {directory})
                                   : cannot_make(paths);
  }
  run = {.paths = paths};
  run.progress = dos::create_file(progress_path(paths.admin_name));
  if (run.progress) {
    dos::seek(*run.progress, 0);
    if (dos::lock_range(*run.progress, 1)) return true;
  }
  dos::remove_file(progress_path(paths.admin_name));
  dos::remove_directory(directory);
  run = {};
  return cannot_make(paths);
}

bool note_plan(bool makes_source) {
  // Before PROGRESS names it: a directory of that name is then the user's.
  if (is_in_the_way(work_directory(run.paths.component_path))) return false;
  progress_record record{.component_path = run.paths.component_path};
  if (makes_source) record.source_directory = run.paths.source_directory;
  return write_progress(record);
}

bool make_component_directory() {
  const std::string directory = work_directory(run.paths.component_path);
  run.has_component_directory = dos::make_directory(directory);
  if (run.has_component_directory) {
    progress_record made = run.record;
    made.has_component_directory = true;
    return write_progress(made);
  }
  return is_in_the_way(directory) ? false : cannot_make(run.paths);
}

bool finish_run() {
  progress_record placing = run.record;
  placing.placing = true;
  if (!write_progress(placing)) return false;
  const std::string component_file = unfinished_file(run.paths.component_path);
  const std::string component = cs_filename(run.paths.component_path);
  if (!put_in_place(component_file, component)) return false;
  if (!put_in_place(unfinished_file(run.paths.admin_name), cs_filename(run.paths.admin_name))) {
    dos::rename_to_free_name(component, component_file);
    return false;
  }
  clear(run.paths, run.record, run.has_component_directory);
  const std::string left = work_directory(run.paths.admin_name);
  run = {};
  // The repository is whole; the next run clears what is left.
  if (dos::is_directory(left)) complain("the repository is made, but %s is left", {left});
  return true;
}

void undo_run() {
  if (!run.progress) return;
  clear(run.paths, run.record, run.has_component_directory);
  run = {};
}

}  // namespace qrx
