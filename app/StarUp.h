// Program entry: the splash window and the start-up sequence.
#pragma once

// Runs the whole program; returns its exit code.
int RunLumoraDVDAuthor(int argc, char** argv);
