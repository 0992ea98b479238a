#pragma once
// Hooks for tests and benchmarks of the front ends: key-script keys and terminal frames.
#include <cstdint>
#include <string>
#include <vector>

// Keys as the headless script names them ("Esc", "Ctrl+Left", "~h", ...).
int QueueKeyScript(const char* script);   // 0 when the script does not parse
uint16_t KeyWordOf(const char* token, uint8_t* shift);  // 0 when the token is not a key

// The terminal front end's frame of the current screen as it would write it to a
// terminal of columns x rows cells of cellWidth x cellHeight pixels that shows nothing
// yet, drawn as graphics "blocks", "sixel" or "kitty". For benchmarks and tests.
const std::string& TerminalFrameForTest(const char* graphics, int columns, int rows, int cellWidth,
                                        int cellHeight);
// The cells of the frame TerminalFrameForTest built last, columns x rows, rows top first:
// the code point shown and its colours (0x00RRGGBB).
struct TerminalCellForTest {
    uint32_t glyph, foreground, background;
};
std::vector<TerminalCellForTest> TerminalCellsForTest();
