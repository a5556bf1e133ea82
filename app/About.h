// The About box.
#pragma once

#include <QColor>
#include <QLabel>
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

  // The band behind the title.
  static constexpr int kTitleBandHeight = 50;
  static const QColor kTitleBandColour;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

extern TForm_About* Form_About;
