#include "app/StarUp.h"

#include <QApplication>

int RunLumoraDVDAuthor(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("LumoraDVD Author");
  return 0;
}
