/*
 * Hands the process's arguments to the task layer, which runs `relink_main`.
 */
#include "platform/task/start.h"
#include "programs/relink/relink.h"

int main(int argc, char** argv) { return qrx::task::run(argc, argv, qrx::relink_main); }
