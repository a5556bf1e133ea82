// Registry-file text: applied strictly and leniently; what a hive writes
// reads back as the same hive.
#include <string_view>

#include "platform/dshow/com/Registry.h"
#include "tests/fuzz/FuzzFiles.h"

namespace {

// Compares hives by their text: the output is applied strictly to an empty hive, whose own output
// must match it byte for byte.
void CheckRoundTrip(const registry::Hive& hive) {
  const std::string text = hive.Serialize();
  registry::Hive again;
  std::string error;
  fuzzfiles::Require(again.Apply(text, &error), "a written registry reads back");
  fuzzfiles::Require(again.Serialize() == text, "a written registry reads back unchanged");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  registry::Hive strict;
  std::string error;
  if (strict.Apply(text, &error)) {
    CheckRoundTrip(strict);
  } else {
    fuzzfiles::Require(!error.empty(), "a refused text has a reason");
    // Refusal is all or nothing: entries ahead of the bad one must not remain either. The
    // yardstick is what a fresh hive writes, which need not be empty text.
    fuzzfiles::Require(strict.Serialize() == registry::Hive().Serialize(),
                       "nothing of a refused text is applied");
  }
  // Runs whether or not the strict pass accepted the text, on a hive of its own so that nothing
  // carries over.
  registry::Hive lenient;
  lenient.ApplyReadable(text);
  CheckRoundTrip(lenient);
  return 0;
}
