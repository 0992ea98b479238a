#pragma once
// The command loop: one key or mouse press, one command.
#include <cstdint>

int16_t HandleNextKey();
int16_t SwitchVideoMode(int16_t mode);
void StartView(int16_t clear);
