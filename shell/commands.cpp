#include "shell/commands.h"

int16_t HandleNextKey() { return 1; }
int16_t SwitchVideoMode(int16_t) { return 1; }
void StartView(int16_t) {}
