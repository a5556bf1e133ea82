/*
 * Passes the command line to RunLumoraDVDAuthor and returns its exit code.
 */
#include "app/StarUp.h"

int main(int argc, char** argv) { return RunLumoraDVDAuthor(argc, argv); }
