#pragma once
// Program entry and lifetime of the viewer.
#include <cstdint>
#include "platform/dos.h"

extern char imagePath[DosPathMax];
extern char workFilePath[DosPathMax];
extern uint16_t mousePresent;

int16_t RunViewer(int argc, char** argv);
// One line on standard error: the file as typed (quoted) and the reason the load noted,
// or the status in words ("viewer: NAME: REASON").
void ReportImageLoad(const char* name, int16_t status);
int16_t ResetMouse();
void InstallCriticalErrorHandler();
void RestoreCriticalErrorHandler();
uint8_t CriticalErrorHandler();
