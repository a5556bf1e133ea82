/*
 * Builds a small box with a build label, two clickable addresses and a Close button, and paints
 * its title by hand. The constructor places the child widgets once; paintEvent draws the title and
 * a dividing rule on the window surface itself, so these have no widget of their own.
 */
#include "app/About.h"

#include <QPainter>

#include "core/ProductInfo.h"
#include "platform/skin/Skin.h"

TForm_About* Form_About = nullptr;

namespace {

QLabel* LinkLabel(QWidget* parent, const QString& address, const QString& text, int x, int y) {
  auto* label = new QLabel(parent);
  label->setText("<a href=\"" + address + "\">" + text.toHtmlEscaped() + "</a>");
  label->setTextFormat(Qt::RichText);
  label->setOpenExternalLinks(true);
  label->move(x, y);
  // The size is taken from the content the label has at this moment, so this must follow the text
  // and its format.
  label->adjustSize();
  return label;
}

}  // namespace

TForm_About::TForm_About(QWidget* owner) : TForm(owner) {
  setObjectName("Form_About");
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle("About Lumora DVD Author");
  SetClientSize(396, 220);

  Label_Build = new QLabel("Build on 20060601", this);
  Label_Build->move(48, 64);
  auto* home = new QLabel("Home :", this);
  home->move(48, 96);
  Label_HomeLink = LinkLabel(this, HomePageAddress(), HomePageAddress(), 120, 96);
  auto* contact = new QLabel("Contact :", this);
  contact->move(48, 120);
  const QString mail = ContactAddress();
  // The link keeps the whole address, while the visible text starts after the first colon. Without
  // a colon indexOf gives -1, so mid(0) shows everything.
  Label_MailLink = LinkLabel(this, mail, mail.mid(mail.indexOf(':') + 1), 120, 120);

  Button_Close = new QPushButton("Close", this);
  Button_Close->setGeometry(160, 176, 75, 25);
  connect(Button_Close, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
}

void TForm_About::paintEvent(QPaintEvent* event) {
  TForm::paintEvent(event);
  QPainter painter(this);
  QFont font(kUiFontFamily);
  font.setPixelSize(20);
  font.setBold(true);
  painter.setFont(font);
  const QString title = "Lumora DVD Author Tools 3.0";
  // drawText expects a baseline, but the title constants give a top left corner, so the font's
  // ascent is added to y.
  const int baseline = QFontMetrics(font).ascent();
  // A copy in the window-text colour, up and to the left, gives the white
  // title its edge on the light window.
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(kTitleShadowAt.x(), kTitleShadowAt.y() + baseline, title);
  painter.setPen(Qt::white);
  painter.drawText(kTitleAt.x(), kTitleAt.y() + baseline, title);
  painter.fillRect(QRect(0, 160, width(), 2), Qt::black);
}
