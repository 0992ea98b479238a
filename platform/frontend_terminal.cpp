/*
 * Offers no terminal front end; callers must test the null result before use.
 */
#include "platform/frontend.h"

FrontEnd* TerminalFrontEnd() { return nullptr; }
