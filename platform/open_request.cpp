// Files a person asks the running program to open, dropped on its window: the front end
// hands the paths over as one request, and the program takes it while idle, as it takes a key.
#include <string>

#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/machine.h"

namespace {

struct OpenRequest {
    std::string paths;    // each NUL-terminated; empty when none waits
    uint32_t count = 0;
};
OpenRequest request;
int accepted = 1;   // the program takes requests

}  // namespace

void OpenRequestReset() {
    request = OpenRequest{};
    accepted = 1;
}

void DosAcceptOpenRequests(int accept) {
    accepted = accept != 0;
    if (!accepted) request = OpenRequest{};
}

int OpenRequestsAccepted() { return accepted; }

void RequestOpen(const char* const* paths, int count) {
    if (!accepted) return;
    OpenRequest made;
    for (int i = 0; i < count; ++i) {
        if (paths[i] == nullptr || paths[i][0] == 0) continue;   // an empty path names nothing
        made.paths.append(paths[i]);
        made.paths.push_back(0);
        made.count++;
    }
    if (made.count != 0) request = made;
}

uint32_t DosOpenRequestSize() {
    return request.count == 0 ? 0 : static_cast<uint32_t>(request.paths.size() + 1);
}

uint32_t DosTakeOpenRequest(char* buffer, uint32_t size) {
    uint32_t needed = DosOpenRequestSize();
    if (needed == 0 || size < needed) return 0;
    request.paths.copy(buffer, request.paths.size());
    buffer[needed - 1] = 0;
    uint32_t count = request.count;
    request = OpenRequest{};
    return count;
}
