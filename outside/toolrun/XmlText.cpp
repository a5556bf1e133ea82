/*
 * Reads and changes attributes directly in XML text, without building a document tree, so that
 * everything outside the edited tags is copied unchanged. EditStartTags finds the start tags of
 * one element and hands each to a callback as a string of its own. The callback can use
 * TagAttribute, SetTagAttribute and RemoveTagAttribute, which all locate the attribute through
 * FindAttribute and expect text that begins with "<". Values are unescaped when read and escaped
 * when written, so callers deal in plain text.
 */
#include "outside/toolrun/XmlText.h"

#include <cctype>
#include <charconv>
#include <cstdint>

namespace outside {

namespace {

bool IsNameChar(char c) {
  // The cast matters because isalnum is undefined for negative values, which a plain char can
  // hold. The colon keeps a prefixed name such as "xml:lang" whole.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' ||
         c == ':';
}

// Length of the reference that starts at text[0] == '&' ("&amp;",
// "&#38;", "&#x26;"), or 0 when none does.
std::size_t ReferenceLength(std::string_view text) {
  std::size_t i = 1;
  if (i < text.size() && text[i] == '#') {
    ++i;
    const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex) ++i;
    const std::size_t digits = i;
    while (i < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[i]))
                                   : std::isdigit(static_cast<unsigned char>(text[i]))))
      ++i;
    if (i == digits) return 0;
  } else {
    const std::size_t start = i;
    while (i < text.size() && IsNameChar(text[i])) ++i;
    if (i == start) return 0;
  }
  // The length includes both "&" and ";": "&#x26;" gives 6, "&foo;" gives 5 although the name is
  // unknown, and "& b" gives 0.
  return i < text.size() && text[i] == ';' ? i + 1 : 0;
}

// The lead byte tells the length and each further byte carries six bits: 0xE9 becomes 0xC3 0xA9.
// The caller keeps code at or below 0x10FFFF, the most that four bytes may hold here.
void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// "#38" or "#x26" (given without the "#") as UTF-8; nothing for a
// number out of range.
void AppendCharacterReference(std::string& out, std::string_view number) {
  const bool hex = number.starts_with('x') || number.starts_with('X');
  if (hex) number.remove_prefix(1);
  std::uint32_t code = 0;
  const auto [end, error] =
      std::from_chars(number.data(), number.data() + number.size(), code, hex ? 16 : 10);
  // Overflow shows in error, and trailing characters show in end; in either case nothing is
  // appended.
  if (error == std::errc() && end == number.data() + number.size() && code <= 0x10FFFF)
    AppendUtf8(out, code);
}

// Where one attribute's value lies in a start tag's text.
struct AttributeSpan {
  std::size_t nameStart = 0;  // first blank before the name
  std::size_t valueStart = 0;
  std::size_t valueEnd = 0;  // the closing quote
};

std::optional<AttributeSpan> FindAttribute(std::string_view tag, std::string_view name) {
  // Index 0 is the "<".
  std::size_t i = 1;
  while (i < tag.size() && IsNameChar(tag[i])) ++i;  // the element name
  while (i < tag.size()) {
    const std::size_t blanks = i;
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    const std::size_t start = i;
    while (i < tag.size() && IsNameChar(tag[i])) ++i;
    // The normal way out when the name is absent: at ">" or "/>" no name character follows.
    if (i == start) return std::nullopt;
    const std::string_view found = tag.substr(start, i - start);
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    if (i >= tag.size() || tag[i] != '=') return std::nullopt;
    ++i;
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) return std::nullopt;
    const std::size_t close = tag.find(tag[i], i + 1);
    if (close == std::string_view::npos) return std::nullopt;
    // In <a b="c"> the span of b is 2, 6, 7: the blank, the "c" and the closing quote.
    if (found == name) return AttributeSpan{blanks, i + 1, close};
    // Continuing behind the quote keeps text inside a value from being taken for an attribute
    // name.
    i = close + 1;
  }
  return std::nullopt;
}

// End of the start tag that opens at `open` (the index after its ">"),
// skipping quoted values that may hold ">".
std::size_t TagEnd(std::string_view xml, std::size_t open) {
  char quote = 0;
  for (std::size_t i = open + 1; i < xml.size(); ++i) {
    const char c = xml[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  // A tag that is never closed reaches to the end of the text.
  return xml.size();
}

bool OpensElement(std::string_view xml, std::size_t at, std::string_view element) {
  if (xml.substr(at + 1, element.size()) != element) return false;
  const std::size_t after = at + 1 + element.size();
  // The name must end here, so "vob" does not match "<vobs>". A text that stops right after the
  // name opens nothing.
  return after < xml.size() && !IsNameChar(xml[after]);
}

}  // namespace

std::string EscapeBareAmpersands(std::string_view xml) {
  std::string out;
  out.reserve(xml.size());
  for (std::size_t i = 0; i < xml.size(); ++i) {
    // Existing references stay as they are, so a second pass changes nothing: "a & b &amp; c"
    // becomes "a &amp; b &amp; c" and remains so.
    if (xml[i] == '&' && ReferenceLength(xml.substr(i)) == 0)
      out += "&amp;";
    else
      out.push_back(xml[i]);
  }
  return out;
}

// Both kinds of quote are escaped, so the result fits a value delimited by either.
std::string EscapeAttribute(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string UnescapeAttribute(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const std::size_t length = value[i] == '&' ? ReferenceLength(value.substr(i)) : 0;
    if (length == 0) {
      out.push_back(value[i]);
      continue;
    }
    // Strips "&" and ";": for "&lt;" length is 4 and the name is the two characters "lt". Unknown
    // names are copied whole further down.
    const std::string_view name = value.substr(i + 1, length - 2);
    if (name == "amp")
      out.push_back('&');
    else if (name == "lt")
      out.push_back('<');
    else if (name == "gt")
      out.push_back('>');
    else if (name == "quot")
      out.push_back('"');
    else if (name == "apos")
      out.push_back('\'');
    else if (name.starts_with("#"))
      AppendCharacterReference(out, name.substr(1));
    else
      out.append(value.substr(i, length));
    // The loop's own step adds the last one. Decoded text is not read again, so "&amp;lt;" yields
    // "&lt;" and not "<".
    i += length - 1;
  }
  return out;
}

std::string EditStartTags(std::string_view xml, std::string_view element,
                          const std::function<void(std::string& tag)>& edit) {
  std::string out;
  out.reserve(xml.size());
  // Everything before this index of xml is already in out.
  std::size_t done = 0;
  for (std::size_t at = xml.find('<'); at != std::string_view::npos; at = xml.find('<', at + 1)) {
    if (!OpensElement(xml, at, element)) continue;
    const std::size_t end = TagEnd(xml, at);
    std::string tag(xml.substr(at, end - at));
    edit(tag);
    out.append(xml.substr(done, at - done));
    out += tag;
    done = end;
    // Lets the search resume just behind the tag; what the callback wrote is not searched.
    at = end - 1;
  }
  out.append(xml.substr(done));
  return out;
}

std::optional<std::string> TagAttribute(std::string_view tag, std::string_view name) {
  const auto span = FindAttribute(tag, name);
  // Nothing means that the attribute was not found; one with an empty value gives an empty string.
  if (!span) return std::nullopt;
  return UnescapeAttribute(tag.substr(span->valueStart, span->valueEnd - span->valueStart));
}

bool SetTagAttribute(std::string& tag, std::string_view name, std::string_view value) {
  const auto span = FindAttribute(tag, name);
  if (!span) return false;
  // The escaped copy is complete before tag changes, so value may even point into tag. The quotes
  // around the old value stay.
  tag.replace(span->valueStart, span->valueEnd - span->valueStart, EscapeAttribute(value));
  return true;
}

void RemoveTagAttribute(std::string& tag, std::string_view name) {
  const auto span = FindAttribute(tag, name);
  // Takes the blanks before the name along: removing b from <a b="c" d="e"> leaves <a d="e">.
  if (span) tag.erase(span->nameStart, span->valueEnd + 1 - span->nameStart);
}

std::vector<std::string> AttributeValues(std::string_view xml, std::string_view element,
                                         std::string_view name) {
  std::vector<std::string> values;
  // Used only for its scan, the returned text being dropped. Tags without the attribute add no
  // entry, so positions in the result need not match those of the elements.
  EditStartTags(xml, element, [&](std::string& tag) {
    if (auto value = TagAttribute(tag, name)) values.push_back(*value);
  });
  return values;
}

}  // namespace outside
