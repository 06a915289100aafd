// Putting the session's parameters to use: in a text, and as lists of directories.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "repository/file_query_error.h"
#include "repository/session.h"

namespace qrx {

// Replaces each ~NAME~, in either case, by the parameter's value and drops line ends. False when a
// parameter is missing, whose place then says so, and when the result does not fit into
// `max_service_text` characters: a value that doesn't fit is left out, other text is cut.
bool expand_parameters(const repository_session* session, std::string& text);

// The file that a service is run for. An empty text sets no parameter.
struct service_subject {
  std::string_view file_name;     // FILENAME, FILEROOT and FILEEXT
  std::string_view file_type;     // FILETYPE
  std::string_view program_name;  // PGMNAME
  std::int32_t line = 0;          // LINENO, which is at least 1
};

// What FILENAME is. With the base name, LOADPATH is the file's directory.
enum class file_name_form { whole, base_name };

// Adds the subject's parameters and TDX to the session's, for as long as it lives. A parameter that
// the session has already keeps its value.
class subject_parameters {
 public:
  subject_parameters(repository_session& session, const service_subject& subject,
                     file_name_form form);
  ~subject_parameters();
  subject_parameters(const subject_parameters&) = delete;
  subject_parameters& operator=(const subject_parameters&) = delete;

 private:
  KR_TREE* tree_;
  std::vector<KR_TNODE*> added_;
};

// `expand_parameters` with those of the subject, FILENAME being its whole name.
bool expand_file_text(repository_session* session, std::string& text,
                      const service_subject& subject);

// The file's path in the first directory that has it, of the ';' list in a parameter.
std::optional<std::string> find_on_path_parameter(const repository_session* session,
                                                  std::string_view parameter,
                                                  std::string_view file);

// The same along SOURCEPATH. A missing argument sets `file_query_error`.
std::optional<std::string> find_source_file(const repository_session* session,
                                            std::string_view file);

}  // namespace qrx
