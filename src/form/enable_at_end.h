// Enables a button again however an action ends: at Enable(), or when the scope is left, by a
// return or an exception, if Enable() was not called.
#pragma once

#include "form/form_ops.h"

namespace pointtool {

class EnableAtEnd {
 public:
  EnableAtEnd(FormOps& form, Button button) : form_(form), button_(button) {}
  ~EnableAtEnd() { Enable(); }
  EnableAtEnd(const EnableAtEnd&) = delete;
  EnableAtEnd& operator=(const EnableAtEnd&) = delete;

  // Enables the button now, once; later calls and the end of the scope do nothing more.
  void Enable() {
    if (done_) return;
    done_ = true;
    form_.SetEnabled(button_, true);
  }

 private:
  FormOps& form_;
  const Button button_;
  bool done_ = false;
};

}  // namespace pointtool
