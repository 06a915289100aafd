#include "partition/resources.h"

#include "platform/gui/events.h"

namespace qrx {
namespace {

using enum gui::control_kind;

constexpr int longest_typed_path = 100;
constexpr gui::extent button_size = {50, 15};

constexpr gui::control_resource add_area_controls[] = {
    {area_path_label, text, {12, 27}, {24, 13}, "Path :"},
    {area_path, edit, {38, 27}, {200, 13}, "", longest_typed_path},
    {area_accept, default_button, {40, 67}, button_size, "&Add"},
    {area_cancel, button, {100, 67}, button_size, "&Cancel"},
    {area_help, button, {160, 67}, button_size, "&Help"},
};

constexpr gui::control_resource change_area_controls[] = {
    {area_old_path_label, text, {12, 9}, {40, 24}, "Old Path :"},
    {area_old_path, text, {55, 9}, {183, 24}, ""},
    {area_path_label, text, {12, 38}, {40, 13}, "New Path :"},
    {area_path, edit, {53, 38}, {185, 13}, "", longest_typed_path},
    {area_accept, default_button, {40, 67}, button_size, "&Change"},
    {area_cancel, button, {100, 67}, button_size, "Ca&ncel"},
    {area_help, button, {160, 67}, button_size, "&Help"},
};

constexpr gui::control_resource copying_controls[] = {
    {281, centred_text, {12, 23}, {209, 16}, "Copying file ......  Please wait."},
};

constexpr gui::control_resource create_directory_controls[] = {
    {225, centred_text, {12, 8}, {243, 9}, "The specified directory:"},
    {create_directory_name, centred_text, {12, 18}, {243, 16}, ""},
    {227, centred_text, {12, 35}, {243, 9}, "does not exist."},
    {228, text, {48, 53}, {207, 9}, "Click on [Ok] to create directory."},
    {229, text, {48, 62}, {207, 9}, "Click on [Change Dir] to change directory."},
    {230, text, {48, 71}, {207, 9}, "Click on [Exit] to exit."},
    {create_ok, default_button, {48, 89}, button_size, "&Ok"},
    {create_change_dir, button, {108, 89}, button_size, "&Change Dir"},
    {create_exit, button, {168, 89}, button_size, "&Exit"},
};

constexpr gui::menu_item menu_items[] = {{exit_menu_command, " ", gui::key_f3}};

}  // namespace

const gui::dialog_resource add_area_dialog = {300, "Add Area", {250, 92}, add_area_controls};
const gui::dialog_resource change_area_dialog = {
    310, "Change Area", {250, 92}, change_area_controls};
const gui::dialog_resource copying_dialog = {280, "Copying Area File", {233, 62}, copying_controls};
const gui::dialog_resource create_directory_dialog = {
    220, "Create Directory", {267, 114}, create_directory_controls};
const gui::menu_resource partition_menu = {9001, " ", menu_items};

}  // namespace qrx
