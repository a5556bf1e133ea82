/*
 * Hands the text to the shared escaper as UTF-8 and converts the result back.
 */
#include "core/XmlEscape.h"

#include "outside/toolrun/XmlText.h"

QString XmlEscape(const QString& text) {
  return QString::fromStdString(outside::EscapeAttribute(text.toStdString()));
}
