/*
 * Turns the command line into a creation_options, or into one complaint on standard error and no
 * result. The words are read in pairs, an option and its value, and a table of letters picks the
 * function that checks the value and stores it. Those functions give false through complain, which
 * ends the parse at the first bad pair. Options that are not given keep the defaults of
 * creation_options.
 */
#include "qrxcrtdb/options.h"

#include <algorithm>

#include "platform/dos/stream.h"
#include "platform/task/command_line.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

// The defaults shown here repeat those of creation_options, so change both together.
constexpr std::string_view usage =
    R"(Usage: qrxcrtdb [-R name] [-D component name] [-N planned records]
                [-U administrator] [-T TYPE=LOADER]...

Makes an empty repository in the current directory, and the directory SOURCE
for the copies of loaded source files.

  -R  the repository, which is its administration database ($TDX, else TDX)
  -D  its component database (REPOS)
  -N  the number of records to size the component database for (1000000)
  -U  the name of the first user (KOLTRIB)
  -T  a file type and the loader that runs it; TEXT=QRXTXT is always there
  -H  shows this text

The first user's password, of 1 to 10 characters, is taken from $QRX_PASSWORD,
else asked for.
)";

// Their hash table, at four bytes a record, stays well below the greatest size of a file.
constexpr std::int64_t max_planned_records = 100'000'000;

bool take_planned_records(creation_options& options, const std::string& value) {
  // Text that is no number becomes 0, which the range check below refuses with the same complaint.
  const std::int64_t number = whole_number(value).value_or(0);
  if (number < 1 || number > max_planned_records) {
    return complain("-N takes a number from 1 to %ld, not '%s'", {max_planned_records, value});
  }
  options.planned_records = static_cast<std::int32_t>(number);
  return true;
}

bool take_file_type(creation_options& options, const std::string& value) {
  const std::string type = upper_case(text_before(value, '='));
  const std::string loader = upper_case(text_after(value, '=').value_or(""));
  if (type.empty() || loader.empty()) return complain("-T takes TYPE=LOADER, not '%s'", {value});
  // try_emplace keeps a loader that is there already: "text=qrxtxt" passes, as it repeats the TEXT
  // entry, but "TEXT=OTHER" is refused.
  const std::string& known = options.file_types.try_emplace(type, loader).first->second;
  return known == loader || complain("the file type %s is run by %s already", {type, known});
}

bool take_text(std::string& field, const std::string& value) {
  field = value;
  return true;
}

struct value_option {
  char letter;
  bool (*take)(creation_options& options, const std::string& value);
};

// H is not here, since it takes no value; parse_creation_options must test for it first.
constexpr value_option value_options[] = {
    {'R', [](auto& options, auto& value) { return take_text(options.admin_name, value); }},
    {'D', [](auto& options, auto& value) { return take_text(options.component_name, value); }},
    {'U', [](auto& options, auto& value) { return take_text(options.administrator.name, value); }},
    {'N', take_planned_records},
    {'T', take_file_type},
};

// 0 for a word that is no option.
char option_letter(std::string_view word) {
  // "-n" and "/N" both give 'N'. The 0 matches no letter in the table, so such a word is reported
  // as no option.
  return word.size() == 2 && (word[0] == '-' || word[0] == '/') ? to_upper(word[1]) : '\0';
}

// `value` is null when the word is the last.
bool take_option(creation_options& options, const std::string& word, const std::string* value) {
  const auto* option = std::ranges::find(value_options, option_letter(word), &value_option::letter);
  if (option == std::end(value_options)) {
    return complain("'%s' is not an option; -H shows the usage", {word});
  }
  if (value == nullptr) return complain("%s needs a value", {word});
  return option->take(options, *value);
}

}  // namespace

std::optional<creation_options> parse_creation_options(std::string_view command_line) {
  const std::vector<std::string> words = task::split_arguments(command_line);
  creation_options options;
  for (std::size_t at = 0; at < words.size(); at += 2) {
    // Only a word in an option's place counts: in "-R -H", the repository is named "-H".
    if (option_letter(words[at]) == 'H') return creation_options{.usage_only = true};
    const std::string* value = at + 1 < words.size() ? &words[at + 1] : nullptr;
    if (!take_option(options, words[at], value)) return std::nullopt;
  }
  return options;
}

void print_creation_usage() { dos::write_text(stdout, usage); }

// Adds the program's name and the line end, so formats carry neither.
bool complain(std::string_view format, format_arguments arguments) {
  dos::write_text(stderr, "qrxcrtdb: " + format_text(format, arguments) + '\n');
  return false;
}

}  // namespace qrx
