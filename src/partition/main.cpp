#include "partition/task_window.h"
#include "platform/task/start.h"

int main(int argc, char** argv) { return qrx::task::run(argc, argv, qrx::partdb_main); }
