// IMS: a program's views of databases (PSB), and the databases themselves (DBD).
#include "programs/unload/construct_chains.h"
#include "programs/unload/file_records.h"
#include "programs/unload/handlers.h"
#include "programs/unload/shared_objects.h"
#include "programs/unload/usage.h"
#include "repository/component_model.h"

namespace qrx {
namespace {

const auto& model = component_schema;

void unload_pcb(unload_context& context, record_ref pcb) {
  for (const link_ref& view : links_to(context, pcb, model.UnqualifiedIMSDbd)) {
    delete_if_sole_user(context, {pcb, model.isViewOf, view.partner}, "UIMSDbd");
  }
  delete_instance(context, pcb, "IMSPCB");
}

constexpr partner_rule psb_rules[] = {
    {&model.IMSPcb, any_link, unload_pcb},
    {&model.UnqualifiedIMSDbd, any_link, delete_if_unreferenced, "UIMSDbd"},
};

constexpr partner_rule field_rules[] = {
    {&model.IMSXDField, any_link, delete_instance, "XDField"},
};

void unload_field(unload_context& context, record_ref field) {
  unload_partners(context, field, field_rules);
  delete_instance(context, field, "DBDField");
}

void unload_dbd(unload_context& context, record_ref dbd) {
  for (const link_ref& use : links_to(context, dbd, model.Dataset)) {
    unload_dataset(context, {dbd, model.defines, use.partner});
  }
  delete_instance_or_mark_missing(context, dbd, "IMSDBD");
}

void unload_declared_dataset(unload_context& context, const link_ref& use) {
  unload_dataset(context, {use.owner, model.declares, use.partner});
}

constexpr partner_rule dbd_rules[] = {
    {&model.IMSField, any_link, unload_field},
    {&model.IMSSegment, any_link, delete_instance, "DBDSegment"},
    {&model.IMSDbd, any_link, unload_dbd},
    {&model.IMSXDField, any_link, delete_instance, "XDField"},
    {&model.Dataset, any_link, unload_declared_dataset},
};

}  // namespace

void unload_psb_construct(unload_context& context, record_ref construct) {
  unload_construct_then_partners(context, construct, psb_rules);
}

void unload_psb_file(unload_context& context) {
  unload_file_chains(context);
  const record_list programs = related(context, context.source_file, model.hasPSB);
  delete_file_records(context);
  for (const record_ref program : programs) unload_unqualified_program(context, program);
}

void unload_dbd_construct(unload_context& context, record_ref construct) {
  unload_partners_then_construct(context, construct, dbd_rules);
}

}  // namespace qrx
