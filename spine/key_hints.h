// The hints that name keys ("hold Z to stop watching"), drawn with the
// player's own keys: the hint texts, the names of the keys and four glyph
// sheets come from "data/res/hints/" (hints.txt and one picture a font), and
// a hint is laid out from them when it is drawn, so it follows the keys the
// moment they change. A hint's text names keys by action: {left}, {right},
// {up}, {down}, {pause}, and {lift} and {cancel}, which also name the pad's
// button while a pad is in use (the pad was the last thing pressed);
// {lift.key} and {cancel.key} name the keyboard's key alone.
#pragma once

#include <cstdint>
#include <string>

enum HintFont : int32_t {
    HintSmall,   // the replay viewer's bar
    HintMedium,  // a foot of a screen too long for the body font
    HintBody,    // the foot of a screen
    HintLarge,   // under the playback label
    HintPrompt,  // the title's prompt
    HintBanner,  // a caption banner in play
    kHintFontCount,
};
enum HintAlign : int32_t { HintLeft, HintCentre, HintRight };

// Counted: the first use loads the sheets and texts, the last release frees
// them. False when they could not be read (the hints are then not drawn).
bool useKeyHints();
void doneWithKeyHints();

// The text of the hint `name` (its key in data-src/text/ui.txt) with the
// player's keys filled in; "" for a hint the file does not have.
std::string keyHintText(const char* name);
// Fills the action names in `text`: with the keys of `keys` (the six
// buttons' table, then the pause key) and, when `pad` is set, the pad
// buttons of lift and cancel. `keyName` names a key code, `padForm` is the
// form of a key with its pad button ("{key} / BUTTON {button}").
std::string fillActionNames(const std::string& text, const int32_t keys[7], const int32_t padBits[2], bool pad,
                            std::string (*keyName)(int32_t code), const std::string& padForm);
// The name of a key code ("" for a code without a name).
std::string keyNameOf(int32_t code);

// Width in pixels of the text in the font.
float keyHintWidth(const std::string& text, int32_t font);
// Draws the text with its baseline at y and x its left edge, centre or right
// edge; a text wider than maxWidth (when above 0) goes down to the next
// smaller font that fits. Alpha and brightness as drawImageTinted's.
void drawKeyHintText(const std::string& text, int32_t font, float x, float baselineY, int32_t align,
                     int32_t alpha = 255, int32_t brightness = 255, float maxWidth = 0);
void drawKeyHint(const char* name, int32_t font, float x, float baselineY, int32_t align, int32_t alpha = 255,
                 int32_t brightness = 255, float maxWidth = 0);
