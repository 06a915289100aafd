/*
 * Hands the process's arguments to the task layer, which runs `text_loader_main`.
 */
#include "platform/task/start.h"
#include "programs/textload/text_loader.h"

int main(int argc, char** argv) { return qrx::task::run(argc, argv, qrx::text_loader_main); }
