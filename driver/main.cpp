#include "driver/run_import.h"
#include "platform/dos_services.h"

int main(int argc, char** argv) { return kovalix::RunImport(kovalix::BuildCommandTail(argc, argv)); }
