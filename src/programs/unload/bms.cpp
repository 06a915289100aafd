// BMS mapsets, maps and fields.
#include "programs/unload/handlers.h"
#include "programs/unload/shared_objects.h"
#include "repository/component_model.h"

namespace qrx {
namespace {

const auto& model = component_schema;

// Takes the first partner over `isGranted` as the owner's code, so the owner and that link must
// still exist at the call.
void delete_bms_code(unload_context& context, record_ref owner, std::string_view class_word) {
  delete_object(context, first_related(context, owner, model.isGranted), class_word);
}

void unload_mapset(unload_context& context, record_ref mapset) {
  // The code is found through the mapset, so it goes before the mapset does.
  delete_bms_code(context, mapset, "BMSMapsetCode");
  delete_instance_or_mark_missing(context, mapset, "BMSMapset");
}

void unload_map(unload_context& context, record_ref map) {
  // Code before map, for the same reason as with a mapset.
  delete_bms_code(context, map, "BMSMapCode");
  delete_instance_or_mark_missing(context, map, "BMSMap");
}

void unload_field(unload_context& context, record_ref field) {
  // No code is looked for here, and the field goes under its own key where mapsets and maps pass a
  // fixed class word.
  delete_instance(context, field, key_of(context, field));
}

constexpr partner_rule construct_rules[] = {
    {&model.BMSMapset, any_link, unload_mapset},
    {&model.BMSMap, any_link, unload_map},
    {&model.BMSField, any_link, unload_field},
    {&model.Literal, any_link, unload_referenced_literals},
};

}  // namespace

void unload_bms_construct(unload_context& context, record_ref construct) {
  unload_partners_then_construct(context, construct, construct_rules);
}

}  // namespace qrx
