// Services: the scripts that the logged-in user may run, and the commands that they stand for.
//
// A service is a node of the session's service tree. Its `script_entry` names a service file, which
// is looked for along SERVICEPATH:
//
//   ! a comment
//   QRXCIC ~FILENAME~ -R ~TDX~      a command; see `expand_parameters`
//   @common.svc                     the commands of another service file
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "repository/parameters.h"
#include "support/kr_memory.h"

namespace qrx {

// The nodes belong to the session, until its next login.
using service_list = std::vector<const KR_TNODE*>;

// The reserved services, then the others, each in name order. A failure sets `file_query_error`.
std::optional<service_list> list_services(const repository_session* session);

// The service's rank in a menu; the last rank for none.
std::int16_t service_order(const KR_TNODE* service);

bool service_file_exists(const repository_session* session, const KR_TNODE* service);

using command_node = std::string;

struct command_list {
  std::vector<command_node> commands;  // what `run_commands` takes

  // The caller's own: they are copied with the list, and no service reads or sets them.
  std::string title;
  std::string remark;
};

zone_ptr<command_list> new_command_list();

// Null for null.
zone_ptr<command_list> copy_command_list(const command_list* list);

// Appends the commands of a service file. False when a file is not found, cannot be read or
// includes itself, and when a line cannot be expanded. That line is then the list's last, so that
// it can be shown; such a list must not be run.
bool read_service_file(const repository_session* session, command_list& list,
                       std::string_view file);

// The same for a service, with the subject's parameters set. When the script has a target state and
// the subject a file, a last command has QRXSTATE move the file. It holds the user's password, and
// it is added after a failed read too.
//
// The names of the file and of the program, and the file type, stay inside the argument they are
// written in, which is quoted where it must be. False when that cannot be done.
bool build_service_commands(repository_session* session, command_list& list,
                            const KR_TNODE* service, const service_subject& subject);

}  // namespace qrx
