/*
 * Starts the delete program by handing delete_main to the task runner.
 */
#include "platform/task/start.h"
#include "programs/delete/delete.h"

int main(int argc, char** argv) { return qrx::task::run(argc, argv, qrx::delete_main); }
