// The name-entry screen for the board, in the arcade manner: a grid of
// characters walked with the arrows (keys or pad), Z takes the character
// under the cursor, X takes the last one back; SPACE, DEL and END sit on
// the last row. At most kNameEntryMaxLength characters.
#pragma once

#include <cstdint>
#include <string>

constexpr size_t kNameEntryMaxLength = 12;
constexpr int32_t kNameGridColumns = 13;
constexpr int32_t kNameGridRows = 6;  // five of characters, then SPACE / DEL / END

// The grid's character at a cell; on the last row the action (' ' SPACE,
// '\b' DEL, '\n' END).
char nameGridCell(int32_t row, int32_t column);
// One press on the grid, applied to `name` (kept to the length bound);
// true when it ended the entry (END with a name).
bool applyNameGridPress(int32_t row, int32_t column, std::string& name);

// Runs the screen starting from `name`; true with the new name after END,
// false when left (X on an empty name, or a leave request).
bool runNameEntry(std::string& name);
