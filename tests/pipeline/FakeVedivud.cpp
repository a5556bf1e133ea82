// A multiplexer library for the worker's tests, loaded in place of
// Vedivud.dll: with LUMORA_FAKE_MPLEX=record:<file> its MPlex writes the
// argument count and every argument it is given to <file>, one a line, and
// a small program stream to the output argument; with LUMORA_FAKE_MPLEX=raise
// it raises.
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

extern "C" __attribute__((visibility("default"))) int MPlex(int argc, char** argv) {
  const char* mode = std::getenv("LUMORA_FAKE_MPLEX");
  const std::string how = mode != nullptr ? mode : "";
  if (how == "raise") throw std::runtime_error("the multiplexer raised");
  if (how.rfind("record:", 0) != 0) return 1;
  std::ofstream record(how.substr(7));
  record << argc << "\n";
  for (int i = 0; i < argc; ++i) record << argv[i] << "\n";
  std::ofstream(argv[4]) << "program stream";
  return 0;
}

extern "C" __attribute__((visibility("default"))) int MUXGetPosition() { return 42; }
