#pragma once
// The files a step passed over, said on the status line for a few seconds afterwards:
// "passed over: fake.gif: not a GIF, BMP, PCX, PNG or JPEG image".
#include <cstdint>

void BeginPassingOver();
// A file the step could not show: its name as shown and the reason the load noted (or the
// status in words).
void NotePassedOver(const char* name, int16_t status);
// The message, when the step passed anything over.
void EndPassingOver();
// The message the last step left ("" when it passed nothing over), for tests.
const char* PassedOverText();
