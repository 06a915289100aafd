// A repository session that keeps other writers out of the component database.
#pragma once

#include <string_view>

#include "platform/owner.h"
#include "repository/session.h"

namespace qrx {

// Clears the mark that this program set and closes the repository, which lets the lock go. False
// when either could not be written.
bool close_load_session(repository_session* session);

using load_session = owner<repository_session, close_load_session>;

enum class writer_claim {
  lock_and_mark,  // refused at once when the in-use mark is set
  lock_only,      // neither sets the mark nor minds it
};

// Waits a while for a writer lock that another program holds. Null after the message
// `cannot_open_repository` or `database_in_use`, or when the database could not be read while it
// was opened; nothing is left open then.
load_session open_load_session(std::string_view repository_name,
                               writer_claim claim = writer_claim::lock_and_mark);

// Clears the in-use mark, if this program holds one. False after the message `database_in_use`.
bool clear_in_use_mark();

}  // namespace qrx
