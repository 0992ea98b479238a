#pragma once
// The headless front end's key script (DOSPC_KEYS), also run by the web page for a
// script in its address.
void KeyScriptReset();               // tokens from DOSPC_KEYS; one that is none ends the program
void DeliverScriptInput();           // the headless wait: the next token, or Esc
// The next key or click, after the screenshots and waits before it; 0 when the tokens ran
// out first, so that nothing was delivered (the page's own keys then take over).
int DeliverScriptToken();
int KeyScriptPending();              // 1 while tokens are left to deliver
// A wait token on the scripted clock (headless) runs through the program's waits: while
// one is pending, each wait passes up to its timeout of it instead of taking a token.
int ScriptWaitPending();
void PassScriptWait(int timeoutMs);
