#include "repository/services.h"

#include <algorithm>

#include "platform/dos/directory.h"
#include "platform/dos/stream.h"
#include "repository/admin_operation.h"
#include "repository/command_text.h"
#include "repository/login.h"
#include "repository/navigation.h"
#include "support/kr_format.h"

namespace qrx {
namespace {

const auto& model = admin_schema;

constexpr std::string_view blanks = " \t";

const script_entry* entry_of(const KR_TNODE* service) {
  if (service == nullptr || service->data == nullptr) return nullptr;
  return &node_value<script_entry>(*service);
}

// The reading of one service file and of all that it includes.
struct service_reading {
  const repository_session* session;
  command_list& list;
  std::vector<std::string> open_paths;
};

bool read_file(service_reading& reading, std::string_view file);

bool read_line(service_reading& reading, std::string line) {
  if (line.find_first_of("!\r\n") == 0) return true;
  const bool expanded = expand_parameters(reading.session, line);
  const std::string_view command = trim_start(line, blanks);
  if (expanded && command.starts_with('@')) {
    const std::string_view rest = command.substr(1);
    return read_file(reading, rest.substr(0, rest.find_first_of(blanks)));
  }
  reading.list.commands.push_back(std::move(line));
  return expanded;
}

bool read_file(service_reading& reading, std::string_view file) {
  const auto path = find_on_path_parameter(reading.session, service_path_parameter, file);
  if (!path) return false;
  const auto is_this_file = [&](const std::string& open) { return dos::is_same_file(open, *path); };
  if (std::ranges::any_of(reading.open_paths, is_this_file)) return false;
  const dos::stream stream = dos::open_stream(*path, dos::stream_mode::read);
  if (!stream) return false;

  // A line is read whole: the pieces of a long one must not become commands of their own.
  reading.open_paths.push_back(*path);
  while (std::optional<std::string> line = dos::read_text_line(stream.get())) {
    if (!read_line(reading, std::move(*line))) return false;
  }
  reading.open_paths.pop_back();
  return std::ferror(stream.get()) == 0;
}

// The names of the file and of the program, and the file type, come from outside, so they are
// masked while the service file is read: none can add an argument to a command.
bool read_for_subject(repository_session& session, command_list& list, std::string_view file,
                      const service_subject& subject) {
  const std::optional<std::string> file_name = mask_separators(subject.file_name);
  const std::optional<std::string> file_type = mask_separators(subject.file_type);
  const std::optional<std::string> program_name = mask_separators(subject.program_name);
  if (!file_name || !file_type || !program_name) return false;
  const subject_parameters parameters(
      session, {*file_name, *file_type, *program_name, subject.line}, file_name_form::base_name);
  command_list masked;
  const bool read = read_service_file(&session, masked, file);
  for (const command_node& line : masked.commands) {
    const std::optional<std::string> command = unmask_command(line);
    if (!command) return false;
    list.commands.push_back(*command);
  }
  return read;
}

// Each field reaches the program as one argument, whatever it holds.
std::optional<std::string> state_change_command(const repository_session& session,
                                                std::string_view state, std::string_view file) {
  if (!session.user) return std::nullopt;
  return join_arguments({"QRXSTATE", formatted("DB:%s", get_repository_name()),
                         formatted("UR:%s", session.user_name),
                         formatted("PW:%s", session.user->password), "FR:NUL",
                         formatted("TO:%s", state), formatted("FL:%s", file), "LG:NUL"});
}

bool append_state_change(const repository_session& session, command_list& list,
                         std::string_view state, std::string_view file) {
  cs_handle* db = session.admin.get();
  const dbkey registered = find_admin_record(db, model.SourceFile, file);
  if (registered != 0 && !read_record_key(db, first_related(db, registered, model.hasCollection))) {
    return false;
  }
  const std::optional<std::string> command = state_change_command(session, state, file);
  if (command) list.commands.push_back(*command);
  return command.has_value();
}

}  // namespace

std::optional<service_list> list_services(const repository_session* session) {
  if (session == nullptr) return no_answer(file_query_code::no_session);
  if (!session->services) return no_answer(file_query_code::no_services);
  service_list services;
  for (const bool reserved : {true, false}) {
    for (const KR_TNODE& service : nodes_of(session->services.get())) {
      if (node_value<script_entry>(service).reserved == reserved) services.push_back(&service);
    }
  }
  return services;
}

std::int16_t service_order(const KR_TNODE* service) {
  const script_entry* entry = entry_of(service);
  return entry != nullptr ? entry->order : last_service_order;
}

bool service_file_exists(const repository_session* session, const KR_TNODE* service) {
  const script_entry* entry = entry_of(service);
  return entry != nullptr &&
         find_on_path_parameter(session, service_path_parameter, entry->service_file.text());
}

zone_ptr<command_list> new_command_list() { return make_zone<command_list>(); }

zone_ptr<command_list> copy_command_list(const command_list* list) {
  return list != nullptr ? make_zone<command_list>(*list) : nullptr;
}

bool read_service_file(const repository_session* session, command_list& list,
                       std::string_view file) {
  service_reading reading{session, list};
  return read_file(reading, file);
}

bool build_service_commands(repository_session* session, command_list& list,
                            const KR_TNODE* service, const service_subject& subject) {
  const script_entry* entry = entry_of(service);
  if (session == nullptr || entry == nullptr || service->key == nullptr) return false;
  cs_handle* db = session->admin.get();
  const dbkey_list targets =
      related(db, find_admin_record(db, model.Script, service->key), model.transformsTo);
  const std::optional<std::string> state = read_record_key(db, targets.first());
  if (targets.failed() || (!targets.empty() && !state)) return false;

  const bool read = read_for_subject(*session, list, entry->service_file.text(), subject);
  if (!state || subject.file_name.empty()) return read;
  return append_state_change(*session, list, *state, subject.file_name) && read;
}

}  // namespace qrx
