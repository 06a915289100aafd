/*
 * Starts the extract program by handing extract_main to the task runner.
 */
#include "platform/task/start.h"
#include "programs/extract/extract.h"

int main(int argc, char** argv) { return qrx::task::run(argc, argv, qrx::extract_main); }
