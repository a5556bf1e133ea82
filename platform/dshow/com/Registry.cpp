/*
 * Keeps a registry in one text file, in the format of registry editor exports. Text becomes
 * logical lines, then a list of key and value operations, which ApplyText plays onto a Hive, an
 * in-memory map of keys; Serialize turns that back into text. Load and Update wrap this in a file
 * lock, shared for reading and exclusive for the whole cycle of reading, changing and writing. The
 * program's own file is read leniently, skipping bad lines, while an imported one must parse
 * completely before anything changes. Names are matched regardless of case, through lowercased map
 * keys.
 */
#include "platform/dshow/com/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <unordered_set>
#include <variant>

#include "platform/win32/FileSystem.h"
#include "platform/win32/WholeFile.h"

namespace registry {

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

// One parsed line of a registry file.
struct KeyOp {
  std::string key;
  bool remove = false;
};
struct ValueOp {
  // Empty for the key's default value, which the file writes as @.
  std::string name;
  std::optional<Value> value;  // empty: delete the value
};
using Op = std::variant<KeyOp, ValueOp>;

// Reads a quoted string at the start of text (after the opening quote is
// checked); returns the characters consumed, or 0 when it is not closed.
std::size_t ReadQuoted(std::string_view text, std::string* out) {
  if (text.empty() || text.front() != '"') return 0;
  out->clear();
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') return i + 1;
    // A backslash makes the next character literal: the six characters "a\"b" give a"b and return
    // 6.
    if (c == '\\' && i + 1 < text.size()) {
      out->push_back(text[++i]);
    } else {
      out->push_back(c);
    }
  }
  return 0;
}

// A hexadecimal number of at most maxDigits digits (and 32 bits); nothing
// for anything else.
std::optional<std::uint32_t> HexNumber(std::string_view digits, std::size_t maxDigits) {
  std::uint32_t value = 0;
  if (digits.empty() || digits.size() > maxDigits) return std::nullopt;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value, 16);
  // The whole text must be consumed, so 1g is refused rather than read as 1.
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::optional<Value> ParseHex(std::string_view data, std::optional<std::uint32_t> kind) {
  Value value;
  value.type = Value::Type::Binary;
  value.binaryKind = kind;
  std::string digits;
  auto addByte = [&] {
    const std::optional<std::uint32_t> byte = HexNumber(digits, 2);
    if (byte) value.bytes.push_back(static_cast<std::uint8_t>(*byte));
    digits.clear();
    return byte.has_value();
  };
  // Spaces are dropped even between digits, so "0a, f f" gives 0a and ff. An empty item, as in
  // "01,,02", fails in addByte, but a comma at the very end is accepted because the last item is
  // checked only when it has digits.
  for (char c : data) {
    if (std::isxdigit(static_cast<unsigned char>(c))) {
      digits.push_back(c);
    } else if (c == ',') {
      if (!addByte()) return std::nullopt;
    } else if (!std::isspace(static_cast<unsigned char>(c))) {
      return std::nullopt;
    }
  }
  if (!digits.empty() && !addByte()) return std::nullopt;
  return value;
}

// The data after "=": a string, dword:, hex:, hex(N): or "-".
bool ParseData(std::string_view data, ValueOp* op) {
  data = Trim(data);
  // Leaves op->value empty, which ApplyText takes as the order to delete the value.
  if (data == "-") return true;
  std::string text;
  if (!data.empty() && data.front() == '"') {
    // Text after the closing quote, or a quote that is never closed, makes the two counts differ.
    if (ReadQuoted(data, &text) != data.size()) return false;
    op->value = Value{Value::Type::String, text, 0, std::nullopt, {}};
    return true;
  }
  if (data.rfind("dword:", 0) == 0) {
    const std::optional<std::uint32_t> number = HexNumber(data.substr(6), 8);
    if (!number) return false;
    op->value = Value{Value::Type::Dword, {}, *number, std::nullopt, {}};
    return true;
  }
  std::optional<std::uint32_t> kind;
  std::size_t start = 0;
  if (data.rfind("hex:", 0) == 0) {
    start = 4;
  } else if (data.rfind("hex(", 0) == 0) {
    // For "hex(2):01,00" close is 5, so the kind is read from the one character at 4 and the data
    // starts at 7.
    const std::size_t close = data.find("):");
    if (close == std::string_view::npos) return false;
    kind = HexNumber(data.substr(4, close - 4), 8);
    if (!kind) return false;
    start = close + 2;
  } else {
    return false;
  }
  std::optional<Value> value = ParseHex(data.substr(start), kind);
  if (!value) return false;
  op->value = std::move(value);
  return true;
}

bool ParseValueLine(std::string_view line, ValueOp* op) {
  std::size_t used = 0;
  // The line must not be empty; ParseText skips blank ones before it calls this.
  if (line.front() == '@') {
    used = 1;
  } else {
    used = ReadQuoted(line, &op->name);
    if (used == 0) return false;
  }
  std::string_view rest = Trim(line.substr(used));
  if (rest.empty() || rest.front() != '=') return false;
  return ParseData(rest.substr(1), op);
}

// Joins lines continued with a trailing backslash (long hex values).
std::vector<std::string> LogicalLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string current;
  std::istringstream in{std::string(text)};
  std::string raw;
  while (std::getline(in, raw)) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::string_view part = raw;
    if (!current.empty()) part = Trim(part);
    // Only hex data is continued, and it always breaks after a comma.
    if (part.size() >= 2 && part.substr(part.size() - 2) == ",\\") {
      // Drops the backslash but keeps the comma: "hex:01,\" followed by an indented "02" joins to
      // "hex:01,02".
      current.append(part.substr(0, part.size() - 1));
      continue;
    }
    current.append(part);
    lines.push_back(std::move(current));
    current.clear();
  }
  // Text that ends right after a continued line still yields what was gathered.
  if (!current.empty()) lines.push_back(std::move(current));
  return lines;
}

// Why a key path cannot be taken, or nothing when it can.
std::optional<std::string> KeyProblem(std::string_view key) {
  if (key.rfind("HKEY_", 0) != 0) return "bad key";
  if (key.size() > kMaxKeyPath) return "key path too long";
  if (static_cast<std::size_t>(std::count(key.begin(), key.end(), '\\')) > kMaxKeyDepth)
    return "key too deep";
  return std::nullopt;
}

// Counts the keys a text creates, each parent once; false past kMaxKeys.
class KeyCount {
 public:
  // Mirrors what CreateKey will make: HKEY_X\A\B counts as three, and HKEY_X\A\C after it adds
  // only one. The count covers what the text names, not what a hive already holds.
  bool Add(std::string_view key) {
    const std::string lower = Lower(key);
    for (std::size_t at = lower.find('\\'); at != std::string::npos; at = lower.find('\\', at + 1))
      seen_.insert(lower.substr(0, at));
    seen_.insert(lower);
    return seen_.size() <= kMaxKeys;
  }

 private:
  std::unordered_set<std::string> seen_;
};

// Parses registry-file text into its operations. Strict: false with the
// reason at the first line that cannot be read. Lenient (error null): such
// lines are left out.
bool ParseText(std::string_view text, std::vector<Op>* ops, std::string* error, bool lenient) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (text.size() > kMaxFileBytes) return fail("file too large");
  bool header = false;
  bool inKey = false;
  KeyCount keys;
  for (const std::string& raw : LogicalLines(text)) {
    const std::string_view line = Trim(raw);
    if (line.empty() || line.front() == ';') continue;
    if (!header) {
      if (line != "Windows Registry Editor Version 5.00" && line != "REGEDIT4") {
        // A missing header fails the whole text even in lenient mode.
        return fail("not a registry file");
      }
      header = true;
      continue;
    }
    if (line.front() == '[') {
      // Cleared before the line is judged, so that values after a skipped or removing key line are
      // refused or skipped too, and never land in the key before it.
      inKey = false;
      KeyOp op;
      std::string_view key = line.substr(1, line.size() >= 2 ? line.size() - 2 : 0);
      if (line.back() != ']' || line.size() < 3) {
        if (lenient) continue;
        return fail("bad key line: " + std::string(line));
      }
      if (key.front() == '-') {
        op.remove = true;
        key.remove_prefix(1);
      }
      std::optional<std::string> problem = KeyProblem(key);
      // A removal creates nothing, so it is not counted.
      if (!problem && !op.remove && !keys.Add(key)) problem = "too many keys";
      if (problem) {
        if (lenient) continue;
        return fail(*problem + ": " + std::string(key.substr(0, 80)));
      }
      op.key = std::string(key);
      inKey = !op.remove;
      ops->push_back(op);
      continue;
    }
    ValueOp op;
    if (!inKey || !ParseValueLine(line, &op)) {
      if (lenient) continue;
      return fail("bad value line: " + std::string(line.substr(0, 80)));
    }
    ops->push_back(std::move(op));
  }
  if (!header) return fail("not a registry file");
  return true;
}

std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // These are the two characters ReadQuoted gives a meaning to; unescaped, a path such as C:\x
    // would come back as C:x.
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

std::string FormatValue(const Value& value) {
  // The longest use is "dword:" with eight digits, 15 bytes with the terminator.
  char buffer[16];
  switch (value.type) {
    case Value::Type::String:
      return Quote(value.text);
    case Value::Type::Dword:
      std::snprintf(buffer, sizeof buffer, "dword:%08x", value.dword);
      return buffer;
    case Value::Type::Binary:
      break;
  }
  std::string out = "hex";
  if (value.binaryKind) {
    std::snprintf(buffer, sizeof buffer, "(%x)", static_cast<unsigned>(*value.binaryKind));
    out += buffer;
  }
  out += ":";
  for (std::size_t i = 0; i < value.bytes.size(); ++i) {
    std::snprintf(buffer, sizeof buffer, i == 0 ? "%02x" : ",%02x", value.bytes[i]);
    out += buffer;
  }
  return out;
}

// Holds an exclusive or shared lock on the lock file beside the registry.
class FileLock {
 public:
  explicit FileLock(bool exclusive) {
    const std::string path = ProgramFolder() + "Registry.lock";
    // Close-on-exec matters here: a flock lasts until every descriptor of the open file is closed,
    // so a program started meanwhile could otherwise keep the lock.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0) {
      // A signal can interrupt the wait, so it is tried again.
      while (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
      }
    }
  }
  ~FileLock() {
    // Closing the descriptor also gives up the lock.
    if (fd_ >= 0) ::close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

// The file's bytes, at most limit + 1 of them (so that a caller sees that
// it is too large without reading all of it). Read in pieces: every class a
// graph creates looks its library up here, and a buffer of the whole bound,
// zeroed for each lookup, cost more than the small file it holds.
std::string ReadWhole(const std::string& path, std::size_t limit = kMaxFileBytes) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  char piece[16 * 1024];
  while (in && bytes.size() <= limit) {
    in.read(piece, static_cast<std::streamsize>(sizeof piece));
    // A read that reaches the end of the file falls short and ends the loop, but gcount still
    // tells how many of its bytes to keep.
    bytes.append(piece, static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  }
  // The last piece may overshoot the bound by more than the one byte promised.
  if (bytes.size() > limit + 1) bytes.resize(limit + 1);
  return bytes;
}

// Registry files exported by other tools are often UTF-16 with a byte-order
// mark; ours are UTF-8.
std::string DecodeText(const std::string& bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::u16string units;
    // Low byte first: 41 00 gives U+0041. An odd byte at the end is dropped.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return QString::fromStdU16String(units).toStdString();
  }
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) return bytes.substr(3);
  return bytes;
}

// The caller must hold the FileLock. A missing or empty file gives an empty hive.
Hive LoadUnlocked() {
  Hive hive;
  std::string text = ReadWhole(RegistryFilePath());
  // ReadWhole can return one byte past the bound, and ParseText would then refuse the whole text,
  // so the excess is cut.
  text.resize(std::min(text.size(), kMaxFileBytes));
  if (!text.empty()) hive.ApplyReadable(text);
  return hive;
}

}  // namespace

bool Hive::Apply(std::string_view text, std::string* error) {
  return ApplyText(text, error, false);
}

void Hive::ApplyReadable(std::string_view text) { ApplyText(text, nullptr, true); }

bool Hive::ApplyText(std::string_view text, std::string* error, bool lenient) {
  std::vector<Op> ops;
  // The whole text is parsed before the hive is touched, so a refused text changes nothing.
  if (!ParseText(text, &ops, error, lenient)) return false;
  std::string current;
  for (const Op& op : ops) {
    if (const KeyOp* key = std::get_if<KeyOp>(&op)) {
      if (key->remove) {
        DeleteKey(key->key);
      } else {
        CreateKey(key->key);
      }
      current = key->key;
      continue;
    }
    const ValueOp& value = std::get<ValueOp>(op);
    // ParseText lets a value through only under a key line that creates, so current names a key
    // made by an earlier turn of this loop.
    Key& target = Touch(current);
    if (value.value) {
      target.values[Lower(value.name)] = {value.name, *value.value};
    } else {
      target.values.erase(Lower(value.name));
    }
  }
  return true;
}

std::string Hive::Serialize() const {
  std::string out = "Windows Registry Editor Version 5.00\r\n";
  for (const auto& [lower, key] : keys_) {
    out += "\r\n[" + key.name + "]\r\n";
    for (const auto& [lowerName, entry] : key.values) {
      out += (entry.first.empty() ? std::string("@") : Quote(entry.first)) + "=" +
             FormatValue(entry.second) + "\r\n";
    }
  }
  return out;
}

// Finds or adds one key without making its parents, which is CreateKey's part. The map is keyed by
// the lowercased path, while name keeps the spelling first used.
Hive::Key& Hive::Touch(const std::string& key) {
  Key& entry = keys_[Lower(key)];
  if (entry.name.empty()) entry.name = key;
  return entry;
}

void Hive::CreateKey(const std::string& key) {
  // Parents exist whenever a child does, as in the system registry.
  for (std::size_t at = key.find('\\'); at != std::string::npos; at = key.find('\\', at + 1)) {
    Touch(key.substr(0, at));
  }
  Touch(key);
}

void Hive::SetString(const std::string& key, const std::string& name, const std::string& value) {
  CreateKey(key);
  // Unlike a key's name, a value's stored spelling is replaced on each write.
  Touch(key).values[Lower(name)] = {name, Value{Value::Type::String, value, 0, std::nullopt, {}}};
}

void Hive::SetDword(const std::string& key, const std::string& name, std::uint32_t value) {
  CreateKey(key);
  Touch(key).values[Lower(name)] = {name, Value{Value::Type::Dword, {}, value, std::nullopt, {}}};
}

void Hive::DeleteKey(const std::string& key) {
  const std::string lower = Lower(key);
  // With the trailing backslash, deleting A\B also takes A\B\C but leaves A\BC alone.
  const std::string prefix = lower + "\\";
  for (auto it = keys_.begin(); it != keys_.end();) {
    if (it->first == lower || it->first.rfind(prefix, 0) == 0) {
      it = keys_.erase(it);
    } else {
      ++it;
    }
  }
}

bool Hive::HasKey(const std::string& key) const { return keys_.count(Lower(key)) != 0; }

// The pointer aims into the hive, so it must not be used after that value or its key is removed,
// or after the hive is gone.
const Value* Hive::Find(const std::string& key, const std::string& name) const {
  auto it = keys_.find(Lower(key));
  if (it == keys_.end()) return nullptr;
  auto value = it->second.values.find(Lower(name));
  return value == it->second.values.end() ? nullptr : &value->second.second;
}

std::vector<std::string> Hive::SubKeys(const std::string& key) const {
  std::vector<std::string> names;
  const std::string prefix = Lower(key) + "\\";
  // Sorted order puts everything under the prefix in one run. For the key A, A\B gives B, while
  // A\B\C leaves B\C, which lies deeper and is left out.
  for (auto it = keys_.lower_bound(prefix); it != keys_.end() && it->first.rfind(prefix, 0) == 0;
       ++it) {
    // The length of the lowercased prefix also fits the original spelling, because Lower changes
    // bytes one for one.
    const std::string rest = it->second.name.substr(prefix.size());
    if (rest.find('\\') == std::string::npos) names.push_back(rest);
  }
  return names;
}

std::string RegistryFilePath() { return ProgramFolder() + "Registry.reg"; }

Hive Load() {
  FileLock lock(false);
  return LoadUnlocked();
}

bool Update(const std::function<void(Hive&)>& change) {
  // Exclusive from the read to the write, so that no other update can slip in between and be lost.
  // The change function must not call Load or Update: they open the lock file anew and would wait
  // forever for this lock.
  FileLock lock(true);
  Hive hive = LoadUnlocked();
  change(hive);
  const std::string text = hive.Serialize();
  // Refused before the write, so the file stays as it was.
  if (text.size() > kMaxFileBytes) return false;
  return WriteWholeFile(QString::fromStdString(RegistryFilePath()),
                        QByteArray::fromStdString(text));
}

bool ImportFile(const std::string& path, std::string* error) {
  if (!FileExists(path)) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  const std::string bytes = ReadWhole(path);
  // The raw bytes are bounded here and the decoded text again in ParseText, since UTF-16 can grow
  // in UTF-8: the euro sign goes from two bytes to three.
  if (bytes.size() > kMaxFileBytes) {
    if (error) *error = "file too large: " + path;
    return false;
  }
  const std::string text = DecodeText(bytes);
  // A trial on an empty hive reports errors before the registry is locked or rewritten; the same
  // text then parses the same way inside Update.
  Hive check;
  if (!check.Apply(text, error)) return false;
  return Update([&](Hive& hive) { hive.Apply(text, nullptr); });
}

std::string ReadString(const std::string& key, const std::string& name) {
  // Reads the file anew on each call. A missing key, a missing value and a value of another type
  // give the same empty string as an empty value, so callers cannot tell them apart.
  const Hive hive = Load();
  const Value* value = hive.Find(key, name);
  return value != nullptr && value->type == Value::Type::String ? value->text : std::string();
}

}  // namespace registry
