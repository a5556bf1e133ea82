/*
 * Builds genisoimage's command line, starts it with its output on a pipe, and turns the text of a
 * size pass into a sector count. For that pass, ReadToEnd drains the pipe and ParseSectors takes
 * the number from the result.
 */
#include "outside/hwe/ImageMaker.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace hwe {

std::vector<std::string> ImageArguments(const std::string& folder, const std::string& label,
                                        bool printSize) {
  std::vector<std::string> args = {"-quiet"};
  if (printSize) args.push_back("-print-size");
  // The folder comes last and is absolute, so it is never read as an option.
  args.insert(args.end(), {"-dvd-video", "-udf", "-V", label, folder});
  return args;
}

bool StartImageMaker(ChildProcess& child, const std::vector<std::string>& args) {
  ChildOptions options;
  options.outputPipe = true;
  return child.Start("genisoimage", args, options);
}

std::string ReadToEnd(int fd) {
  std::string text;
  // No pipe gives empty text, which ParseSectors turns into 0 sectors.
  if (fd < 0) return text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // A read error ends the text just as the end of the pipe does; what was read so far is
    // returned.
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return text;
}

long long ParseSectors(const std::string& output) {
  // The size is the last number printed.
  const size_t end = output.find_last_of("0123456789");
  if (end == std::string::npos) return 0;
  // Walks back from the last digit to the first of its run: "size 2048\n" gives 2048.
  size_t begin = end;
  while (begin > 0 && output[begin - 1] >= '0' && output[begin - 1] <= '9') --begin;
  return std::strtoll(output.substr(begin, end - begin + 1).c_str(), nullptr, 10);
}

}  // namespace hwe
