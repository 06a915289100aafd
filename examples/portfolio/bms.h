// BMS mapsets for the builder. The mapset, each map and each field is one construct on a line of
// its own. Keys, with F the file code: "MAPSET 0 F", "MAP 0 F" and "FIELD MAP 0 F".
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/cs_types.h"

namespace qrx::portfolio {

struct screen_map {
  std::string name;
  std::vector<std::string> fields;
};

struct mapset {
  std::string name;  // stored as NAME.BMS, of the file type BMS
  std::vector<screen_map> maps;
};

struct stored_mapset {
  dbkey file = 0;
  dbkey mapset = 0;
  std::map<std::string, dbkey> objects;  // "MAP" and "MAP.FIELD"
};

stored_mapset store_mapset(cs_handle* db, const mapset& description);

}  // namespace qrx::portfolio
