// The headless front end: shows nothing; its input is the key script, one token per
// wait.
#include "frontends/keyscript.h"
#include "platform/clock.h"
#include "frontends/frontends.h"

namespace {

int OpenHeadless() {
    UseScriptedClock(1);
    return 1;
}
void Nothing() {}
void WaitHeadless(int timeoutMs) {
    if (ScriptWaitPending()) {
        PassScriptWait(timeoutMs);
        return;
    }
    DeliverScriptInput();
}

FrontEnd headless = {"headless", OpenHeadless, Nothing, Nothing, WaitHeadless, Nothing, 0};

}  // namespace

FrontEnd* HeadlessFrontEnd() { return &headless; }
