// The About box.
#pragma once

#include <QLabel>
#include <QPoint>
#include <QPushButton>

#include "platform/vcl/Forms.h"

class TForm_About : public TForm {
  Q_OBJECT

 public:
  explicit TForm_About(QWidget* owner = nullptr);

  QLabel* Label_Build;
  QLabel* Label_HomeLink;
  QLabel* Label_MailLink;
  QPushButton* Button_Close;

  // Where the title's white face and its copy in the window-text colour
  // are drawn (top left of the text).
  static constexpr QPoint kTitleAt{48, 16};
  static constexpr QPoint kTitleShadowAt{45, 14};

 protected:
  void paintEvent(QPaintEvent* event) override;
};

extern TForm_About* Form_About;
