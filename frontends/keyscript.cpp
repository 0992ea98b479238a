// The key script of the headless front end (DOSPC_KEYS): tokens separated by spaces,
// delivered one per wait for input.
//   key token      a key (see KeyWordOf); it goes into the keyboard buffer and its
//                  modifiers stay in the shift state until the next token is delivered
//   ~key token     typed ahead: pushed right after the previous token is delivered
//                  (at start when it comes first), the shift state untouched
//   LeftClick, RightClick   one press of that mouse button
//   WheelUp@X,Y, WheelDown@X,Y   one notch of the wheel (up zooms in) with the pointer at
//                  X, Y in screen pixels; without "@X,Y" the pointer is off the screen
//   shot:FILE.png  a screenshot in a new file (a name that exists, or a link, is said on
//                  standard error and left as it is); the same wait goes on to the next token
//   wait:MS        nothing happens for MS milliseconds (the picture stays, the viewer
//                  waits); the same wait then goes on to the next token. Headless, the
//                  PC's clock moves on by MS through the program's waits, so what it
//                  has timed within them (animation frames) happens before the next token
// When the tokens run out, every further wait gets Esc, so a scripted run ends.
#include <time.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "frontends/keyscript.h"
#include "frontends/pointer.h"
#include "platform/frontend.h"
#include "frontends/testing.h"
#include "platform/testing.h"

namespace {

enum class TokenKind : uint8_t { Key, TypedAhead, LeftClick, RightClick, Wheel, Shot, Wait };

struct Token {
    TokenKind kind;
    uint16_t word = 0;
    uint8_t shift = 0;
    std::string path;   // the screenshot's file
    long milliseconds = 0;
    int notches = 0;       // of the wheel, with the pointer at x, y (-1: off the screen)
    int x = -1, y = -1;
};

// "WheelUp", "WheelDown", either with "@X,Y".
int ParseWheel(const std::string& text, Token* token) {
    int up = text.rfind("WheelUp", 0) == 0;
    if (!up && text.rfind("WheelDown", 0) != 0) return 0;
    token->kind = TokenKind::Wheel;
    token->notches = up ? 1 : -1;
    std::string rest = text.substr(up ? 7 : 9);
    if (rest.empty()) return 1;
    int x = -1, y = -1, used = 0;
    if (sscanf(rest.c_str(), "@%d,%d%n", &x, &y, &used) != 2 || used != static_cast<int>(rest.size()) || x < 0 || y < 0)
        return -1;
    token->x = x;
    token->y = y;
    return 1;
}

struct KeyScript {
    std::vector<Token> tokens;
    size_t next = 0;
    long waitLeft = 0;   // of a wait on the scripted clock, in milliseconds
};
KeyScript script;

int ParseToken(const std::string& text, Token* token) {
    if (text == "LeftClick") {
        token->kind = TokenKind::LeftClick;
        return 1;
    }
    if (text == "RightClick") {
        token->kind = TokenKind::RightClick;
        return 1;
    }
    if (int wheel = ParseWheel(text, token)) return wheel > 0;
    if (text.rfind("shot:", 0) == 0 && text.size() > 5) {
        token->kind = TokenKind::Shot;
        token->path = text.substr(5);
        return 1;
    }
    if (text.rfind("wait:", 0) == 0 && text.size() > 5) {
        char* end = nullptr;
        token->kind = TokenKind::Wait;
        token->milliseconds = strtol(text.c_str() + 5, &end, 10);
        return *end == 0 && token->milliseconds >= 0;
    }
    int typedAhead = text[0] == '~' && text.size() > 1;
    token->kind = typedAhead ? TokenKind::TypedAhead : TokenKind::Key;
    token->word = KeyWordOf(text.c_str() + typedAhead, &token->shift);
    return token->word != 0;
}

// Splits a script into tokens; `bad` receives the first token that does not parse.
int ParseScript(const char* text, std::vector<Token>* tokens, std::string* bad) {
    const char* p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\n') p++;
        if (*p == 0) return 1;
        const char* start = p;
        while (*p && *p != ' ' && *p != '\t' && *p != '\n') p++;
        std::string word(start, p);
        Token token{};
        if (!ParseToken(word, &token)) {
            *bad = word;
            return 0;
        }
        tokens->push_back(token);
    }
}

void PushTypedAhead() {
    while (script.next < script.tokens.size() && script.tokens[script.next].kind == TokenKind::TypedAhead)
        KeyboardPush(script.tokens[script.next++].word);
}

}  // namespace

void KeyScriptReset() {
    script = KeyScript{};
    std::string bad;
    if (*KeyScriptSetting() && !ParseScript(KeyScriptSetting(), &script.tokens, &bad)) {
        char quoted[1024];
        DosQuoteName(bad.c_str(), quoted, sizeof quoted);
        std::string reason = std::string("the key script is keys (Esc, Ctrl+Left, h), ~keys, LeftClick, RightClick, "
                                         "shot:FILE.png and wait:MS, separated by spaces; ") + quoted + " is none";
        RefuseSetting("DOSPC_KEYS", KeyScriptSetting(), reason.c_str());
    }
    PushTypedAhead();
}

int QueueKeyScript(const char* text) {
    std::vector<Token> tokens;
    std::string bad;
    if (!ParseScript(text, &tokens, &bad)) return 0;
    script.tokens.insert(script.tokens.end(), tokens.begin(), tokens.end());
    PushTypedAhead();
    return 1;
}

int KeyScriptPending() { return script.next < script.tokens.size(); }

int ScriptWaitPending() { return script.waitLeft > 0; }

void PassScriptWait(int timeoutMs) {
    long step = timeoutMs < 1 ? 1 : timeoutMs;
    if (step > script.waitLeft) step = script.waitLeft;
#ifndef __EMSCRIPTEN__
    struct timespec pause = {step / 1000, (step % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0) {
    }
#endif
    AdvanceScriptedClock(static_cast<uint32_t>(step));
    script.waitLeft -= step;
}

void DeliverScriptInput() {
    if (DeliverScriptToken()) return;
    KeyboardSetShiftState(0);
    KeyboardPush(0x011B);
}

int DeliverScriptToken() {
    while (script.next < script.tokens.size()) {
        const Token& token = script.tokens[script.next++];
        if (token.kind == TokenKind::Shot) {
            if (!WriteScreenshot(token.path.c_str())) {
                if (errno == EEXIST || errno == ELOOP)
                    fprintf(stderr, "DOSPC_KEYS: the screenshot %s is not written: the name exists, and a "
                                    "screenshot replaces no file and goes through no link\n", token.path.c_str());
                else
                    fprintf(stderr, "DOSPC_KEYS: cannot write the screenshot %s: %s\n", token.path.c_str(),
                            strerror(errno));
            }
            PushTypedAhead();
            continue;
        }
        if (token.kind == TokenKind::Wait && ScriptedClock()) {
            // The clock moves on through the waits that follow, so that whatever the
            // program has timed within them happens before the next token.
            script.waitLeft = token.milliseconds;
            if (script.waitLeft > 0) return 1;
            continue;
        }
        if (token.kind == TokenKind::Wait) {
#ifdef __EMSCRIPTEN__
            emscripten_sleep(static_cast<unsigned>(token.milliseconds));   // the page goes on meanwhile
#else
            struct timespec pause = {token.milliseconds / 1000, (token.milliseconds % 1000) * 1000000L};
            while (nanosleep(&pause, &pause) != 0) {
            }
#endif
            continue;
        }
        if (token.kind == TokenKind::Wheel) {
            PointerWheel(token.notches, token.x, token.y);
            KeyboardSetShiftState(0);
        } else if (token.kind == TokenKind::LeftClick || token.kind == TokenKind::RightClick) {
            MousePress(token.kind == TokenKind::LeftClick ? 0 : 1);
            KeyboardSetShiftState(0);
        } else {
            KeyboardPush(token.word);
            KeyboardSetShiftState(token.shift);
        }
        PushTypedAhead();
        return 1;
    }
    return 0;
}
