#include "programs/menu/passwords.h"

#include <algorithm>
#include <string>

#include "programs/menu/loop_state.h"
#include "toolkit/line_input.h"

namespace {

// Typed passwords leave no copy behind in freed memory.
void Wipe(std::string& text) {
  volatile char* p = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

// Stores a password with the bytes past its length zeroed, so a removed or
// shortened password does not linger in the menu file.
void Store(Str<8>& password, std::string_view text) {
  std::fill(std::begin(password.ch), std::end(password.ch), '\0');
  password = text;
}

}  // namespace

void Ask_Password(const Str<8>& password) {
  std::string typed;
  Ask_Secret(29, 11, 8, "^Enter Your Password", 1, typed);
  Loop().password_accepted = typed == password.View();
  Wipe(typed);
}

void Change_Password(Str<8>& password, Str<1>& flag, Flag_Clear how) {
  std::string old_password, new_password, repetition;
  for (;;) {
    Wipe(new_password);
    Wipe(repetition);
    if (!password.Empty()) {
      // Only the right old password leaves this prompt; Esc asks again.
      do {
        Wipe(old_password);
        Ask_Secret(51, 14, 8, "^Enter Old Password", 1, old_password);
      } while (old_password != password.View());
      Wipe(old_password);
    }
    Ask_Secret(51, 17, 8, "^Enter New Password", 1, new_password);
    Ask_Secret(51, 20, 8, "^Re-Enter New Password", 1, repetition);
    if (new_password == repetition) break;
  }

  Store(password, new_password);
  flag = "Y";
  if (new_password.empty()) {
    if (how == Flag_Clear::Zero_Byte) {
      flag.len = 1;
      flag.ch[0] = '\0';
    } else {
      flag.len = 0;
      flag.ch[0] = '\0';
    }
  }
  Wipe(new_password);
  Wipe(repetition);
}
