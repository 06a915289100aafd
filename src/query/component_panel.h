// The outline that a browser shows for one component. What each class shows is in panels/panels.h.
#pragma once

#include <string_view>

#include "engine/cs_types.h"
#include "query/object_arrays.h"
#include "query/object_header.h"
#include "query/panels/panels.h"
#include "query/query_outcome.h"
#include "query/visible_lines.h"

namespace qrx {

struct panel_request {
  std::string_view class_name;  // with or without "Unqualified"
  std::string_view key;

  // A qualified key means one data field, map, map field or condition, and a plain one all of that
  // name. A qualified dataset is the dataset as `user` sees it.
  key_form form = key_form::plain;
  dataset_user user;

  // The structure of a data field needs a qualified key in either form.
  data_field_view field_view = data_field_view::statements;

  // Whether to take JCL aliases into account: a dataset's panel then follows those that may mean
  // it, and that of a job or procedure notes its alias lines.
  bool extended = false;

  outline_view view;
};

// The result's key is the one that was looked up; for a job or procedure, that of its first
// instance. Its extra text says where a qualified component or a construct is: its source file, or
// a dataset's user. A missing component shows its users instead of a panel. There is no result for
// a class without a panel, nor when the component's own line is all there is.
//
// Where alias lines are noted, `members` receives the source files whose jobs execute the job or
// procedure, and so give its symbols their values. Otherwise it is emptied.
query_outcome query_component_panel(cs_handle* db, const panel_request& request,
                                    name_list& members);

}  // namespace qrx
