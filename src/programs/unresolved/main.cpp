/*
 * Runs unresolved_report_main through the task layer and returns its exit status.
 */
#include "platform/task/start.h"
#include "programs/common/report_outlines.h"

int main(int argc, char** argv) { return qrx::task::run(argc, argv, qrx::unresolved_report_main); }
