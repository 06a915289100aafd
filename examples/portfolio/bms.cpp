/*
 * Stores a mapset as a source file of its own, with one construct and one object for the mapset,
 * each map and each field. Links lead from the file down to the fields, and the nesting of the
 * loops gives the order of the stored lines.
 */
#include "portfolio/bms.h"

#include "portfolio/source.h"
#include "repository/component_model.h"

namespace qrx::portfolio {

stored_mapset store_mapset(cs_handle* db, const mapset& description) {
  const auto& model = component_schema;
  source file = begin_source(db, description.name + ".BMS", "BMS");
  stored_mapset stored;

  const dbkey header = add_construct(file, "DFHMSD", description.name + " DFHMSD TYPE=MAP");
  stored.mapset =
      declare(file, header, model.BMSMapset, model.UnqualifiedBMSMapset, description.name);
  add_link(db, file.file, model.contains, stored.mapset);

  for (const screen_map& screen : description.maps) {
    const dbkey map = declare(file, add_construct(file, "DFHMDI", screen.name + " DFHMDI"),
                              model.BMSMap, model.UnqualifiedBMSMap, screen.name);
    add_link(db, stored.mapset, model.defines, map);
    stored.objects[screen.name] = map;

    for (const std::string& name : screen.fields) {
      // The map's name keeps equal field names apart: CODE in MENU gets a key that begins "CODE
      // MENU", while its twin is CODE alone.
      const dbkey field =
          declare(file, add_construct(file, "DFHMDF", name + " DFHMDF"), model.BMSField,
                  model.UnqualifiedBMSField, name + " " + screen.name);
      add_link(db, map, model.defines, field);
      stored.objects[screen.name + "." + name] = field;
    }
  }
  stored.file = finish_source(file);
  return stored;
}

}  // namespace qrx::portfolio
