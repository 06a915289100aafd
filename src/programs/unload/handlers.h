// How each kind of source file is unloaded.
//
// A file handler removes the file's constructs and objects first, then its lines and its code, and
// its `SourceFile` last. An unload that is interrupted thus leaves a file that can be found, and
// whose lines lead to the constructs that are left.
#pragma once

#include <string_view>

#include "programs/unload/unload_context.h"
#include "repository/session.h"

namespace qrx {

// Which construct chains belong to a file.
enum class file_chains { none, first, every, one_per_program };

struct unload_handler {
  unload_kind kind;
  std::string_view loader;
  file_chains chains;
  void (*unload_file)(unload_context& context);
  void (*unload_construct)(unload_context& context, record_ref construct);
};

const unload_handler& handler_of(unload_kind kind);

// Whether exactly that loader runs the type of the file of that base name. False when the file has
// no type or the type no loader.
bool file_runs_with_loader(const repository_session* session, std::string_view name,
                           std::string_view loader);

// By the loader that runs the file's type.
unload_kind choose_unload_kind(const repository_session* session, const unload_context& context);

// For the languages whose `SourceFile` has nothing but its constructs.
void unload_plain_file(unload_context& context);

void unload_program_file(unload_context& context);
void unload_copybook_file(unload_context& context);
void unload_psb_file(unload_context& context);
void unload_db2_file(unload_context& context);
void unload_cics_file(unload_context& context);

// No loader name selects this one.
void unload_schedule_file(unload_context& context);

// Each deletes the construct, and sees to its partners.
void unload_cobol_construct(unload_context& context, record_ref construct);
void unload_copybook_construct(unload_context& context, record_ref construct);
void unload_bms_construct(unload_context& context, record_ref construct);
void unload_jcl_construct(unload_context& context, record_ref construct);
void unload_mfs_construct(unload_context& context, record_ref construct);
void unload_psb_construct(unload_context& context, record_ref construct);
void unload_dbd_construct(unload_context& context, record_ref construct);
void unload_db2_construct(unload_context& context, record_ref construct);
void unload_cics_construct(unload_context& context, record_ref construct);

// A program that goes no longer uses the FCT DD name. Once nothing else uses it, the DD name goes,
// and with it the datasets that only it links.
void release_fct_dd_name(unload_context& context, const link_ref& use);

}  // namespace qrx
