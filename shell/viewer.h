#pragma once
// Program entry and lifetime of the viewer.
#include <cstdint>
#include "platform/dos.h"

extern char imagePath[DosPathMax];
extern char workFilePath[DosPathMax];
extern uint16_t mousePresent;

int16_t RunViewer(int argc, char** argv);
int16_t ResetMouse();
void InstallCriticalErrorHandler();
void RestoreCriticalErrorHandler();
uint8_t CriticalErrorHandler();
