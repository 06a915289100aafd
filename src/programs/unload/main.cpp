#include "platform/task/start.h"
#include "programs/unload/unload.h"

int main(int argc, char** argv) { return qrx::task::run(argc, argv, qrx::unload_main); }
