/*
 * Runs a form through real modal shows and checks the result each one ends with. ShowAndDo queues
 * the test's steps, lets ShowModal run them from its event loop, and ends a show still open
 * afterwards with mrAbort. A test that expects mrAbort therefore proves that its steps left the
 * form open.
 */
#include "platform/vcl/Forms.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

namespace {

class Form : public TForm {
 public:
  bool allowClose = true;
  int closes = 0;
  QPushButton* button = new QPushButton("Go", this);
  int clicks = 0;
  Form() { connect(button, &QPushButton::clicked, this, [this] { ++clicks; }); }

 protected:
  bool DoCloseQuery() override { return allowClose; }
  void DoClose(TCloseAction&) override { ++closes; }
};

void Key(QWidget* target, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
}

// Runs the steps on the shown form, then ends the show if they did not.
int ShowAndDo(Form& form, std::function<void()> steps) {
  // The steps must be queued before ShowModal, which returns only when the show is over.
  QTimer::singleShot(0, &form, [&form, steps] {
    steps();
    if (form.isVisible()) {
      // Comes before the result is set: a form still refusing to close would stay open and
      // ShowModal would never return.
      form.allowClose = true;
      form.SetModalResult(mrAbort);
    }
  });
  return form.ShowModal();
}

}  // namespace

TEST(Forms, ModalResultsFollowTheClassLibrary) {
  Form form;
  EXPECT_EQ(ShowAndDo(form, [&] { form.SetModalResult(mrYes); }), mrYes);
  EXPECT_EQ(form.closes, 1) << "ending a modal show closes the window";
  EXPECT_EQ(ShowAndDo(form, [&] { form.Close(); }), mrCancel);
  EXPECT_EQ(ShowAndDo(form, [&] { form.close(); }), mrCancel) << "the window system's close";

  // A window that refuses to close stays open with no result.
  EXPECT_EQ(ShowAndDo(form,
                      [&] {
                        form.allowClose = false;
                        form.SetModalResult(mrOk);
                        EXPECT_TRUE(form.isVisible());
                        // The refused mrOk must not linger, or a later close could report it.
                        EXPECT_EQ(form.ModalResult(), mrNone);
                      }),
            mrAbort);
}

TEST(Forms, EscapeAndReturnDoNothingOnTheirOwn) {
  Form form;
  EXPECT_EQ(ShowAndDo(form,
                      [&] {
                        Key(&form, Qt::Key_Escape);
                        Key(&form, Qt::Key_Return);
                        // Sent straight to the button, where a click would be most likely; the
                        // count below must still be 0.
                        Key(form.button, Qt::Key_Enter);
                        EXPECT_TRUE(form.isVisible());
                      }),
            mrAbort);
  EXPECT_EQ(form.clicks, 0);
}
