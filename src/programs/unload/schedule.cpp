// Job schedules, their entries and what those wait for.
#include "programs/unload/file_records.h"
#include "programs/unload/handlers.h"
#include "programs/unload/rules.h"
#include "programs/unload/usage.h"
#include "repository/component_model.h"

namespace qrx {
namespace {

const auto& model = component_schema;

// `hasPredecessor` matches in both directions, so the second rule would also fit the link back to
// the schedule entry. The entry has been deleted by then, which leaves the job.
constexpr partner_rule predecessor_rules[] = {
    {any_type, &model.dependingOn, delete_object, "ConditionCode"},
    {any_type, &model.hasPredecessor, delete_if_unreferenced, "UJCLJob"},
};

void unload_predecessor(unload_context& context, record_ref predecessor) {
  delete_then_unload_partners(context, predecessor, "Predecessor", predecessor_rules);
}

// The entry goes before these rules run and no longer counts as a user of its job. A job that two
// entries execute survives the first and goes with the second, if nothing else refers to it.
constexpr partner_rule entry_rules[] = {
    {any_type, &model.startsAt, delete_object, "JobTime"},
    {any_type, &model.endsAt, delete_object, "JobTime"},
    {any_type, &model.isExecutedBy, delete_if_unreferenced, "UJCLJob"},
    {any_type, &model.hasPredecessor, unload_predecessor},
};

void unload_schedule_entry(unload_context& context, record_ref entry) {
  delete_then_unload_partners(context, entry, "ScheduleEntry", entry_rules);
}

constexpr partner_rule schedule_rules[] = {
    {any_type, &model.defines, unload_schedule_entry},
    {any_type, &model.isGranted, delete_object, "ScheduleCode"},
};

void unload_job_schedule(unload_context& context, record_ref schedule) {
  // Neither schedule rule itself asks who else uses the partner, so the schedule can stay until
  // they have run.
  unload_partners(context, schedule, schedule_rules);
  delete_object(context, schedule, "JobSchedule");
}

}  // namespace

void unload_schedule_file(unload_context& context) {
  for (const record_ref schedule : related(context, context.source_file, model.contains)) {
    unload_job_schedule(context, schedule);
  }
  delete_file_records(context);
}

}  // namespace qrx
