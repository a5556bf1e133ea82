/*
 * Gives each fuzz process one temporary folder, held in a function-local static, and the file
 * helpers that work in it. Writing an input asks for the folder's path, so the first write creates
 * it and later ones reuse it. Setup and write failures end in the same abort as a broken rule in a
 * target.
 */
#include "tests/fuzz/FuzzFiles.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fuzzfiles {

namespace {

class PrivateFolder {
 public:
  PrivateFolder() {
    // mkdtemp replaces the X's in place, so the pattern is a mutable string that afterwards holds
    // the real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "lumora-fuzz-XXXXXX").string();
    Require(mkdtemp(pattern.data()) != nullptr, "a private folder can be made");
    path_ = pattern + "/";
  }
  ~PrivateFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

const std::string& Folder() {
  static const PrivateFolder folder;
  return folder.Path();
}

std::string WriteInput(const std::string& name, std::string_view bytes) {
  const std::string path = Folder() + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  // Closing flushes the buffer, so a write that fails only then still shows in the stream state
  // checked next.
  out.close();
  Require(bool(out), "the input file can be written");
  return path;
}

std::string WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size) {
  return WriteInput(name, std::string_view(reinterpret_cast<const char*>(data), size));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Require(bool holds, const char* rule) {
  if (holds) return;
  std::fprintf(stderr, "broken rule: %s\n", rule);
  // abort runs no static destructors, so the private folder stays on disk after a broken rule.
  std::abort();
}

}  // namespace fuzzfiles
