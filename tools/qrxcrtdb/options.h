// The command line of qrxcrtdb.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "repository/session.h"
#include "support/kr_format.h"

namespace qrx {

struct creation_options {
  bool usage_only = false;
  std::string admin_name = get_repository_name();
  std::string component_name = "REPOS";
  std::int32_t planned_records = 1'000'000;
  administrator_account administrator;                                // without the password
  std::map<std::string, std::string> file_types{{"TEXT", "QRXTXT"}};  // type -> loader
};

// Nothing after a complaint.
std::optional<creation_options> parse_creation_options(std::string_view command_line);

void print_creation_usage();

// Says on standard error why no repository is made, and gives false.
bool complain(std::string_view format, format_arguments arguments = {});

}  // namespace qrx
