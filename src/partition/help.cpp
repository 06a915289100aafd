/*
 * Holds the help texts of three windows as constant data and publishes them as one span of topics.
 * Each topic joins a help id to a title and a list of paragraphs, and the paragraphs on drives and
 * new directories are shared, so that they read the same wherever they occur. The texts state
 * limits and steps that the program carries out elsewhere, so a change of behaviour there needs a
 * change of wording here.
 */
#include "partition/resources.h"

namespace qrx {
namespace {

// Part of all three topics. Neighbouring literals are joined with nothing between them, so a line
// that ends between two words needs its own final blank. The doubled backslashes are escapes: the
// user reads Z:\srv\mdb.
constexpr std::string_view about_drives =
    "A directory is written with a drive letter. Drive Z: is the root of this computer's file "
    "system, so Z:\\srv\\mdb is /srv/mdb. The environment variable QRX_DRIVES names more drives: "
    "with QRX_DRIVES=\"D=/srv/mdb;E=/mnt/big\", E:\\areas is /mnt/big/areas. C: is the same as Z: "
    "unless QRX_DRIVES names it. The database remembers each area with its drive letter, so every "
    "program that uses it needs the same QRX_DRIVES.";

// Used by the two topics whose dialogs take a directory. The small letters come from
// final_directory, which lowers the last component of a path that does not exist yet.
constexpr std::string_view about_new_directories =
    "If the directory does not exist you are asked whether to create it. It gets its name in small "
    "letters, and its parent must exist.";

// NOLINTBEGIN(bugprone-suspicious-missing-comma): a paragraph runs over several lines.
constexpr std::string_view main_window_text[] = {
    "The inventory of a Maintenance Database is kept in a chain of area files, which may lie on "
    "different disks. The list shows them in order. The database grows in the last one.",

    "Add (Alt+A) starts a new area in a directory of your choice.",

    "Change (Alt+C) moves the selected area to another directory. Click a line to select it, and "
    "click it again to clear the selection. Up and Down move the selection. The first area cannot "
    "be moved.",

    "Enter does Change when a line is selected, and Add when none is.",

    "Exit (Alt+E) ends the program. There is nothing to save: each Add and Change is written at "
    "once.",

    "The repository is the one that the environment variable TDX names, or else TDX in the "
    "directory where the program was started.",

    about_drives,
};

// The names quoted here must match what area_file_name builds from the area's number.
constexpr std::string_view add_area_text[] = {
    "Type the directory for the new area and press Add. The area's file is named for its place in "
    "the list: AREA2.MDB, AREA3.MDB and so on. From then on the database grows in the new area; "
    "what is stored already stays where it is.",

    about_drives,
    about_new_directories,

    "Nothing is added when the directory holds a file of the area's name, when its disk has less "
    "than 8 KB free, or when another program keeps writing to the database for more than ten "
    "seconds.",
};

// Here an empty file of the area's name is no obstacle, while for an addition any file of that
// name is, so the two closing paragraphs cannot be shared.
constexpr std::string_view change_area_text[] = {
    "Type the directory to move the area to and press Change. The file is copied and checked, then "
    "the database is told its new place, and only then is the old file deleted. Programs that "
    "write to the database are kept out meanwhile.",

    about_drives,
    about_new_directories,

    "Nothing is moved when the area is the first, when the directory holds a file of the area's "
    "name that is not empty, when its disk has no room for the copy, or when another program keeps "
    "writing to the database for more than ten seconds.",

    "Do not move area files by hand: a database with a missing area does not open until the file "
    "is back in its place.",
};
// NOLINTEND(bugprone-suspicious-missing-comma)

constexpr gui::help_topic topics[] = {
    {main_window_help, "Partition Database", main_window_text},
    {add_area_help, "Add Area", add_area_text},
    {change_area_help, "Change Area", change_area_text},
};

}  // namespace

// The span owns nothing and takes its length from the array, so a new topic needs only a new entry
// there.
const std::span<const gui::help_topic> partition_help = topics;

}  // namespace qrx
