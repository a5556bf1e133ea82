// The one escaper of the values the program writes into its XML
// descriptions (the authoring, subpicture, subtitle and videocd
// descriptions). It is the escaper the outside libraries use when they edit
// a description, so that both read a value back the same way.
#pragma once

#include <QString>

// Text for an element's content or an attribute value in either kind of
// quotes: & < > " ' escaped, every other character as it is.
QString XmlEscape(const QString& text);
