/*
 * Runs unlock_main through the task layer and returns its exit status.
 */
#include "platform/task/start.h"
#include "programs/unlock/unlock.h"

int main(int argc, char** argv) { return qrx::task::run(argc, argv, qrx::unlock_main); }
