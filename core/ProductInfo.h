// The program's name and the maker's web addresses (the home page, the mail
// link and the codec download page): the main window, the About box and the
// clip list all show or open them.
#pragma once

#include <QString>

QString ProductName();
QString HomePageAddress();
QString ContactAddress();
QString CodecDownloadAddress();
// Where the CD burning windows send a user whose system lacks an ASPI layer.
QString AspiDownloadAddress();
