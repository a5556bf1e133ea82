// The menu backgrounds of the designer's gallery: each picture is drawn
// for a set of button places, and "Background.ini" lists both.
#pragma once

#include <QString>

// Draws every gallery picture as "Background/<name>.jpg" (720 x 576) in
// the program folder and writes "Background.ini" beside them. False when a
// file cannot be written.
bool MakeBackgrounds(const QString& programFolder);
