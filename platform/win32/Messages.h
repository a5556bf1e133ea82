// Window messages between threads and windows.
//
// Every object that receives the program's window messages derives from
// MessageTarget: it gets a handle from a registry of live targets and handles
// every message in its one Dispatch override, on the GUI thread. PostMessage
// may be called from any thread, also after the target is gone (the message
// is then dropped). Delivery needs a running Qt application object.
#pragma once

#include <functional>
#include <string>

#include "platform/win32/Win32Types.h"

struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

class MessageTarget {
 public:
  MessageTarget(const MessageTarget&) = delete;
  MessageTarget& operator=(const MessageTarget&) = delete;

  HWND Handle() const { return handle_; }

  // Handles one message on the GUI thread.
  virtual void Dispatch(TMessage& message) = 0;

 protected:
  MessageTarget();
  // Must run on the GUI thread: after it returns no message reaches Dispatch.
  virtual ~MessageTarget();

 private:
  HWND handle_;
};

// Queues the message for the target's Dispatch on the GUI thread. Returns
// false when the handle names no live target or no application runs.
bool PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

// Runs the target's Dispatch on the GUI thread and returns its Result: at
// once when called there, otherwise waiting for the GUI thread. 0 when the
// handle names no live target.
LRESULT SendMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

// True while the handle names a live target.
bool IsWindow(HWND window);

// A message number for a name, the same for every caller in this process,
// from 0xC000 up.
UINT RegisterWindowMessage(const std::string& name);

// The application's message filter: runs on the GUI thread before every
// Dispatch; returning true marks the message as handled, so it never reaches
// the window. An empty function removes the filter.
void SetMessageFilter(std::function<bool(TMessage&)> filter);

// Processes pending events of the GUI thread (the class library's
// ProcessMessages). Does nothing off the GUI thread.
void ProcessMessages();

// True on the thread that runs the application's event loop.
bool IsGuiThread();
