// An authoring library with spumux_main but without the percent counter of
// a subtitle job, put in place of dvdauthor.dll. Its spumux_main writes the
// output it is given, so that a test sees whether it was called.
#include <fstream>

extern "C" __attribute__((visibility("default"))) int spumux_main(char* xml, char* input,
                                                                  char* output) {
  (void)xml;
  (void)input;
  std::ofstream(output) << "subtitled";
  return 0;
}
