// Login page addresses: the decision never reads outside the address and a code it finds is
// always 64 characters of it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ui/login/LoginDecision.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view address(reinterpret_cast<const char*>(data), size);
  const ui::login::LoginStep step = ui::login::DecideLogin(address);
  if (step.kind == ui::login::LoginStepKind::kStartGame) {
    if (step.code.size() != ui::login::kAuthorisationCodeLength ||
        step.code.data() < address.data() ||
        step.code.data() + step.code.size() > address.data() + address.size()) {
      abort();
    }
  }
  return 0;
}
