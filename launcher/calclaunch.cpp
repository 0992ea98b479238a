// calclaunch: starts the sibling program "mervok.ovl" from the launcher's own directory
// with the command tail "/calc", waits for it and ends with exit code 0. Its own command
// line is ignored; the only thing it ever shows is the message for a DOS that is too old.
#include <cstdint>
#include <cstring>

#include "platform/dos.h"
#include "platform/platform.h"

namespace {

constexpr char siblingName[] = "mervok.ovl";
constexpr char tooOldMessage[] = "This program requires DOS 3.1 or later\r\n$";  // DOS string output form
constexpr uint32_t siblingParagraphs = 0x800;     // 32 KB the sibling needs at least
constexpr uint16_t errorNotEnoughMemory = 8;

// The program path buffer receives the launcher's own path and then the sibling's path
// built from it. It holds the whole host path: a cut at 63 characters would lose the
// directory of any launcher deeper than a DOS path could reach.
char programPath[DosPathMax];

// Command tail in the DOS form: count byte, text, carriage return (not counted).
uint8_t commandTail[7];

// What the launcher keeps of the memory DOS grants it at load: its program segment
// prefix (256 bytes) and its code, data and stack in DOS form (under 256 bytes).
constexpr uint32_t ownParagraphs = 0x20;
// The most a program's header can ask DOS for at load, in paragraphs (just under 1 MB).
constexpr uint32_t mostGrantedParagraphs = 0xFFFF;
// The launcher's own memory block. DOS takes a program's memory back when it ends; the
// host does not, so the launcher gives it back itself before it exits.
uint8_t* ownBlock = nullptr;

// 0 when the version is 3.10 or later, else 1 after the message has been shown.
int16_t CheckDosVersion() {
    uint16_t version = DosTrueVersion();
    if (version == 0) version = DosVersion();
    uint8_t major = static_cast<uint8_t>(version & 0xFF);
    uint8_t minor = static_cast<uint8_t>(version >> 8);
    if (major > 3 || (major == 3 && minor >= 10)) return 0;
    DosWriteConsole(tooOldMessage, static_cast<uint16_t>(strchr(tooOldMessage, '$') - tooOldMessage));
    return 1;
}

// DOS hands a starting program the largest free block; the launcher keeps what it needs
// and gives the rest back, so that the sibling finds the memory free.
void ShrinkOwnMemory() {
    uint32_t granted = DosLargestFreeBlock();
    if (granted > mostGrantedParagraphs) granted = mostGrantedParagraphs;
    ownBlock = DosAllocateMemory(granted);
    if (ownBlock) DosResizeMemory(ownBlock, ownParagraphs);
}

// The host's record of the running program stands for the path behind the end of the
// environment block. Empty when there is none.
void FindOwnPath() {
    programPath[0] = 0;
    DosProgramPath(programPath, DosPathMax);
    programPath[DosPathMax - 1] = 0;
}

// Replaces the name after the last "\" or "/" with the sibling's; without either, the
// name alone is used and looked up in the current directory. 0 when it does not fit.
int16_t BuildSiblingPath() {
    size_t cut = 0;
    for (size_t i = 0; programPath[i]; i++) {
        if (programPath[i] == '\\' || programPath[i] == '/') cut = i + 1;
    }
    if (cut + sizeof siblingName > DosPathMax) return 0;
    memcpy(programPath + cut, siblingName, sizeof siblingName);
    return 1;
}

void BuildCommandTail() {
    commandTail[0] = 5;
    memcpy(commandTail + 1, "/calc", 5);
    commandTail[6] = '\r';
}

// 0 when the sibling ran, else the DOS error code. The host runs it with the caller's
// environment; the file control blocks and the EXEC parameter block of a real DOS have
// no counterpart there, so the tail is all that is handed over.
uint16_t StartSibling() {
    if (DosLargestFreeBlock() < siblingParagraphs) return errorNotEnoughMemory;
    return DosExec(programPath, commandTail);
}

}  // namespace

int main(int argc, char** argv) {
    // The launcher shows nothing but its one message: that goes to standard output as
    // it stands, with no window or terminal screen opened for it.
    PlatformStart(argc, argv, "headless");
    if (CheckDosVersion() == 0) {
        ShrinkOwnMemory();
        FindOwnPath();
        if (BuildSiblingPath()) {
            BuildCommandTail();
            StartSibling();  // whatever happened, the launcher ends quietly
        }
    }
    if (ownBlock) DosFreeMemory(ownBlock);
    PlatformStop();
    DosExit(0);
}
