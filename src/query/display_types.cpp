#include "query/display_types.h"

#include <algorithm>
#include <array>
#include <utility>

#include "engine/cs_scans.h"
#include "repository/component_model.h"
#include "repository/navigation.h"
#include "repository/record_access.h"

namespace qrx {
namespace {

const auto& model = component_schema;

enum class placeholders { never, possible };

struct display_type {
  std::string_view name;
  std::string_view twin_name;
  const entity_type_handle& twin;
  placeholders stand_ins = placeholders::never;
};

const std::array<display_type, 22> type_table{{
    {"SourceFile", "SourceFile", model.SourceFile, placeholders::possible},
    {"Dataset", "Dataset", model.Dataset},
    {"Literal", "Literal", model.Literal},
    {"Program", "UnqualifiedProgram", model.UnqualifiedProgram, placeholders::possible},
    {"DataField", "UnqualifiedDataField", model.UnqualifiedDataField},
    {"JCLJob", "UnqualifiedJCLJob", model.UnqualifiedJCLJob, placeholders::possible},
    {"JCLProcedure", "UnqualifiedJCLProcedure", model.UnqualifiedJCLProcedure,
     placeholders::possible},
    {"CICSTable", "CICSTable", model.CICSTable},
    {"CICSTransaction", "CICSTransaction", model.CICSTransaction},
    {"BMSMapset", "UnqualifiedBMSMapset", model.UnqualifiedBMSMapset},
    {"BMSMap", "UnqualifiedBMSMap", model.UnqualifiedBMSMap, placeholders::possible},
    {"BMSField", "UnqualifiedBMSField", model.UnqualifiedBMSField},
    {"DB2View", "UnqualifiedDB2View", model.UnqualifiedDB2View},
    {"DB2Table", "UnqualifiedDB2Table", model.UnqualifiedDB2Table},
    {"DB2Column", "UnqualifiedDB2Column", model.UnqualifiedDB2Column},
    {"IMSDbd", "UnqualifiedIMSDbd", model.UnqualifiedIMSDbd},
    {"IMSSegment", "UnqualifiedIMSSegment", model.UnqualifiedIMSSegment},
    {"IMSField", "UnqualifiedIMSField", model.UnqualifiedIMSField},
    {"IMSPcb", "UnqualifiedIMSPcb", model.UnqualifiedIMSPcb},
    {"MFSDifDof", "UnqualifiedMFSDifDof", model.UnqualifiedMFSDifDof},
    {"MFSDfld", "UnqualifiedMFSDfld", model.UnqualifiedMFSDfld},
    {"Tag", "Tag", model.Tag},
}};

const display_type* find_display_type(std::string_view name) {
  const auto* row = std::ranges::find(type_table, name, &display_type::name);
  return row != type_table.end() ? row : nullptr;
}

bool is_among(std::string_view type_name, std::initializer_list<std::string_view> names) {
  return std::ranges::find(names, strip_unqualified(type_name)) != names.end();
}

std::int32_t size_of(const dbkey_list& records) {
  return static_cast<std::int32_t>(records.size());
}

// A page whose total and start are still to be set.
std::optional<object_page> page_of(cs_handle* db, const display_type& type, dbkey_list records) {
  if (records.failed()) return std::nullopt;
  object_page page{.objects = std::move(records)};
  page.count = size_of(page.objects);
  for (const dbkey record : page.objects) {
    page.placeholders.push_back(type.stand_ins == placeholders::possible &&
                                has_related(db, record, model.isA));
  }
  return page;
}

}  // namespace

std::string_view twin_type_name(std::string_view type_name) {
  const display_type* type = find_display_type(type_name);
  return type != nullptr ? type->twin_name : type_name;
}

std::string_view strip_unqualified(std::string_view type_name) {
  constexpr std::string_view prefix = "Unqualified";
  if (type_name.starts_with(prefix)) type_name.remove_prefix(prefix.size());
  return type_name;
}

bool is_data_type_name(std::string_view type_name) {
  return is_among(type_name, {"Dataset", "DataField", "BMSMap", "BMSField", "ConditionalValue",
                              "DatasetAlias"});
}

bool is_jcl_type_name(std::string_view type_name) {
  return is_among(type_name, {"Dataset", "JCLJob", "JCLProcedure"});
}

display_type_list list_display_types() {
  display_type_list list{.number = static_cast<std::int16_t>(type_table.size() - 1)};
  for (const display_type& type : type_table) {
    list.display_names.push_back(type.name);
    list.twin_names.push_back(type.twin_name);
  }
  return list;
}

std::optional<object_page> list_display_type_objects(cs_handle* db, std::string_view type_name) {
  const display_type* type = find_display_type(type_name);
  if (type == nullptr) return std::nullopt;
  object_page page{.objects = list_records_of_type(db, type->twin_name)};
  if (page.objects.failed()) return std::nullopt;
  page.total = size_of(page.objects);
  return page;
}

std::optional<object_page> page_display_type_objects(cs_handle* db, std::string_view type_name,
                                                     std::int32_t start, std::int32_t count) {
  const display_type* type = find_display_type(type_name);
  if (db == nullptr || type == nullptr || start < 0 || count < 0) return std::nullopt;
  const read_watch watch;
  const std::int32_t total = cs_btcount(db, type->twin);
  if (saw_fault(watch)) return std::nullopt;
  if (total == 0) return object_page{};

  auto page = page_of(db, *type,
                      start < total ? cs_btrange(db, type->twin, start + 1, count) : dbkey_list{});
  if (page) {
    page->total = total;
    page->start = start;
  }
  return page;
}

std::optional<object_page> search_display_type_objects(cs_handle* db, std::string_view type_name,
                                                       std::string_view pattern,
                                                       letter_case letters) {
  const display_type* type = find_display_type(type_name);
  if (type == nullptr) return std::nullopt;
  auto page = page_of(db, *type, cs_findmatch(db, type->twin_name, pattern, letters));
  if (page) page->total = page->count;
  return page;
}

bool has_display_type_objects(cs_handle* db, std::string_view type_name) {
  const display_type* type = find_display_type(type_name);
  return type != nullptr && cs_btfirst(db, type->twin) != 0;
}

}  // namespace qrx
