#pragma once
// Texts for a terminal, shared by updeck-cli and updeck-sign: UTF-8, with every control
// character shown escaped so that no text of a package or plug-in can move the cursor, recolour
// or clear the screen: C0 and DEL as \xNN (ESC as \x1b, a line feed as \x0a), C1 as \u00NN.
#include <string>

std::string TerminalText(const std::u16string& text);
// The same for 8-bit text in the system's ANSI code page ("config.ini" values).
std::string TerminalTextAnsi(const std::string& text);
// The same for path text and the loader's reasons, UTF-8 on every platform (the system's bytes
// on Linux: ill-formed ones are shown as U+FFFD).
std::string TerminalTextUtf8(const std::string& text);
