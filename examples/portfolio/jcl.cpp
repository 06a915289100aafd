/*
 * Stores a job or a procedure as a source file, with a construct for each JCL line and records for
 * the member, its steps, DDs and symbols. Both kinds go through `store_member` and differ in their
 * `member_kind` alone. A `dd_owner` is handed down from the member or step to what belongs to it,
 * and supplies the names for keys and results. A step looks up its program's files while it is
 * stored, so the programs have to be there already.
 */
#include "portfolio/jcl.h"

#include <utility>

#include "loader/loader_helpers.h"
#include "loader/placeholders.h"
#include "portfolio/source.h"
#include "repository/component_data.h"
#include "repository/component_model.h"
#include "repository/navigation.h"
#include "support/kr_format.h"

namespace qrx::portfolio {
namespace {

const auto& model = component_schema;

struct jcl_load {
  source file;
  stored_jcl stored;
};

// The job, procedure or step that DDs and symbols belong to.
struct dd_owner {
  dbkey record = 0;
  std::string name;    // as it stands in the keys of what it owns
  std::string prefix;  // of their entries in `stored_jcl::objects`
  // Files by the DD name they are assigned to. Filled for steps only, so the DDs of the member
  // itself get no `assigns` links.
  kr_tree assigned_files = kr_tinit();
};

bool has_symbol(const std::string& name) { return name.find('&') != std::string::npos; }

std::string text_of(const symbols& values) {
  std::string text;
  // Each pair brings its own comma, so the result can follow an operand directly, as in
  // "PGM=PAY,ENV=TEST". The map yields the pairs in order of name.
  for (const auto& [name, value] : values) text += formatted(",%s=%s", name, value);
  return text;
}

void add_symbols(jcl_load& load, const dd_owner& owner, const symbols& values) {
  for (const auto& [name, value] : values) {
    const std::string key = qualified_key(load.file, name + " " + owner.name);
    const dbkey symbol = add_record(load.file.db, model.Symbol, key, encode_symbol(value));
    add_link(load.file.db, owner.record, model.designates, symbol);
  }
}

relation_type_handle dataset_relation(const dd_statement& dd) {
  if (dd.name == "JOBLIB") return model.usesJobLib;
  return dd.name == "STEPLIB" ? model.usesStepLib : model.references;
}

dbkey add_dd(jcl_load& load, const dd_owner& owner, const dd_statement& dd, std::size_t index) {
  cs_handle* db = load.file.db;
  const std::string& dataset = dd.datasets[index];
  // For the datasets A and B of INPUT, the first DD is named INPUT and the second INPUT+1. The
  // text of the second has no name, which is how JCL writes a concatenation.
  const std::string name = index == 0 ? dd.name : formatted("%s+%d", dd.name, index);
  const std::string text = formatted("//%s DD DSN=%s", index == 0 ? dd.name : "", dataset);
  const dbkey record = declare(load.file, add_construct(load.file, "DD", text), model.JCLDDName,
                               nullptr, name + " " + owner.name);
  add_link(db, owner.record, model.defines, record);
  // The relation goes by the name of the whole DD, so datasets concatenated to a STEPLIB count as
  // libraries too.
  add_link(db, record, dataset_relation(dd),
           add_record(db, has_symbol(dataset) ? model.DatasetAlias : model.Dataset, dataset));
  load.stored.objects[owner.prefix + name] = record;
  return record;
}

void add_dds(jcl_load& load, const dd_owner& owner, const std::vector<dd_statement>& dds) {
  cs_handle* db = load.file.db;
  for (const dd_statement& dd : dds) {
    // The first dataset makes the head that the others are linked to, so a DD must have at least
    // one.
    const dbkey head = add_dd(load, owner, dd, 0);
    for (std::size_t i = 1; i < dd.datasets.size(); ++i) {
      add_link(db, head, model.hasConcatenated, add_dd(load, owner, dd, i));
    }
    // Just the head is assigned to the program's files; the concatenated DDs are reached through
    // it.
    for (const KR_TNODE& file : nodes_of(owner.assigned_files.get())) {
      if (file.key == dd.name) add_link(db, head, model.assigns, node_value<dbkey>(file));
    }
  }
}

// A step that names both a program and a procedure is taken to run the program.
dbkey executed_by(cs_handle* db, const job_step& step) {
  if (step.program.empty()) {
    return store_marked_missing(db, model.UnqualifiedJCLProcedure, step.procedure);
  }
  return has_symbol(step.program) ? add_record(db, model.ProgramAlias, step.program)
                                  : find_program_source(db, step.program);
}

void add_step(jcl_load& load, const dd_owner& member, const job_step& step) {
  cs_handle* db = load.file.db;
  const std::string operand = step.program.empty() ? step.procedure : "PGM=" + step.program;
  const std::string text = formatted("//%s EXEC %s%s", step.name, operand, text_of(step.values));
  // For STEP1 of PAYJOB, the key of a DD named INPUT begins "INPUT STEP1 PAYJOB", and its entry in
  // the result is "STEP1.INPUT".
  dd_owner owner{.name = step.name + " " + member.name, .prefix = step.name + "."};
  owner.record = declare(load.file, add_construct(load.file, "EXEC", text), model.JCLStep, nullptr,
                         owner.name);
  add_link(db, member.record, model.defines, owner.record);
  load.stored.objects[step.name] = owner.record;

  const dbkey executed = executed_by(db, step);
  add_link(db, owner.record, model.executes, executed);
  // The program record hangs below the source that is executed. Where none is found, the tree
  // stays empty and the DDs are stored without assignments. This has to come before `add_dds`,
  // which reads the tree.
  if (const dbkey program = first_related(db, executed, model.contains, model.Program)) {
    collect_assign_names(db, program, owner.assigned_files.get());
  }
  add_symbols(load, owner, step.values);
  add_dds(load, owner, step.dds);
}

// What sets a job apart from a procedure. The verb serves both as the construct's type word and
// within the text of its line.
struct member_kind {
  std::string_view verb;
  std::string extension;
  entity_type_handle type;
  entity_type_handle twin_type;
};

stored_jcl store_member(cs_handle* db, const jcl_member& member, const member_kind& kind) {
  jcl_load load{.file = begin_source(db, member.name + kind.extension, "JCL")};
  const std::string text = formatted("//%s %s%s", member.name, kind.verb, text_of(member.values));
  const dbkey construct = add_construct(load.file, kind.verb, text);
  load.stored.member = declare(load.file, construct, kind.type, kind.twin_type, member.name);
  add_link(db, load.file.file, model.contains, load.stored.member);

  const dd_owner owner{.record = load.stored.member, .name = member.name};
  add_symbols(load, owner, member.values);
  add_dds(load, owner, member.dds);
  for (const job_step& step : member.steps) add_step(load, owner, step);
  load.stored.file = finish_source(load.file);
  return std::move(load.stored);
}

}  // namespace

stored_jcl store_job(cs_handle* db, const jcl_member& job) {
  return store_member(db, job, {"JOB", ".JCL", model.JCLJob, model.UnqualifiedJCLJob});
}

stored_jcl store_procedure(cs_handle* db, const jcl_member& procedure) {
  return store_member(db, procedure,
                      {"PROC", ".PRC", model.JCLProcedure, model.UnqualifiedJCLProcedure});
}

}  // namespace qrx::portfolio
