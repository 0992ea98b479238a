#pragma once
// The window's legacy title property (WM_NAME, WM_ICON_NAME) on X11, which older tools
// read as Latin-1 text: the title in Latin-1 where it can be, else a plain ASCII form.
#include <string>

// The title as Latin-1 bytes when every character has one, else with each character
// outside ASCII as "?".
std::string LegacyTitleText(const char* utf8);

struct SDL_Window;
// Sets the legacy properties of an X11 window; does nothing on other video drivers.
void SetLegacyWindowTitle(SDL_Window* window, const char* utf8);
