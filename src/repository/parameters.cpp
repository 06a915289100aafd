#include "repository/parameters.h"

#include <algorithm>

#include "platform/dos/paths.h"
#include "repository/admin_model.h"
#include "repository/login.h"
#include "repository/service_helpers.h"
#include "support/kr_files.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

constexpr char name_mark = '~';

// False when the parameter is missing or its value doesn't fit.
bool append_value(const repository_session* session, const std::string& name, std::string& result) {
  const std::optional<std::string> value = get_parameter(session, name);
  const std::string inserted = value ? *value : formatted("(Parm %s is missing)", name);
  if (result.size() + inserted.size() > max_service_text) return false;
  result += inserted;
  return value.has_value();
}

struct named_value {
  std::string_view name;
  std::string value;
};

void add_file_values(std::string_view path, file_name_form form, std::vector<named_value>& values) {
  const std::string_view base_name = dos::base_name(path);
  const std::string directory(dos::directory_prefix(path));
  values.push_back({"FILENAME", std::string(form == file_name_form::whole ? path : base_name)});
  if (form == file_name_form::base_name && !directory.empty()) {
    const std::size_t separator_length = directory.ends_with(':') ? 0 : 1;
    values.push_back({"LOADPATH", directory.substr(0, directory.size() - separator_length)});
  }
  values.push_back({"FILEROOT", directory + std::string(dos::stem(path))});
  const std::string_view extension = text_after(base_name, '.').value_or("");
  if (!extension.empty()) values.push_back({"FILEEXT", std::string(extension)});
}

std::vector<named_value> values_of(const service_subject& subject, file_name_form form) {
  std::vector<named_value> values{{"LINENO", formatted("%ld", std::max(subject.line, 1))},
                                  {"TDX", get_repository_name()}};
  if (!subject.file_name.empty()) add_file_values(subject.file_name, form, values);
  if (!subject.file_type.empty()) values.push_back({"FILETYPE", std::string(subject.file_type)});
  if (!subject.program_name.empty()) {
    values.push_back({"PGMNAME", std::string(subject.program_name)});
  }
  return values;
}

}  // namespace

bool expand_parameters(const repository_session* session, std::string& text) {
  std::string result;
  bool complete = true;
  for (std::size_t at = 0; at < text.size() && result.size() <= max_service_text; ++at) {
    const std::size_t closing =
        text[at] == name_mark ? text.find(name_mark, at + 1) : std::string::npos;
    if (closing != std::string::npos) {
      const std::string name = upper_case(text.substr(at + 1, closing - at - 1));
      if (!append_value(session, name, result)) complete = false;
      at = closing;
    } else if (text[at] != '\n') {
      result += text[at];
    }
  }
  text = result.substr(0, max_service_text);
  return complete && result.size() <= max_service_text;
}

subject_parameters::subject_parameters(repository_session& session, const service_subject& subject,
                                       file_name_form form)
    : tree_(session.parameters.get()) {
  for (const auto& [name, value] : values_of(subject, form)) {
    if (KR_TNODE* node = kr_tstore_text(tree_, name, value)) added_.push_back(node);
  }
}

subject_parameters::~subject_parameters() {
  for (KR_TNODE* node : added_) kr_tdelete(tree_, node);
}

bool expand_file_text(repository_session* session, std::string& text,
                      const service_subject& subject) {
  if (session == nullptr) return false;
  const subject_parameters parameters(*session, subject, file_name_form::whole);
  return expand_parameters(session, text);
}

std::optional<std::string> find_on_path_parameter(const repository_session* session,
                                                  std::string_view parameter,
                                                  std::string_view file) {
  const std::string directories = get_parameter(session, parameter).value_or("");
  for (const std::string_view directory : split_words(directories, ";")) {
    std::string path = dos::join_path(directory, file);
    const bool found = kr_findfirst(path).has_value();
    kr_findclose();
    if (found) return path;
  }
  return std::nullopt;
}

std::optional<std::string> find_source_file(const repository_session* session,
                                            std::string_view file) {
  if (session == nullptr) return no_answer(file_query_code::no_session);
  if (file.empty()) return no_answer(file_query_code::no_such_name);
  return find_on_path_parameter(session, source_path_parameter, file);
}

}  // namespace qrx
