// Our registry file: the stand-in for the system registry that COM servers
// register in and that class creation reads. It lives in the program folder
// as "Registry.reg", in the text layout of registry export files, so that
// "reg import" of such a file is a merge of the same format.
//
// Several processes may write at once (the start-up registrations run side
// by side): every change takes an exclusive lock on "Registry.lock" beside it,
// reads the file, changes it and replaces it whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace registry {

struct Value {
  enum class Type { String, Dword, Binary };
  Type type = Type::String;
  std::string text;                         // String
  std::uint32_t dword = 0;                  // Dword
  std::optional<std::uint32_t> binaryKind;  // Binary: none for "hex:", N for "hex(N):"
  std::vector<std::uint8_t> bytes;          // Binary
};

// What registry-file text may hold; text past these bounds is refused, so
// that a hostile or broken file cannot exhaust memory or the disk. A
// registry of COM classes stays far below them.
inline constexpr std::size_t kMaxFileBytes = 16u << 20;
inline constexpr std::size_t kMaxKeyDepth = 512;  // levels below the root key
inline constexpr std::size_t kMaxKeyPath = 1024;  // characters of a whole key path
inline constexpr std::size_t kMaxKeys = 50000;    // keys one text creates, parents counted

// Keys are paths such as "HKEY_CLASSES_ROOT\CLSID\{...}", compared without
// regard to case; the empty value name is the key's default value ("@").
class Hive {
 public:
  // Applies registry-file text: adds keys and values, "[-KEY]" deletes a key
  // with its subkeys, "name"=- deletes a value. False (with a reason) on text
  // that is not a registry file or goes past the bounds above; nothing is
  // applied then.
  bool Apply(std::string_view text, std::string* error);
  // Applies what can be read of the text and skips the lines that cannot
  // (a value under a key that cannot be read is skipped with it): one bad
  // line of the registry file must not lose every registration.
  void ApplyReadable(std::string_view text);
  // The whole hive as registry-file text with CR LF line ends.
  std::string Serialize() const;

  void CreateKey(const std::string& key);
  void SetString(const std::string& key, const std::string& name, const std::string& value);
  void SetDword(const std::string& key, const std::string& name, std::uint32_t value);
  // Removes the key and all its subkeys.
  void DeleteKey(const std::string& key);

  bool HasKey(const std::string& key) const;
  // Null when the key or the value does not exist.
  const Value* Find(const std::string& key, const std::string& name) const;
  // Names of the direct subkeys.
  std::vector<std::string> SubKeys(const std::string& key) const;

 private:
  struct Key {
    std::string name;                                             // as first written
    std::map<std::string, std::pair<std::string, Value>> values;  // by lower-case name
  };
  bool ApplyText(std::string_view text, std::string* error, bool lenient);
  Key& Touch(const std::string& key);
  std::map<std::string, Key> keys_;  // by lower-case path
};

// ProgramFolder() + "Registry.reg".
std::string RegistryFilePath();

// The registry as it is now (empty when the file does not exist).
Hive Load();
// Applies a change under the lock and writes the result; false when the
// file cannot be written or the result would be larger than kMaxFileBytes.
bool Update(const std::function<void(Hive&)>& change);
// Merges a registry file (UTF-8, or UTF-16 with a byte-order mark) into the
// registry; false with a reason when it cannot be read or is not one.
bool ImportFile(const std::string& path, std::string* error);

// A string value, or an empty text when it does not exist.
std::string ReadString(const std::string& key, const std::string& name);

}  // namespace registry
