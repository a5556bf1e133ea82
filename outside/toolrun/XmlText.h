// Small edits of the program's XML descriptions before a tool reads them.
// The program writes its descriptions line by line with paths inserted as
// they are, so a folder such as "Tom & Jerry" arrives as a bare "&" that an
// XML parser refuses. The edits work on the text, so every other byte of the
// description reaches the tool as the program wrote it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace outside {

// Every "&" that does not open a character or entity reference becomes "&amp;".
std::string EscapeBareAmpersands(std::string_view xml);

// Text escaped for an attribute value in either kind of quotes.
std::string EscapeAttribute(std::string_view text);
// An attribute value as written, with its references resolved.
std::string UnescapeAttribute(std::string_view value);

// Hands the text of every start tag of the named element ("<video ... />",
// from "<" to its ">") to edit, which may change it in place.
std::string EditStartTags(std::string_view xml, std::string_view element,
                          const std::function<void(std::string& tag)>& edit);

// An attribute of one start tag's text, unescaped; nothing when absent.
std::optional<std::string> TagAttribute(std::string_view tag, std::string_view name);
// Replaces an attribute's value (given unescaped) in one start tag's text;
// false when the tag has no such attribute.
bool SetTagAttribute(std::string& tag, std::string_view name, std::string_view value);
// Removes an attribute (with the blanks before it) from one start tag's text.
void RemoveTagAttribute(std::string& tag, std::string_view name);

// The values of one attribute on every start tag of the named element, in
// document order, unescaped.
std::vector<std::string> AttributeValues(std::string_view xml, std::string_view element,
                                         std::string_view name);

}  // namespace outside
