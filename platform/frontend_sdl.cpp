/*
 * Provides no SDL front end: the result is null, never to be dereferenced.
 */
#include "platform/frontend.h"

FrontEnd* SdlFrontEnd() { return nullptr; }
