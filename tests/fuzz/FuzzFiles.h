// What the fuzz targets share: readers that take a path get the input as a
// file in a private folder, and a broken rule ends the run with its name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzzfiles {

// The private folder (ends in "/"), made on first use and removed with
// everything in it when the target ends.
const std::string& Folder();

// Writes bytes to Folder() + name, replacing what was there; the path.
std::string WriteInput(const std::string& name, std::string_view bytes);
std::string WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size);

// The bytes of a file, empty when it cannot be read.
std::string ReadFile(const std::string& path);

// Prints the broken rule and aborts, so that the fuzzer keeps the input.
void Require(bool holds, const char* rule);

}  // namespace fuzzfiles
