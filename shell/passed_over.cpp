// Collects what one step through the list passed over and puts it on the status line.
#include "shell/passed_over.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "load/load.h"
#include "view/status_line.h"

namespace {

constexpr uint32_t ShownMilliseconds = 3000;

struct PassedOver {
    int32_t count = 0;
    char first[280] = {};   // "fake.gif: not a GIF, BMP, PCX, PNG or JPEG image"
    char text[320] = {};
};
PassedOver passedOver;

}  // namespace

void BeginPassingOver() { passedOver = PassedOver{}; }

void NotePassedOver(const char* name, int16_t status) {
    if (passedOver.count++ != 0) return;
    // Cut to the room: the status line shows less than this anyway.
    std::string text = std::string(name) + ": " + (loadReason[0] != 0 ? loadReason : LoadStatusText(status));
    text.resize(std::min(text.size(), sizeof passedOver.first - 1));
    memcpy(passedOver.first, text.c_str(), text.size() + 1);
}

void EndPassingOver() {
    if (passedOver.count == 0) return;
    if (passedOver.count == 1) snprintf(passedOver.text, sizeof passedOver.text, "passed over: %s", passedOver.first);
    else
        snprintf(passedOver.text, sizeof passedOver.text, "passed over: %s (and %d more)", passedOver.first,
                 static_cast<int>(passedOver.count - 1));
    ShowStatusMessage(passedOver.text, ShownMilliseconds);
}

const char* PassedOverText() { return passedOver.text; }
