/*
 * Returns fixed texts, built anew at each call; the contact address already carries its "mailto:"
 * scheme, so callers add none.
 */
#include "core/ProductInfo.h"

QString ProductName() { return "LumoraDVD Author"; }
QString HomePageAddress() { return "https://lumoradvd.example.org/"; }
QString ContactAddress() { return "mailto:support@lumoradvd.example.org"; }
QString CodecDownloadAddress() { return "https://lumoradvd.example.org/codecs.html"; }
QString AspiDownloadAddress() { return "https://lumoradvd.example.org/aspi.html"; }
