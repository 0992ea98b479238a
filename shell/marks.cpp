// The marked names, kept by path so that a list replaced by a drop keeps its marks.
#include "shell/marks.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "shell/image_list.h"

namespace {

// Remembers marked images by path, not by list index, and prints them at the end. The set alone
// decides whether a name is marked; the vector only records a sequence and may hold names since
// unmarked or marked twice. ToggleMark changes both, and PrintMarkedNames filters the vector
// through the set.
struct Marks {
    std::set<std::string> names;
    std::vector<std::string> order;   // as marked; unmarked names are dropped at the end
};
Marks marks;

void WriteOut(const char* text, size_t length) {
    while (length > 0) {
        // DosWriteStandardHandle takes a 16-bit length, so longer names go out in pieces: 70000
        // bytes as 32768, 32768 and 4464.
        uint16_t part = static_cast<uint16_t>(length > 0x8000 ? 0x8000 : length);
        DosWriteStandardHandle(1, text, part);
        text += part;
        length -= part;
    }
}

void WriteError(const char* text) { DosWriteStandardHandle(2, text, static_cast<uint16_t>(strlen(text))); }

void PrintName(const std::string& name, int nulSeparated) {
    if (!nulSeparated && name.find('\n') != std::string::npos) {
        static char quoted[2 * DosPathMax];
        DosQuoteName(name.c_str(), quoted, sizeof quoted);
        WriteError("viewer: ");
        WriteError(quoted);
        WriteError(": a marked name holding a line feed is left out of the lines (-0 prints it)\n");
        return;
    }
    const char end = nulSeparated ? '\0' : '\n';
    WriteOut(name.data(), name.size());
    // Written by explicit length, since strlen would count a NUL as nothing.
    WriteOut(&end, 1);
}

}  // namespace

void ResetMarks() { marks = Marks{}; }

int16_t ToggleMark(int32_t index) {
    std::string name = EntryPath(index);
    // erase returns how many names it removed, so 0 means the entry was unmarked.
    if (marks.names.erase(name) != 0) return 0;
    marks.names.insert(name);
    marks.order.push_back(name);
    return 1;
}

int16_t IsMarked(int32_t index) {
    // A negative index is turned away before EntryPath sees it.
    return index >= 0 && !marks.names.empty() && marks.names.count(EntryPath(index)) != 0;
}

const char* MarkNote(int32_t index) { return IsMarked(index) ? "  marked" : ""; }

void PrintMarkedNames(int nulSeparated) {
    std::set<std::string> printed;
    int32_t count = static_cast<int32_t>(imageList.entries.size());
    for (int32_t i = 0; i < count; ++i) {
        std::string name = EntryPath(i);
        // A path listed twice prints once: its second insert fails.
        if (marks.names.count(name) == 0 || !printed.insert(name).second) continue;
        PrintName(name, nulSeparated);
    }
    for (const std::string& name : marks.order)
        if (marks.names.count(name) != 0 && printed.insert(name).second) PrintName(name, nulSeparated);
}
