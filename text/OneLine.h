#pragma once
#include <string>
#include <string_view>

namespace sentor {

// The C0 and C1 control characters and DEL: no part of any name a person gives a folder.
constexpr bool IsControlCharacter(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Characters that must not stand in a quoted name: C0 and C1 controls and DEL, the line and
// paragraph separators (U+2028, U+2029; U+0085 is a C1 control) that some viewers break lines
// at, and the bidirectional marks, embeddings, overrides and isolates (U+200E, U+200F, U+061C,
// U+202A-U+202E, U+2066-U+2069) that make a viewer show a line's text in another order than it
// holds. U+FEFF joins them: invisible inside a line, it hides what a reader searches for.
bool IsControlLike(char32_t codePoint);

// Outside text (a window title, a file name) made fit to be quoted in one log line: every
// control-like character becomes a blank, so nothing can start a line of its own or reorder one,
// and each byte that is not part of valid UTF-8 is written as `\xE9`, so that the log stays
// UTF-8 and the name can still be found.
std::string OneLine(std::string_view text);

}  // namespace sentor
