// MFS messages, device formats and their fields.
#include <algorithm>

#include "programs/unload/handlers.h"
#include "programs/unload/shared_objects.h"
#include "programs/unload/usage.h"
#include "repository/component_model.h"

namespace qrx {
namespace {

const auto& model = component_schema;

// Fields of other files may map to the same device.
constexpr partner_rule device_field_rules[] = {
    {any_type, &model.maps, delete_if_sole_user, "MFSDev"},
};

void unload_device_field(unload_context& context, record_ref field) {
  unload_partners(context, field, device_field_rules);
  delete_instance(context, field, "DFLD");
}

// The device types belong to the format's name, which formats of other files may share: they go
// with its last format. A device type that formats of other names have too stays for them.
void unload_device_format(unload_context& context, record_ref format) {
  const record_ref twin = first_related(context, format, model.isInstanceOf);
  const record_list formats = related(context, twin, model.hasInstances);
  if (std::ranges::all_of(formats, [&](record_ref one) { return one.key == format.key; })) {
    for (const record_ref device : related(context, twin, model.hasDeviceType)) {
      delete_else_unlink(context, {twin, model.hasDeviceType, device}, "MFSDev");
    }
  }
  delete_instance(context, format, "MFSDIF/DOF");
}

constexpr partner_rule construct_rules[] = {
    {&model.MFSMidMod, any_link, delete_instance, "MFSMidMod"},
    {&model.MFSMfld, any_link, delete_instance, "MFld"},
    {&model.MFSDfld, any_link, unload_device_field},
    {&model.MFSDifDof, any_link, unload_device_format},
    {&model.Literal, any_link, unload_referenced_literals},
};

}  // namespace

void unload_mfs_construct(unload_context& context, record_ref construct) {
  unload_partners_then_construct(context, construct, construct_rules);
}

}  // namespace qrx
