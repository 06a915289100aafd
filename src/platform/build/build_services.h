// The build services, which start the programs that a build script names.
//
//   .Ignore                           a command that fails does not stop the later ones
//   TARGET:                           the commands below belong to this target
//        (NoShell)PROGRAM A^$B.CBL    a command is indented; ^$ and ^# stand for $ and #
//
// No shell is involved, with "(NoShell)" or without: a command is split by `task::split_arguments`
// and its program gets exactly those arguments. There are no macros and no dependencies. Of a
// command that begins with "(NoShell)" twice, the second is the command's own.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/owner.h"
#include "platform/task/start.h"

namespace qrx {

// Before a command, the mark that its program was found.
inline constexpr std::string_view no_shell_mark = "(NoShell)";

// Between these two calls, the program that the values describe is the running one.
void RIVSSAVEWINMAINPARAMS(const task::start_values& caller);
void RIVSUNSAVEWINMAINPARAMS();

struct build_script;

void RIVSCLOSEBUILDSCRIPT(build_script* script);

using owned_build_script = owner<build_script, RIVSCLOSEBUILDSCRIPT>;

// Null when the file cannot be read or is no script. The options and the macros have no effect.
owned_build_script RIVSREADBUILDSCRIPT(std::string_view file, std::int32_t options,
                                       std::string_view macros);

// Starts the target's programs in order, in the current directory, and waits for each. One that is
// named without a directory is looked for beside the running program, then in the current directory
// and on PATH. True when the script has the target and every program exited with 0.
bool RIVSBUILD(std::string_view target, const build_script& script);

}  // namespace qrx
