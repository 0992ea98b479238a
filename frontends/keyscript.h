#pragma once
// The headless front end's key script (DOSPC_KEYS), also run by the web page for a
// script in its address.
void KeyScriptReset();               // tokens from DOSPC_KEYS
void DeliverScriptInput();           // the headless wait: the next token, or Esc
int KeyScriptPending();              // 1 while tokens are left to deliver
